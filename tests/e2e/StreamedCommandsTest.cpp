// The commands that read an events file one record at a time (--export,
// --list, --merge): their outputs do not depend on the threads or on how many
// events are worked on at a time, a damaged record is said as the whole-file
// read said it, and a merge writes what a merge of files read whole wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace {

class StreamedCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    umtest::WriteFile(work.File("unxp2000.405"),
                      umtest::ReadFile(umtest::TestData("data/ephem/de405_2022_2024.405")));
    umtest::WriteFile(work.File("Tycho2.names"),
                      umtest::ReadFile(umtest::TestData("data/catalogs/tycho2_events.names")));
    for (const char* name :
         {"many_leda.bin", "three_v2.bin", "quickstart_warnings.bin", "three_reversed.bin"})
      umtest::WriteFile(work.File(name),
                        umtest::ReadFile(umtest::TestData(std::string("data/events/") + name)));
    umtest::WriteFile(work.File("results.bin"),
                      umtest::ReadFile(umtest::TestData(
                          "e2e/cases/calculation_finds_real_events/expected/results.bin")));
    umtest::WriteFile(work.File("many.bin"), Copies(50));
  }
  void TearDown() override {
    unsetenv("UMBRACAST_THREADS");
    unsetenv("UMBRACAST_BATCH");
  }
  // The 21 events of many_leda.bin `copies` times over: 21 times, each given
  // `copies` times (ties for the order by time).
  static std::string Copies(int copies, size_t* records_at = nullptr) {
    const std::string one = umtest::ReadFile(umtest::TestData("data/events/many_leda.bin"));
    int32_t length = 0, version = 0, count = 0;
    std::memcpy(&length, one.data() + 4, 4);
    const size_t head = 8 + static_cast<size_t>(length);
    std::memcpy(&version, one.data() + head, 4);
    std::memcpy(&count, one.data() + head + 4, 4);
    EXPECT_EQ(21, count);
    std::string many = one.substr(0, head);
    const int32_t total = count * copies;
    many.append(reinterpret_cast<const char*>(&version), 4);
    many.append(reinterpret_cast<const char*>(&total), 4);
    if (records_at != nullptr) *records_at = head + 8;
    for (int copy = 0; copy < copies; ++copy) many += one.substr(head + 8);
    return many;
  }
  umtest::RunResult Run(const std::vector<std::string>& args) {
    return umtest::RunUmbracast(work.Path(), args);
  }
  umtest::TempDir work;
};

// Every output, made on 1, 2, 3 and 8 threads with 1, 7, 3 and 1000 events at
// a time, is the bytes of the run with the defaults (the order of 21 times
// given 20 times each is the file's within a time).
TEST_F(StreamedCommands, OutputsDoNotDependOnThreadsOrBatches) {
  umtest::WriteFile(work.File("few.bin"), Copies(20));
  const std::vector<std::vector<std::string>> commands = {
      {"--export", "csv", "few.bin", "out.csv", "--names", "Tycho2.names"},
      {"--export", "json", "few.bin", "out.json"},
      {"--export", "xml", "few.bin", "out.xml"},
      {"--export", "sqlite", "few.bin", "out.sqlite"},
      {"--export", "html", "few.bin", "out.html"},
      {"--export", "csv", "few.bin", "out.csv", "--near", "20", "10", "8000"},
      {"--list", "few.bin", "--names", "Tycho2.names"},
      {"--list", "few.bin", "--near", "20", "10", "8000", "--night"},
  };
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  for (const std::vector<std::string>& args : commands) {
    std::string what;
    for (const std::string& a : args) what += a + " ";
    SCOPED_TRACE(what);
    const std::string output = args[0] == "--list" ? "" : args[3];
    unsetenv("UMBRACAST_THREADS");
    unsetenv("UMBRACAST_BATCH");
    const umtest::RunResult first = Run(args);
    ASSERT_EQ(0, first.status) << first.out;
    const std::string bytes = output.empty() ? "" : umtest::ReadFile(work.File(output));
    for (const auto& [threads, batch] : std::vector<std::pair<const char*, const char*>>{
             {"1", "1"}, {"3", "3"}, {"8", "1000"}, {"2", "7"}}) {
      SCOPED_TRACE(std::string("threads ") + threads + ", batch " + batch);
      setenv("UMBRACAST_THREADS", threads, 1);
      setenv("UMBRACAST_BATCH", batch, 1);
      const umtest::RunResult again = Run(args);
      EXPECT_EQ(0, again.status);
      EXPECT_EQ(first.out, again.out);
      if (!output.empty()) {
        EXPECT_TRUE(bytes == umtest::ReadFile(work.File(output)));
      }
    }
  }
  unsetenv("SOURCE_DATE_EPOCH");
}

