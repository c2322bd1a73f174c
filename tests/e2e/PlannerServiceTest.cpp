// `umbracast serve` as a club's members use it: the answers are the command
// line's (the same events, the same bytes of every download), a bad question is
// a 400 naming its parameter and the server goes on, a client gone mid-answer
// costs nothing, SIGTERM ends it cleanly, and a real browser clicks its map.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace {

// The server in its own process, on a free port of loopback.
class Server {
 public:
  Server(const std::string& dir, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      std::vector<char*> argv = {const_cast<char*>("umbracast"), const_cast<char*>("serve")};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(const_cast<char*>("--port"));
      argv.push_back(const_cast<char*>("0"));
      argv.push_back(nullptr);
      execv(UMBRACAST_BINARY, argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = fdopen(out[0], "r");
    // "Serving ... at http://127.0.0.1:PORT/ (Ctrl-C stops)"
    // Notes may come first; the address is on the "Serving" line.
    char line[512];
    while (out_ && std::fgets(line, sizeof line, out_)) {
      first_line_ = line;
      if (first_line_.rfind("Serving", 0) != 0) continue;
      const size_t at = first_line_.find("http://127.0.0.1:");
      if (at != std::string::npos) port_ = std::atoi(first_line_.c_str() + at + 17);
      break;
    }
  }
  ~Server() {
    if (pid_ > 0 && !stopped_) Stop();
    if (out_) std::fclose(out_);
  }
  int port() const { return port_; }
  const std::string& first_line() const { return first_line_; }
  pid_t pid() const { return pid_; }
  /// SIGTERM, then its exit status (-1 when it did not exit by itself within 20 s) and the rest of
  /// what it printed.
  int Stop(std::string* said = nullptr) {
    stopped_ = true;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        char line[512];
        while (said && out_ && std::fgets(line, sizeof line, out_)) *said += line;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    return -1;
  }
  bool Alive() const { return kill(pid_, 0) == 0; }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  int port_ = 0;
  bool stopped_ = false;
  std::string first_line_;
};

// Leona's passage in front of Betelgeuse, computed once, with the stars and names.
class Planner : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new umtest::TempDir();
    const umtest::RunResult stars = umtest::ConvertStellariumExcerpt(work_->Path());
    const umtest::RunResult run = umtest::CalculateLeonaOnBetelgeuse(work_->Path());
    umtest::WriteFile(
        work_->File("coastlines.txt"),
        umtest::ReadFile(umtest::TestData("data/maps/coastlines_north_atlantic.txt")));
    ready_ = stars.status == 0 && run.status == 0;
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ready_);
    server_ = std::make_unique<Server>(
        work_->Path(), std::vector<std::string>{"results.bin", "--ephemeris", "unxp2000.405",
                                                "--names", "stars.names", "--stars", "stars.cat",
                                                "--coastlines", "coastlines.txt"});
    ASSERT_GT(server_->port(), 0) << server_->first_line();
  }
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_read_timeout(30, 0);
    return c;
  }
  static std::string Path() { return work_->Path(); }
  static umtest::TempDir* work_;
  static bool ready_;
  std::unique_ptr<Server> server_;
};
umtest::TempDir* Planner::work_ = nullptr;
bool Planner::ready_ = false;

constexpr const char* kMurcia = "lon=-1.13&lat=37.99";

// Each line --list printed as "asteroid time" (its first 20 characters: the
// time at the place, or the closest approach), in its order; its count line left out.
std::vector<std::string> ListedKeys(const std::string& printed) {
  std::vector<std::string> keys;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" of ") != std::string::npos && line.find(" events") != std::string::npos)
      continue;
    const size_t open = line.find(" (") + 2;
    keys.push_back(line.substr(open, line.find(')', open) - open) + " " + line.substr(0, 20));
  }
  return keys;
}

TEST_F(Planner, ListensOnLoopbackOnly) {
  EXPECT_NE(std::string::npos, server_->first_line().find("at http://127.0.0.1:"))
      << server_->first_line();
}

