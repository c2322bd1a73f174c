// `umbracast --index` and the commands that use it: --list and --export --near
// print to the byte what they print without one, the index is the same on any
// number of threads, and an index that is stale or damaged is refused naming
// it and why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/LittleEndian.h"
#include "support/TestSupport.h"

namespace {

class IndexedNear : public ::testing::Test {
 protected:
  void SetUp() override {
    umtest::WriteFile(work.File("events.bin"),
                      umtest::ReadGolden(umtest::TestData("data/events/quickstart_2023_12.bin")));
    umtest::WriteFile(work.File("unxp2000.405"),
                      umtest::ReadGolden(umtest::TestData("data/ephem/de405_2022_2024.405")));
  }
  umtest::RunResult Run(const std::vector<std::string>& args) {
    return umtest::RunUmbracast(work.Path(), args);
  }
  void Index(const std::string& threads = "2") {
    const umtest::RunResult r = Run({"--index", "events.bin", "--threads", threads});
    ASSERT_EQ(0, r.status) << r.out;
    ASSERT_NE(std::string::npos, r.out.find("Indexed 407 events of events.bin into events.bin.idx"))
        << r.out;
  }
  umtest::TempDir work;
};

TEST_F(IndexedNear, ListsAndExportsWhatTheFullScanDoes) {
  struct Place {
    const char* lon;
    const char* lat;
    const char* km;
  };
  const Place places[] = {{"-1.13", "37.99", "200"}, {"0", "90", "3000"},  {"180", "0", "500"},
                          {"-180", "-30", "800"},    {"200", "45", "300"}, {"10", "50", "0"}};
  std::vector<umtest::RunResult> without;
  for (const Place& p : places) {
    without.push_back(Run({"--list", "events.bin", "--near", p.lon, p.lat, p.km}));
    without.push_back(
        Run({"--export", "csv", "events.bin", "out.csv", "--near", p.lon, p.lat, p.km}));
    without.back().out += umtest::ReadFile(work.File("out.csv"));
  }
  Index();
  size_t k = 0;
  size_t listed = 0;
  for (const Place& p : places) {
    const umtest::RunResult list = Run({"--list", "events.bin", "--near", p.lon, p.lat, p.km});
    EXPECT_EQ(0, list.status) << list.out;
    EXPECT_EQ(without[k].out, list.out) << p.lon << " " << p.lat << " " << p.km;
    listed += static_cast<size_t>(std::count(list.out.begin(), list.out.end(), '\n')) - 1;
    ++k;
    umtest::RunResult csv =
        Run({"--export", "csv", "events.bin", "out.csv", "--near", p.lon, p.lat, p.km});
    EXPECT_EQ(0, csv.status) << csv.out;
    csv.out += umtest::ReadFile(work.File("out.csv"));
    EXPECT_EQ(without[k].out, csv.out) << p.lon << " " << p.lat << " " << p.km;
    ++k;
  }
  // The places keep events: the comparison compares something.
  EXPECT_GT(listed, 20u);
}

TEST_F(IndexedNear, IsTheSameOnAnyNumberOfThreads) {
  Index("1");
  const std::string one = umtest::ReadFile(work.File("events.bin.idx"));
  Index("3");
  EXPECT_EQ(one, umtest::ReadFile(work.File("events.bin.idx")));
  Index("8");
  EXPECT_EQ(one, umtest::ReadFile(work.File("events.bin.idx")));
}

// The events file's modification time, and setting it back.
timespec MTime(const std::string& path) {
  struct stat st;
  EXPECT_EQ(0, ::stat(path.c_str(), &st));
  return st.st_mtim;
}
void SetMTime(const std::string& path, timespec t) {
  const timespec times[2] = {t, t};
  EXPECT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

TEST_F(IndexedNear, RefusesAStaleIndex) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    const char* why;
  };
  const Case cases[] = {
      {"rewritten, the same size and time",
       [](const std::string& path) {
         const timespec t = MTime(path);
         std::string bytes = umtest::ReadFile(path);
         bytes[bytes.size() / 2] ^= 0x01;
         umtest::WriteFile(path, bytes);
         SetMTime(path, t);
       },
       "its contents differ"},
      {"touched",
       [](const std::string& path) {
         timespec t = MTime(path);
         t.tv_nsec = (t.tv_nsec + 1) % 1000000000;
         SetMTime(path, t);
       },
       "its modification time differs"},
      {"appended to",
       [](const std::string& path) {
         const timespec t = MTime(path);
         umtest::WriteFile(path, umtest::ReadFile(path) + "x");
         SetMTime(path, t);
       },
       "its size differs"},
  };
  for (const Case& c : cases) {
    SetUp();
    Index();
    c.change(work.File("events.bin"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list", "events.bin", "--near", "0", "0", "100"},
          std::vector<std::string>{"--export", "csv", "events.bin", "o.csv", "--near", "0", "0",
                                   "100"}}) {
      const umtest::RunResult r = Run(args);
      EXPECT_EQ(2, r.status) << c.what;
      EXPECT_NE(std::string::npos, r.out.find("File `events.bin.idx`")) << c.what << ": " << r.out;
      EXPECT_NE(std::string::npos, r.out.find("stale index")) << c.what << ": " << r.out;
      EXPECT_NE(std::string::npos, r.out.find(c.why)) << c.what << ": " << r.out;
    }
    // Made again, it is used.
    Index();
    EXPECT_EQ(0, Run({"--list", "events.bin", "--near", "0", "0", "100"}).status) << c.what;
  }
}