// A record damaged in the middle of the file (the 526th of 1050: a Chebyshev
// degree of 301) is said as the whole-file read said it, by every command
// that reads events, and an output already there stays as it was.
TEST_F(StreamedCommands, ADamagedRecordMidwayIsSaidAndLeavesTheOutput) {
  size_t at = 0;
  std::string bad = Copies(50, &at);
  at += 25 * (bad.size() - at) / 50;  // the first record of the 26th copy
  int32_t name_length = 0;
  std::memcpy(&name_length, bad.data() + at + 4, 4);
  const int16_t degree = 301;
  std::memcpy(&bad[at + 8 + static_cast<size_t>(name_length) + 72 + 1 + 4 + 2], &degree, 2);
  umtest::WriteFile(work.File("damaged.bin"), bad);
  // What the program that read the file whole printed (umbracast 1.1.3).
  const std::string said =
      "INFO: UMModuleEventDataReader: Header info:  Program Umbracast @VERSION@ version 1 "
      "records number 1050.\n"
      "INFO: UMModuleEventDataReader: Start reading events file. 1050 records. Start data "
      "2004/01/01 End data 2005/01/01.\n"
      "*\n"
      "ERROR: UMModuleEventDataReader: Can't read event.\n"
      "ERROR: UMModuleEventDataReader:  File `damaged.bin`: record 526: Chebyshev degree 301 "
      "outside 0 to 30\n"
      "\n"
      "INFO: UMModuleEventDataReader: Events file has been read. 525 records.\n";
  const std::string old = "an export of an earlier run\n";
  for (const char* format : {"csv", "json", "xml", "sqlite", "html"}) {
    SCOPED_TRACE(format);
    const std::string out = std::string("out.") + format;
    umtest::WriteFile(work.File(out), old);
    const umtest::RunResult r =
        Run({"--export", format, "damaged.bin", out, "--names", "Tycho2.names"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(said, r.out);
    EXPECT_EQ(old, umtest::ReadFile(work.File(out)));
  }
  const umtest::RunResult listed = Run({"--list", "damaged.bin"});
  EXPECT_EQ(2, listed.status);
  EXPECT_EQ(said, listed.out);
  umtest::WriteFile(work.File("merged.bin"), old);
  const umtest::RunResult merged = Run({"--merge", "merged.bin", "many.bin", "damaged.bin"});
  EXPECT_EQ(2, merged.status);
  EXPECT_NE(std::string::npos, merged.out.find("record 526: Chebyshev degree 301")) << merged.out;
  EXPECT_EQ(old, umtest::ReadFile(work.File("merged.bin")));
  for (const std::string& name : umtest::ListFiles(work.Path()))
    EXPECT_EQ(std::string::npos, name.find(".tmp.")) << name << " was left";
}

// Six files, duplicates within one (many.bin's 50 copies), across files and
// of two kinds of star id: the merged file is the one the merge of files read
// whole wrote (umbracast 1.1.3, tests/data/events/merged_by_whole_file_reads.bin).
TEST_F(StreamedCommands, AMergeWritesWhatTheWholeFileMergeWrote) {
  const umtest::RunResult r =
      Run({"--merge", "merged.bin", "many.bin", "results.bin", "many_leda.bin", "three_v2.bin",
           "quickstart_warnings.bin", "three_reversed.bin"});
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("Merged 30 events from 6 files into merged.bin (1053 duplicates dropped)\n"))
      << r.out;
  EXPECT_TRUE(umtest::ReadFile(work.File("merged.bin")) ==
              umtest::ReadFile(umtest::TestData("data/events/merged_by_whole_file_reads.bin")));
}

// Of more events than the overview page shows (2,100 here), it draws and
// lists the 500 of the brightest stars and says so; the title's days are
// the whole file's.
TEST_F(StreamedCommands, TheOverviewOfALargeRunShowsTheBrightest) {
  umtest::WriteFile(work.File("more.bin"), Copies(100));
  ASSERT_EQ(0, Run({"--export", "html", "more.bin", "out.html"}).status);
  const std::string page = umtest::ReadFile(work.File("out.html"));
  EXPECT_NE(std::string::npos,
            page.find("500 of 2,100 events drawn and listed: those of the brightest stars"));
  EXPECT_NE(std::string::npos, page.find("The 1,600 others are left out of this page"));
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(500u, count("<g id=\"event-"));
  EXPECT_EQ(500u, count("<tr><td>"));
  // The CSV gives every one.
  ASSERT_EQ(0, Run({"--export", "csv", "more.bin", "out.csv"}).status);
  const std::string csv = umtest::ReadFile(work.File("out.csv"));
  EXPECT_EQ(2101, std::count(csv.begin(), csv.end(), '\n'));
}

}  // namespace