TEST_F(Planner, FindsTheEventsListNearFinds) {
  for (const std::string km : {"50", "300", "3000"}) {
    auto got = Client().Get(("/api/near?" + std::string(kMurcia) + "&km=" + km).c_str());
    ASSERT_TRUE(got);
    ASSERT_EQ(200, got->status) << got->body;
    const auto j = nlohmann::json::parse(got->body);
    std::multiset<std::string> served;
    for (const auto& e : j["events"])
      served.insert(std::to_string(e["asteroid_number"].get<int>()) + " " +
                    e["place_time_utc"].get<std::string>());
    const umtest::RunResult listed = umtest::RunUmbracast(
        Path(),
        {"--list", "results.bin", "--near", "-1.13", "37.99", km, "--ephemeris", "unxp2000.405"});
    ASSERT_EQ(0, listed.status) << listed.out;
    const std::vector<std::string> keys = ListedKeys(listed.out);
    const std::multiset<std::string> lines(keys.begin(), keys.end());
    EXPECT_EQ(lines, served) << "km " << km;
  }
}

TEST_F(Planner, DownloadsAreTheCommandsFilesToTheByte) {
  auto near = Client().Get(("/api/near?" + std::string(kMurcia) + "&km=3000").c_str());
  ASSERT_TRUE(near);
  const auto j = nlohmann::json::parse(near->body);
  ASSERT_EQ(1u, j["events"].size());
  const std::string id = j["events"][0]["id"];
  const std::string base = "/api/event/" + id;

  const umtest::RunResult table = umtest::RunUmbracast(
      Path(), {"--path-table", "results.bin", "319", "--ephemeris", "unxp2000.405"});
  ASSERT_EQ(0, table.status);
  auto served = Client().Get((base + "/path.txt").c_str());
  ASSERT_TRUE(served);
  EXPECT_EQ(table.out, served->body);

  const umtest::RunResult csv = umtest::RunUmbracast(
      Path(), {"--path-table", "results.bin", "319", "--csv", "--ephemeris", "unxp2000.405"});
  served = Client().Get((base + "/path.csv").c_str());
  ASSERT_TRUE(served);
  EXPECT_EQ(csv.out, served->body);

  // Twice: a chart drawn after others is the same chart.
  const umtest::RunResult chart = umtest::RunUmbracastStars(
      Path(), {"chart", "stars.cat", "--event", "results.bin", "319", "--output", "chart"});
  ASSERT_EQ(0, chart.status) << chart.err;
  for (int k = 0; k < 2; ++k) {
    served = Client().Get((base + "/chart.svg").c_str());
    ASSERT_TRUE(served);
    EXPECT_EQ(umtest::ReadFile(work_->File("chart.svg")), served->body);
    served = Client().Get((base + "/chart.png").c_str());
    ASSERT_TRUE(served);
    EXPECT_EQ("image/png", served->get_header_value("Content-Type"));
    EXPECT_EQ(umtest::ReadFile(work_->File("chart.png")), served->body);
  }
}

// A report run's files for a site at Murcia: the service's downloads for the
// place are the same bytes (the calendar holds the one event, as the site's does here).
TEST_F(Planner, APlacesDownloadsAreTheReportRunsFiles) {
  umtest::WriteFile(work_->File("sites.txt"),
                    "Murcia observer@example.org 1 1 -1.1307 37.9922 200 3.4028235e38 0 -6 0 "
                    "0 0 10\n");
  umtest::WriteFile(work_->File("reports.config"),
                    "int CalculationMode 0\nstring InputEventsFilePath results.bin\n"
                    "string SitesFilePath sites.txt\nstring StarCatalogFilePath stars.cat\n"
                    "string JPLEphemFilePath unxp2000.405\nint PathFiles 5\nint StartYear 2023\n"
                    "int StartMonth 12\nint StartDay 11\nint EndYear 2023\nint EndMonth 12\n"
                    "int EndDay 13\n");
  const umtest::RunResult run = umtest::RunUmbracast(Path(), {"reports.config"});
  ASSERT_EQ(0, run.status) << run.out;
  std::string kml_name;
  for (const std::string& f : umtest::ListFiles(Path()))
    if (f.rfind("Murcia_319_", 0) == 0 && f.size() > 4 && f.substr(f.size() - 4) == ".kml")
      kml_name = f;
  ASSERT_FALSE(kml_name.empty());
  auto near = Client().Get(("/api/near?" + std::string(kMurcia) + "&km=3000").c_str());
  ASSERT_TRUE(near);
  const std::string id = nlohmann::json::parse(near->body)["events"][0]["id"];
  const std::string place = "?lon=-1.1307&lat=37.9922&name=Murcia";
  auto kml = Client().Get(("/api/event/" + id + "/event.kml" + place).c_str());
  ASSERT_TRUE(kml);
  EXPECT_EQ(umtest::ReadFile(work_->File(kml_name)), kml->body);
  EXPECT_EQ("attachment; filename=\"" + kml_name + "\"",
            kml->get_header_value("Content-Disposition"));
  auto ics = Client().Get(("/api/event/" + id + "/event.ics" + place).c_str());
  ASSERT_TRUE(ics);
  EXPECT_EQ(umtest::ReadFile(work_->File("Murcia.ics")), ics->body);
}