// Where the sections of an index begin, from its header.
struct Layout {
  uint32_t count, cells;
  uint64_t points, postings, records_at, points_at, postings_at;
};
Layout LayoutOf(const std::string& bytes) {
  const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
  Layout l;
  l.count = GetLittleEndian<uint32_t>(d + 40);
  l.cells = GetLittleEndian<uint32_t>(d + 48);
  l.points = GetLittleEndian<uint64_t>(d + 56);
  l.postings = GetLittleEndian<uint64_t>(d + 64);
  const uint32_t bands = GetLittleEndian<uint32_t>(d + 44);
  l.records_at = 128 + (4 * bands + 7) / 8 * 8 + 8 * (l.cells + 1);
  l.points_at = l.records_at + 48 * l.count;
  l.postings_at = bytes.size() - (4 * l.postings + 7) / 8 * 8;
  return l;
}
template <typename T>
void Put(std::string* bytes, uint64_t at, T value) {
  PutLittleEndian<T>(reinterpret_cast<unsigned char*>(&(*bytes)[at]), value);
}

TEST_F(IndexedNear, RefusesADamagedIndex) {
  Index();
  const std::string good = umtest::ReadFile(work.File("events.bin.idx"));
  const Layout l = LayoutOf(good);
  ASSERT_EQ(407u, l.count);
  ASSERT_GT(l.postings, 10u);
  struct Case {
    const char* what;
    std::function<void(std::string*)> damage;
    const char* why;
  };
  const Case cases[] = {
      {"cut short", [](std::string* b) { b->resize(b->size() - 8); }, "cut short"},
      {"cut in its header", [](std::string* b) { b->resize(100); }, "shorter than its header"},
      {"empty", [](std::string* b) { b->clear(); }, "shorter than its header"},
      {"appended to", [](std::string* b) { *b += std::string(8, '\0'); }, "appended to"},
      {"wrong magic", [](std::string* b) { (*b)[0] = 'X'; }, "wrong magic"},
      {"a later version", [](std::string* b) { Put<uint32_t>(b, 8, 2); }, "version 2"},
      {"another grid", [](std::string* b) { Put<uint32_t>(b, 44, 36); }, "grid"},
      {"a record offset past the events file",
       [&](std::string* b) { Put<uint64_t>(b, l.records_at + 48 * 406, 1ULL << 40); },
       "record offset"},
      {"record offsets out of order",
       [&](std::string* b) { Put<uint64_t>(b, l.records_at + 48 * 5, 1); }, "record offset"},
      {"times that are no span",
       [&](std::string* b) { Put<double>(b, l.records_at + 48 * 7 + 16, 0.0); }, "no span"},
      {"points out of order",
       [&](std::string* b) { Put<uint32_t>(b, l.records_at + 48 * 9 + 32, 3); }, "points"},
      {"a posting out of range", [&](std::string* b) { Put<uint32_t>(b, l.postings_at, 999999); },
       "out of range"},
      {"postings out of order",
       [&](std::string* b) {
         // Every cell's list the same event twice: one of them Murcia's cell.
         for (uint64_t k = 0; k < l.postings; ++k) Put<uint32_t>(b, l.postings_at + 4 * k, 0);
       },
       "out of order"},
      {"a cell's postings past the last",
       [&](std::string* b) { Put<uint64_t>(b, 128 + 72 + 8 * 3, 1ULL << 33); }, "postings"},
      {"points that are no place",
       [&](std::string* b) {
         for (uint64_t k = 0; k < l.points; ++k)
           Put<float>(b, l.points_at + 8 * k, std::numeric_limits<float>::quiet_NaN());
       },
       "no place"},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    c.damage(&bad);
    umtest::WriteFile(work.File("events.bin.idx"), bad);
    const umtest::RunResult r = Run({"--list", "events.bin", "--near", "-1.13", "37.99", "200"});
    EXPECT_EQ(2, r.status) << c.what << ": " << r.out;
    EXPECT_NE(std::string::npos, r.out.find("File `events.bin.idx`")) << c.what << ": " << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.why)) << c.what << ": " << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("of 407 events")) << c.what << ": " << r.out;
  }
}

TEST_F(IndexedNear, SaysWhatItCannotIndex) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {{"--index"}, 1, "Usage:"},
      {{"--index", "missing.bin"}, 2, "missing.bin"},
      {{"--index", "events.bin", "--ephemeris", "none.405"}, 2, "none.405"},
      {{"--index", "events.bin", "--threads", "0"}, 1, "--threads"},
      {{"--index", "unxp2000.405"}, 2, "unxp2000.405"},
  };
  for (const Case& c : cases) {
    const umtest::RunResult r = Run(c.args);
    EXPECT_EQ(c.status, r.status) << c.args.back() << ": " << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.said)) << c.args.back() << ": " << r.out;
    EXPECT_FALSE(umtest::FileExists(work.File(c.args.back() + ".idx"))) << c.args.back();
  }
}

}  // namespace
