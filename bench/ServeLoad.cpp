// A bounded load on the planner service: CLIENTS clients at once ask QUESTIONS
// questions of places in all, each "what passes near here", of a server on this
// machine's loopback (never another address), and the latencies' percentiles
// are printed. It stops by itself after the questions or after SECONDS.
//   umbracast_serve_load PORT [CLIENTS=20] [QUESTIONS=2000] [SECONDS=120] [KM=50]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PORT [CLIENTS] [QUESTIONS] [SECONDS] [KM]\n", argv[0]);
    return 1;
  }
  const int port = std::atoi(argv[1]);
  const int clients = argc > 2 ? std::max(1, std::min(200, std::atoi(argv[2]))) : 20;
  const int questions = argc > 3 ? std::max(1, std::min(1000000, std::atoi(argv[3]))) : 2000;
  const int seconds = argc > 4 ? std::max(1, std::min(3600, std::atoi(argv[4]))) : 120;
  const double km = argc > 5 ? std::atof(argv[5]) : 50.0;
  std::atomic<int> next{0}, failed{0};
  std::mutex mutex;
  std::vector<double> ms;
  std::vector<long> answered_events;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int c = 0; c < clients; ++c)
    pool.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(30, 0);
      std::mt19937 random(static_cast<unsigned>(1000 + c));
      // Places where observers live: latitudes -45 to 60, every longitude.
      std::uniform_real_distribution<double> lon(-180.0, 180.0), lat(-45.0, 60.0);
      while (next++ < questions && std::chrono::steady_clock::now() < deadline) {
        char path[160];
        std::snprintf(path, sizeof path, "/api/near?lon=%.3f&lat=%.3f&km=%g", lon(random),
                      lat(random), km);
        const auto start = std::chrono::steady_clock::now();
        auto r = client.Get(path);
        const double took =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (!r || r->status != 200) {
          ++failed;
          continue;
        }
        const size_t count = static_cast<size_t>(std::count(r->body.begin(), r->body.end(), '{') -
                                                 1);  // the answer's own braces
        std::lock_guard<std::mutex> lock(mutex);
        ms.push_back(took);
        answered_events.push_back(static_cast<long>(count));
      }
    });
  for (std::thread& t : pool) t.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (ms.empty()) {
    std::printf("no answers (%d failed)\n", failed.load());
    return 1;
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))];
  };
  long events = 0;
  for (long n : answered_events) events += n;
  std::printf(
      "%zu answers in %.1f s (%.0f/s) by %d clients, %d failed; ms: median %.1f, 95th %.1f, "
      "99th %.1f, max %.1f; %.1f events an answer\n",
      ms.size(), wall, ms.size() / wall, clients, failed.load(), at(0.5), at(0.95), at(0.99),
      ms.back(), static_cast<double>(events) / ms.size());
  return failed.load() == 0 ? 0 : 2;
}