TEST_F(Planner, TheTrackIsGeoJsonOfSevenLines) {
  auto near = Client().Get(("/api/near?" + std::string(kMurcia) + "&km=3000").c_str());
  ASSERT_TRUE(near);
  const std::string id = nlohmann::json::parse(near->body)["events"][0]["id"];
  auto track = Client().Get(("/api/event/" + id + "/track.geojson").c_str());
  ASSERT_TRUE(track);
  const auto g = nlohmann::json::parse(track->body);
  ASSERT_EQ(7u, g["features"].size());
  std::multiset<std::string> kinds;
  for (const auto& f : g["features"]) kinds.insert(f["properties"]["kind"].get<std::string>());
  EXPECT_EQ((std::multiset<std::string>{"central", "limit", "limit", "sigma1", "sigma1", "sigma3",
                                        "sigma3"}),
            kinds);
  // The central line runs past Murcia's meridian at about its latitude (the
  // place lies within 100 km of it: 5 km north, as --list says).
  bool crosses = false;
  for (const auto& run : g["features"][0]["geometry"]["coordinates"])
    for (size_t k = 1; k < run.size(); ++k) {
      const double lon1 = run[k - 1][0], lon2 = run[k][0];
      if ((lon1 + 1.13) * (lon2 + 1.13) <= 0)
        crosses = crosses || std::abs(run[k][1].get<double>() - 37.99) < 1.0;
    }
  EXPECT_TRUE(crosses);
}

TEST_F(Planner, ABadQuestionIsA400NamingItsParameterAndTheServerGoesOn) {
  const struct {
    const char* path;
    int status;
    const char* parameter;  // empty: none named
  } kCases[] = {
      {"/api/near?lat=37.99", 400, "lon"},
      {"/api/near?lon=nan&lat=37.99", 400, "lon"},
      {"/api/near?lon=inf&lat=37.99", 400, "lon"},
      {"/api/near?lon=1e400&lat=37.99", 400, "lon"},
      {"/api/near?lon=-1.13&lat=91", 400, "lat"},
      {"/api/near?lon=-1.13&lat=37.99&km=-1", 400, "km"},
      {"/api/near?lon=-1.13&lat=37.99&limit=99999999", 400, "limit"},
      {"/api/near?lon=-1.13&lat=37.99&limit=2.5", 400, "limit"},
      {"/api/near?lon=-1.13&lat=37.99&from=2023-13-01", 400, "from"},
      {"/api/near?lon=-1.13&lat=37.99&from=2023-12-20&to=2023-12-01", 400, "to"},
      {"/api/near?lon=-1.13&lat=37.99&night=maybe", 400, "night"},
      {"/api/near?lon=-1.13&lon=2&lat=37.99", 400, "lon"},
      {"/api/near?lon=-1.13&lat=37.99&file=..%2F..%2Fetc%2Fpasswd", 400, "file"},
      {"/api/near?lon=..%2F..%2Fetc%2Fpasswd&lat=37.99", 400, "lon"},
      {"/api/region?lon_min=0&lon_max=10&lat_min=20", 400, "lat_max"},
      {"/api/region?lon_min=0&lon_max=10&lat_min=20&lat_max=10", 400, "lat_max"},
      {"/api/event/abc", 400, "id"},
      {"/api/event/0-99999", 404, "id"},
      {"/api/event/7-0", 404, "id"},
      {"/api/event/0-0/nothing", 404, ""},
      {"/api/event/0-0/event.kml", 400, "lon"},
      {"/api/event/0-0/event.kml?lon=-1.13&lat=37.99&name=..%2Fx", 400, "name"},
      {"/api/event/0-0/path.txt?lon=1", 400, "lon"},
      {"/api/event/..%2F..%2Fetc%2Fpasswd", 404, ""},
      {"/leaflet/..%2F..%2F..%2Fetc%2Fpasswd", 404, ""},
      {"/../../etc/passwd", 404, ""},
      {"/api/info?x=1", 400, "x"},
  };
  for (const auto& c : kCases) {
    auto got = Client().Get(c.path);
    ASSERT_TRUE(got) << c.path;
    EXPECT_EQ(c.status, got->status) << c.path << ": " << got->body;
    const auto j = nlohmann::json::parse(got->body, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << c.path << ": " << got->body;
    EXPECT_TRUE(j.contains("error")) << c.path;
    if (*c.parameter) {
      EXPECT_EQ(c.parameter, j.value("parameter", "")) << c.path << got->body;
    }
    EXPECT_EQ(std::string::npos, got->body.find("root:")) << c.path;
  }
  // A value of a megabyte, and a long path: refused, never read whole.
  auto huge = Client().Get(("/api/near?lat=1&lon=" + std::string(1 << 20, '1')).c_str());
  EXPECT_TRUE(!huge || huge->status >= 400);
  auto post = Client().Post("/api/near", std::string(1 << 20, 'x'), "text/plain");
  EXPECT_TRUE(!post || post->status >= 400);
  auto info = Client().Get("/api/info");
  ASSERT_TRUE(info);
  EXPECT_EQ(200, info->status);
}

TEST_F(Planner, AClientGoneMidAnswerCostsNothing) {
  for (int k = 0; k < 20; ++k) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(server_->port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to));
    const std::string ask =
        k % 2 ? "GET /api/event/0-0/chart.png HTTP/1.1\r\nHost: x\r\n\r\n"
              : "GET /api/near?lon=-1.13&lat=37.99&km=3000 HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(static_cast<ssize_t>(ask.size()), write(s, ask.data(), ask.size()));
    close(s);  // gone before the answer
  }
  // Half a request, then gone.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(server_->port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to));
  ASSERT_EQ(7, write(s, "GET /ap", 7));
  close(s);
  auto info = Client().Get("/api/info");
  ASSERT_TRUE(info);
  EXPECT_EQ(200, info->status);
  EXPECT_TRUE(server_->Alive());
}

