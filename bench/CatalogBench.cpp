// Reading the catalogs: a synthetic 2.5-million-record star catalog (the size of
// Tycho-2) and the full converted asteroid file. Reports records per second and
// the peak resident memory of the process after the read.
//   build/release/bench/umbracast_bench --benchmark_filter=Catalog
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/LittleEndian.h"
#include "catalogs/AsteroidCatalogReader.h"
#include "catalogs/MpcorbLine.h"
#include "catalogs/StarCatalogReader.h"
#include "events/UMRunData.h"
#include "shell/UMProject.h"

namespace {

constexpr int kSyntheticStars = 2500000;

// Sends the readers' log lines to /dev/null while alive.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

const std::string& SyntheticStarCatalog() {
  static std::string path;
  if (!path.empty()) return path;
  char dir[] = "/tmp/umbracast-bench-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  path = std::string(dir) + "/Tycho2.dat";
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> ra(-1800000000, 1799999999), dec(-900000000, 900000000);
  std::uniform_int_distribution<int> mag(-100, 1250);
  std::vector<unsigned char> bytes(static_cast<size_t>(kSyntheticStars) * kStarRecordBytes);
  for (int i = 0; i < kSyntheticStars; ++i) {
    unsigned char* b = &bytes[static_cast<size_t>(i) * kStarRecordBytes];
    PutLittleEndian(b, ra(random));
    PutLittleEndian(b + 4, 0.01f);
    PutLittleEndian(b + 8, dec(random));
    PutLittleEndian(b + 12, -0.02f);
    PutLittleEndian<int16_t>(b + 16, 50);
    PutLittleEndian<int16_t>(b + 18, static_cast<int16_t>(mag(random)));
    PutLittleEndian<int16_t>(b + 20, 1000);
    b[22] = 1;
    PutLittleEndian<int32_t>(b + 23, i + 1);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  return path;
}

double PeakRssMb() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_CatalogStars2_5M(benchmark::State& state) {
  const std::string& path = SyntheticStarCatalog();
  UMProject project("p.config");
  int stars = 0;
  for (auto _ : state) {
    UMRunData store;
    QuietStdout quiet;
    StarCatalogReader reader(project.TychoReaderView(), path.c_str());
    if (reader.Run(&store) != 0) state.SkipWithError("read failed");
    stars = store.Stars(0)->Count();
  }
  state.SetItemsProcessed(state.iterations() * stars);
  state.counters["peak_rss_MB"] = PeakRssMb();
  state.counters["store_MB"] = stars * sizeof(StarRecord) / 1e6;
}
BENCHMARK(BM_CatalogStars2_5M)->Unit(benchmark::kMillisecond);

void BM_CatalogFullAsteroids(benchmark::State& state) {
  const std::string path = std::string(UMBRACAST_DATA_DIR) + "/astorb.dat";
  if (access(path.c_str(), R_OK) != 0) return state.SkipWithError("data/astorb.dat not generated");
  UMProject project("p.config");
  int asteroids = 0;
  for (auto _ : state) {
    UMRunData store;
    QuietStdout quiet;
    AsteroidCatalogReader reader(project.AstOrbReaderView(), path.c_str());
    if (reader.Run(&store) != 0) state.SkipWithError("read failed");
    asteroids = store.Asteroids(0)->Count();
  }
  state.SetItemsProcessed(state.iterations() * asteroids);
  state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_CatalogFullAsteroids)->Unit(benchmark::kMillisecond);

// The size of today's MPCORB.DAT: 1.4 million orbit lines (Ceres' real line
// with other numbers and mean anomalies), written once as MPCORB.DAT, the same
// gzipped, and the same orbits in astorb.dat's layout; each read whole.
constexpr int kMpcorbLines = 1400000;

const std::string& SyntheticMpcorb(int which) {
  static std::string paths[3];
  if (!paths[0].empty()) return paths[which];
  char dir[] = "/tmp/umbracast-bench-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  paths[0] = std::string(dir) + "/MPCORB.DAT";
  paths[1] = paths[0] + ".gz";
  paths[2] = std::string(dir) + "/astorb.dat";
  const std::string ceres =
      "00001    3.34  0.15 K243V 102.95074   73.36090   80.25352   10.58760  0.0790273  "
      "0.21412733   2.7670775  0 E2024-C06  7335 124 1801-2023 0.65 M-v 30k MPCLINUX   0000      "
      "(1) Ceres              20230618";
  FILE* plain = std::fopen(paths[0].c_str(), "wb");
  FILE* astorb = std::fopen(paths[2].c_str(), "wb");
  gzFile gz = gzopen(paths[1].c_str(), "wb6");
  if (!plain || !astorb || !gz) std::abort();
  const std::string header =
      "MINOR PLANET CENTER ORBIT DATABASE (MPCORB)\n\n" + std::string(160, '-') + "\n";
  std::fputs(header.c_str(), plain);
  gzputs(gz, header.c_str());
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string line = ceres, converted;
  for (int n = 1; n <= kMpcorbLines; ++n) {
    char packed[8];
    if (n < 620000) {
      std::snprintf(packed, sizeof packed, "%c%04d", digits[n / 10000], n % 10000);
    } else {
      int rest = n - 620000;
      packed[0] = '~';
      for (int k = 4; k >= 1; --k, rest /= 62) packed[k] = digits[rest % 62];
      packed[5] = '\0';
    }
    line.replace(0, 5, packed);
    char m[16];
    std::snprintf(m, sizeof m, "%9.5f", (n % 36000) * 0.01);
    line.replace(26, 9, m);
    std::fputs(line.c_str(), plain);
    std::fputc('\n', plain);
    gzputs(gz, line.c_str());
    gzputc(gz, '\n');
    if (!AstorbLineOfMpcorb(line, &converted).ok()) std::abort();
    std::fputs(converted.c_str(), astorb);
    std::fputc('\n', astorb);
  }
  std::fclose(plain);
  std::fclose(astorb);
  gzclose(gz);
  return paths[which];
}

void BM_CatalogMpcorb1_4M(benchmark::State& state) {
  const std::string& path = SyntheticMpcorb(static_cast<int>(state.range(0)));
  UMProject project("p.config");
  int asteroids = 0;
  for (auto _ : state) {
    UMRunData store;
    QuietStdout quiet;
    AsteroidCatalogReader reader(project.AstOrbReaderView(), path.c_str());
    if (reader.Run(&store) != 0) state.SkipWithError("read failed");
    asteroids = store.Asteroids(0)->Count();
  }
  state.SetLabel(state.range(0) == 0   ? "MPCORB.DAT"
                 : state.range(0) == 1 ? "MPCORB.DAT.gz"
                                       : "astorb.dat");
  state.SetItemsProcessed(state.iterations() * asteroids);
  state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_CatalogMpcorb1_4M)
    ->Arg(2)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

namespace {

void BM_KdTreeBuild2_5M(benchmark::State& state) {
  const std::string& path = SyntheticStarCatalog();
  UMProject project("p.config");
  UMRunData store;
  {
    QuietStdout quiet;
    StarCatalogReader reader(project.TychoReaderView(), path.c_str());
    if (reader.Run(&store) != 0) state.SkipWithError("read failed");
  }
  for (auto _ : state) store.BuildStarTree();
  state.SetItemsProcessed(state.iterations() * store.Stars(0)->Count());
  state.counters["peak_rss_MB"] = PeakRssMb();
  state.counters["tree_MB"] = (store.Stars(0)->Count() + 1) * sizeof(uint8_t) / 1e6;
}
BENCHMARK(BM_KdTreeBuild2_5M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