TEST_F(Planner, SigtermDuringQuestionsEndsItCleanly) {
  std::atomic<bool> go{true};
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int k = 0; k < 4; ++k)
    clients.emplace_back([&] {
      httplib::Client c("127.0.0.1", server_->port());
      c.set_read_timeout(10, 0);
      while (go) {
        auto r = c.Get("/api/near?lon=-1.13&lat=37.99&km=3000");
        if (!r) break;
        ++answered;
      }
    });
  while (answered < 8) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string said;
  EXPECT_EQ(0, server_->Stop(&said));
  EXPECT_NE(std::string::npos, said.find("Stopped.")) << said;
  go = false;
  for (std::thread& t : clients) t.join();
}

TEST_F(Planner, AnObserverClicksTheirPlaceAndOpensAnEvent) {
  const std::string script = std::string(UMBRACAST_TEST_DATA) + "/web/planner.mjs";
  const std::string modules = std::string(UMBRACAST_TEST_DATA) + "/web/node_modules/puppeteer-core";
  if (std::system("command -v node > /dev/null 2>&1 && command -v chromium > /dev/null 2>&1") !=
          0 ||
      !umtest::FileExists(modules + "/package.json"))
    GTEST_SKIP() << "no node, chromium or puppeteer-core (npm ci --prefix tests/web)";
  const std::string out = work_->File("seen.json");
  const std::string command = "node '" + script +
                              "' http://127.0.0.1:" + std::to_string(server_->port()) + "/ '" +
                              work_->Path() + "' -1.13 37.99 '(319) Leona' > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string seen_text = umtest::ReadFile(out);
  ASSERT_EQ(0, status) << seen_text;
  const auto seen = nlohmann::json::parse(seen_text);
  EXPECT_GE(seen["rows"].get<int>(), 1);
  EXPECT_EQ(7, seen["path_lines"].get<int>()) << seen_text;
  EXPECT_NE(std::string::npos, seen["heading"].get<std::string>().find("Betelgeuse"));
  EXPECT_TRUE(seen["placeholder"].get<bool>());
  EXPECT_EQ(1200, seen["chart"].get<int>());
  EXPECT_FALSE(seen.contains("page_errors")) << seen_text;
  EXPECT_LE(seen["scroll_width_1000"].get<int>(), 1000);
  for (const char* png : {"planner-1000.png", "planner-1400.png"})
    EXPECT_GT(umtest::ReadFile(work_->File(png)).size(), 10000u) << png;
}

}  // namespace

namespace {

// The quick start's month with its index: the service's answer, decided with
// the index's bounds and only the earliest rows made, is --list --near's.
class IndexedPlanner : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new umtest::TempDir();
    umtest::WriteFile(work_->File("month.bin"),
                      umtest::ReadFile(umtest::TestData("data/events/quickstart_2023_12.bin")));
    umtest::WriteFile(work_->File("unxp2000.405"),
                      umtest::ReadFile(umtest::TestData("data/ephem/de405_2022_2024.405")));
    indexed_ = umtest::RunUmbracast(work_->Path(), {"--index", "month.bin"}).status == 0;
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }
  // --list --near's lines: asteroid and time at the place, in its order.
  static std::vector<std::string> Listed(double lon, double lat, double km) {
    const umtest::RunResult listed =
        umtest::RunUmbracast(work_->Path(), {"--list", "month.bin", "--near", std::to_string(lon),
                                             std::to_string(lat), std::to_string(km)});
    return ListedKeys(listed.out);
  }
  static umtest::TempDir* work_;
  static bool indexed_;
};
umtest::TempDir* IndexedPlanner::work_ = nullptr;
bool IndexedPlanner::indexed_ = false;

TEST_F(IndexedPlanner, AnswersAsListNearDoesWhereverThePlace) {
  ASSERT_TRUE(indexed_);
  Server server(work_->Path(), {"month.bin"});
  ASSERT_GT(server.port(), 0) << server.first_line();
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(60, 0);
  // Places over land and sea, near the date line and the poles; distances from
  // a few km (the bounds rarely decide) to thousands (they decide most).
  const double places[][2] = {{-1.13, 37.99}, {139.69, 35.69}, {-111.65, 35.2}, {151.2, -33.87},
                              {179.9, 0},     {-179.9, 10},    {0, 80},         {20, -70},
                              {-60, -20},     {75, 20},        {100, 60},       {-150, -45}};
  int compared = 0;
  for (const auto& p : places) {
    for (const double km : {30.0, 500.0, 3000.0}) {
      SCOPED_TRACE(std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(km));
      const std::vector<std::string> listed = Listed(p[0], p[1], km);
      for (const int limit : {2000, 3}) {
        char path[160];
        std::snprintf(path, sizeof path, "/api/near?lon=%f&lat=%f&km=%f&limit=%d", p[0], p[1], km,
                      limit);
        auto got = client.Get(path);
        ASSERT_TRUE(got);
        ASSERT_EQ(200, got->status) << got->body;
        const auto j = nlohmann::json::parse(got->body);
        std::vector<std::string> served;
        for (const auto& e : j["events"])
          served.push_back(std::to_string(e["asteroid_number"].get<int>()) + " " +
                           e["place_time_utc"].get<std::string>());
        const std::vector<std::string> first(
            listed.begin(), listed.begin() + std::min<size_t>(listed.size(), limit));
        EXPECT_EQ(first, served) << "limit " << limit;
        EXPECT_EQ(listed.size(), j["matched"].get<size_t>());
        EXPECT_EQ(listed.size() > static_cast<size_t>(limit), j["truncated"].get<bool>());
        compared += static_cast<int>(served.size());
      }
    }
  }
  EXPECT_GT(compared, 200);
}

}  // namespace

namespace {

// A period of the whole Earth: the events --list gives for those days, in its
// order, the answer stopping at its limit.
TEST_F(IndexedPlanner, APeriodIsTheListsDays) {
  ASSERT_TRUE(indexed_);
  Server server(work_->Path(), {"month.bin"});
  ASSERT_GT(server.port(), 0) << server.first_line();
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(60, 0);
  const umtest::RunResult listed = umtest::RunUmbracast(
      work_->Path(), {"--list", "month.bin", "--from", "2023-12-03", "--to", "2023-12-05"});
  ASSERT_EQ(0, listed.status) << listed.out;
  const std::vector<std::string> lines = ListedKeys(listed.out);
  ASSERT_GT(lines.size(), 10u);
  for (const int limit : {2000, 7}) {
    // `to` is the first instant left out: the 5th whole.
    auto got = client.Get(
        ("/api/period?from=2023-12-03&to=2023-12-06&limit=" + std::to_string(limit)).c_str());
    ASSERT_TRUE(got);
    ASSERT_EQ(200, got->status) << got->body;
    const auto j = nlohmann::json::parse(got->body);
    std::vector<std::string> served;
    for (const auto& e : j["events"])
      served.push_back(std::to_string(e["asteroid_number"].get<int>()) + " " +
                       e["closest_approach_utc"].get<std::string>());
    EXPECT_EQ(std::vector<std::string>(lines.begin(),
                                       lines.begin() + std::min<size_t>(lines.size(), limit)),
              served)
        << "limit " << limit;
    EXPECT_EQ(lines.size() > static_cast<size_t>(limit), j["truncated"].get<bool>());
  }
}

}  // namespace
