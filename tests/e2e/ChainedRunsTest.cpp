// Runs chained through the events file: a calculation over the next period reads
// the events of the previous one and writes a file that holds both; a calculation
// split by asteroid range into shards joined by chaining finds the same events as
// one run over the whole range; a report run reads the joined file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

// The records of an events file, each as its bytes.
std::multiset<std::string> Records(const std::string& file) {
  std::multiset<std::string> records;
  auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  size_t at = 8 + static_cast<size_t>(i32(4));
  const int version = i32(at);
  const int count = i32(at + 4);
  at += 8;
  for (int r = 0; r < count && at < file.size(); ++r) {
    const size_t start = at;
    at += 8 + static_cast<size_t>(i32(at + 4)) + 72;
    int16_t degree;
    std::memcpy(&degree, file.data() + at + 7, 2);
    at += 9 + 3 * 8 * static_cast<size_t>(degree + 1) + 24 + 4 + 72;
    if (version >= 2) {
      // uint16 E and the E bytes that follow
      uint16_t extension;
      std::memcpy(&extension, file.data() + at, 2);
      at += 2 + extension;
    }
    records.insert(file.substr(start, at - start));
  }
  EXPECT_EQ(file.size(), at);
  return records;
}

class ChainedRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [fixture, name] : std::vector<std::pair<std::string, std::string>>{
             {"data/catalogs/astorb_events.dat", "astorb.dat"},
             {"data/catalogs/tycho2_events.dat", "Tycho2.dat"},
             {"data/ephem/de405_2022_2024.405", "unxp2000.405"}}) {
      umtest::WriteFile(work.File(name), umtest::ReadFile(umtest::TestData(fixture)));
    }
    umtest::WriteFile(work.File("umbracast.config"),
                      "double ET_UT 69.2\nint StartYear 2023\nint StartMonth 12\nint EndYear "
                      "2023\nint EndMonth 12\n");
  }
  // 300 asteroids of other numbers (the same three orbits a hundred times):
  // enough work for 300 threads.
  void WriteThreeHundredAsteroids() {
    const std::string astorb = umtest::ReadFile(work.File("astorb.dat"));
    std::string many;
    int number = 1000;
    for (int copy = 0; copy < 100; ++copy) {
      for (size_t at = 0; at < astorb.size();) {
        const size_t end = astorb.find('\n', at) + 1;
        const std::string digits = std::to_string(number++);
        many += std::string(6 - digits.size(), ' ') + digits + astorb.substr(at + 6, end - at - 6);
        at = end;
      }
    }
    umtest::WriteFile(work.File("astorb.dat"), many);
  }
  // Runs a project file; returns the standard output.
  std::string Run(const std::string& project) {
    umtest::WriteFile(work.File("p.config"), project);
    umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"p.config"});
    EXPECT_EQ(0, run.status) << run.out;
    return run.out;
  }
  umtest::TempDir work;
};

TEST_F(ChainedRuns, NextPeriodAndShardsGiveTheEventsOfOneWholeRun) {
  // 38 Leda (December 20), 47 Aglaja (27) and 79 Eurynome (31).
  Run("int StartDay 20\nint EndDay 31\nstring OutputEventsFilePath whole.bin\n");
  const auto whole = Records(umtest::ReadFile(work.File("whole.bin")));
  ASSERT_EQ(3u, whole.size());

  // Two periods: the second run reads the first run's events and keeps them.
  Run("int StartDay 20\nint EndDay 25\nstring OutputEventsFilePath first.bin\n");
  EXPECT_EQ(1u, Records(umtest::ReadFile(work.File("first.bin"))).size());
  Run("int StartDay 26\nint EndDay 31\nstring InputEventsFilePath first.bin\n"
      "string OutputEventsFilePath chained.bin\n");
  EXPECT_EQ(whole, Records(umtest::ReadFile(work.File("chained.bin"))));

  // Two shards by asteroid record: 1, then 2 to the end, joined by chaining.
  Run("int StartDay 20\nint EndDay 31\nint EndAsteroidNumber 1\nstring OutputEventsFilePath "
      "shard1.bin\n");
  Run("int StartDay 20\nint EndDay 31\nint StartAsteroidNumber 2\nstring InputEventsFilePath "
      "shard1.bin\n"
      "string OutputEventsFilePath joined.bin\n");
  EXPECT_EQ(whole, Records(umtest::ReadFile(work.File("joined.bin"))));

  // A report run over the whole period reads the joined file: all three events.
  umtest::WriteFile(work.File("Sites.txt"),
                    "Everywhere e@example.org 1 1 0 0 20000 3.4028235e38 0 90 0 0 0 -90\n");
  const std::string out =
      Run("int CalculationMode 0\nint StartDay 20\nint EndDay 31\n"
          "string InputEventsFilePath chained.bin\nstring SitesFilePath Sites.txt\n");
  EXPECT_NE(std::string::npos, out.find("Events file has been read. 3 records.\n")) << out;
  EXPECT_NE(std::string::npos,
            umtest::ReadFile(work.File("Everywhere.txt")).find("Events number: 3\r\n"));
  // A report run over one day takes only that day's event.
  const std::string day =
      Run("int CalculationMode 0\nint StartDay 27\nint EndDay 27\n"
          "string InputEventsFilePath chained.bin\nstring SitesFilePath Sites.txt\n");
  EXPECT_NE(std::string::npos, day.find("Events file has been read. 1 records.\n")) << day;
}

// The calculation on 1, 2 and 7 threads: the same log (but for the line that
// names the key) and the same events file, byte for byte, also when the
// catalog gives an asteroid twice (the second finds no event again) and when an
// asteroid's orbit fails (the run stops at the same line).
TEST_F(ChainedRuns, ThreadsGiveTheLogAndEventsOfOneThread) {
  auto without_key = [](std::string out) {
    const size_t at = out.find("INFO: Umbracast:  Parameter Threads");
    if (at != std::string::npos) out.erase(at, out.find('\n', at) - at + 1);
    return out;
  };
  const std::string astorb = umtest::ReadFile(work.File("astorb.dat"));
  std::string one_events_of_two;
  for (const std::string& catalog : {astorb, astorb + astorb}) {
    umtest::WriteFile(work.File("astorb.dat"), catalog);
    std::string one_log, one_events;
    for (int threads : {1, 2, 7}) {
      const std::string out =
          without_key(Run("int StartDay 20\nint EndDay 31\nint Threads " + std::to_string(threads) +
                          "\nstring OutputEventsFilePath t.bin\n"));
      const std::string events = umtest::ReadFile(work.File("t.bin"));
      if (threads == 1) {
        one_log = out;
        one_events = events;
        one_events_of_two = events;
        EXPECT_EQ(3u, Records(events).size());
        continue;
      }
      EXPECT_EQ(one_log, out) << threads << " threads";
      EXPECT_EQ(one_events, events) << threads << " threads";
    }
  }
  // The second asteroid's epoch outside the ephemeris: that asteroid is
  // skipped with a warning, every other one is computed and the events are
  // written; the status (3) and the log's last warning say the run is
  // incomplete. (One such orbit once stopped a catalog-scale run with nothing
  // written.)
  std::string broken = astorb + astorb;
  const size_t second = broken.find('\n') + 1;
  broken.replace(second + 106, 8, "19000101");
  umtest::WriteFile(work.File("astorb.dat"), broken);
  std::string stopped;
  for (int threads : {1, 2, 7}) {
    umtest::WriteFile(work.File("p.config"), "int StartDay 20\nint EndDay 31\nint Threads " +
                                                 std::to_string(threads) +
                                                 "\nstring OutputEventsFilePath s.bin\n");
    const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"p.config"});
    EXPECT_EQ(3, run.status);
    if (threads == 1) {
      stopped = without_key(run.out);
      EXPECT_NE(std::string::npos, stopped.find("skipped from that day on, the run is incomplete"))
          << stopped;
      EXPECT_NE(std::string::npos, stopped.find("79 Eurynome")) << "the asteroids after it";
      EXPECT_NE(std::string::npos,
                stopped.find("WARNING: UMCalc:  The run is incomplete: 1 asteroid was computed "
                             "in part (see the warnings above): (47) Aglaja."))
          << stopped;
      // The same catalog's later copy of the asteroid still finds its event.
      EXPECT_EQ(Records(one_events_of_two), Records(umtest::ReadFile(work.File("s.bin"))));
    } else {
      EXPECT_EQ(stopped, without_key(run.out)) << threads << " threads";
    }
  }
}

TEST_F(ChainedRuns, TwoRunsWritingOneFileLeaveOneOfThemWhole) {
  // Each run alone: one event (record 1 only) and three events (every record).
  const std::string one = "int StartDay 20\nint EndDay 31\nint EndAsteroidNumber 1\n";
  const std::string all = "int StartDay 20\nint EndDay 31\n";
  umtest::WriteFile(work.File("one.config"), one + "string OutputEventsFilePath one.bin\n");
  umtest::WriteFile(work.File("all.config"), all + "string OutputEventsFilePath all.bin\n");
  ASSERT_EQ(0, umtest::RunUmbracast(work.Path(), {"one.config"}).status);
  ASSERT_EQ(0, umtest::RunUmbracast(work.Path(), {"all.config"}).status);
  const std::string one_bytes = umtest::ReadFile(work.File("one.bin"));
  const std::string all_bytes = umtest::ReadFile(work.File("all.bin"));
  ASSERT_NE(one_bytes, all_bytes);

  umtest::WriteFile(work.File("one_shared.config"),
                    one + "string OutputEventsFilePath shared.bin\n");
  umtest::WriteFile(work.File("all_shared.config"),
                    all + "string OutputEventsFilePath shared.bin\n");
  for (int round = 0; round < 3; ++round) {
    auto a = std::async(std::launch::async,
                        [&] { return umtest::RunUmbracast(work.Path(), {"one_shared.config"}); });
    auto b = std::async(std::launch::async,
                        [&] { return umtest::RunUmbracast(work.Path(), {"all_shared.config"}); });
    EXPECT_EQ(0, a.get().status);
    EXPECT_EQ(0, b.get().status);
    const std::string shared = umtest::ReadFile(work.File("shared.bin"));
    EXPECT_TRUE(shared == one_bytes || shared == all_bytes)
        << "round " << round << ": " << shared.size() << " bytes";
  }
  for (const std::string& name : umtest::ListFiles(work.Path())) {
    EXPECT_EQ(std::string::npos, name.find(".tmp")) << name << " left behind";
  }
}

// tools/shard.sh splits the project into two shards by record, runs them with GNU
// parallel and merges their files: the events of one whole run. The merge keeps
// an event given twice once, and a missing input fails it without writing.
TEST_F(ChainedRuns, ShardsRunInParallelAndMergeIntoTheWholeRun) {
  if (std::system("command -v parallel > /dev/null 2>&1") != 0) GTEST_SKIP() << "no GNU parallel";
  // The catalog's last line without its line end: still a record, for the
  // program and for the script (whose count once missed it).
  std::string astorb = umtest::ReadFile(work.File("astorb.dat"));
  astorb.pop_back();
  umtest::WriteFile(work.File("astorb.dat"), astorb);
  Run("int StartDay 20\nint EndDay 31\nstring OutputEventsFilePath whole.bin\n");
  const auto whole = Records(umtest::ReadFile(work.File("whole.bin")));
  ASSERT_EQ(3u, whole.size());

  // A project with CR LF line ends, as the program reads them (the script once
  // took "20\r" for a number).
  umtest::WriteFile(
      work.File("sharded.config"),
      "int StartDay 20\r\nint EndDay 31\r\nstring OutputEventsFilePath merged.bin\r\n");
  const std::string script = std::string(UMBRACAST_TEST_DATA) + "/../tools/shard.sh";
  const std::string command = "cd '" + work.Path() + "' && UMBRACAST='" + UMBRACAST_BINARY + "' '" +
                              script + "' sharded.config 2 -j 2 > shard.out 2>&1";
  ASSERT_EQ(0, std::system(command.c_str())) << umtest::ReadFile(work.File("shard.out"));
  EXPECT_NE(std::string::npos,
            umtest::ReadFile(work.File("shard.out")).find("2 shards of records 1 to 3"));
  EXPECT_EQ(whole, Records(umtest::ReadFile(work.File("merged.bin"))));
  EXPECT_EQ(2u, Records(umtest::ReadFile(work.File("shard-1.bin"))).size());  // records 1 and 2
  EXPECT_EQ(1u, Records(umtest::ReadFile(work.File("shard-2.bin"))).size());  // record 3

  // The same file twice, and the whole run with a shard: each event once.
  umtest::RunResult again = umtest::RunUmbracast(
      work.Path(), {"--merge", "again.bin", "merged.bin", "shard-1.bin", "whole.bin"});
  EXPECT_EQ(0, again.status) << again.out;
  EXPECT_NE(std::string::npos,
            again.out.find("Merged 3 events from 3 files into again.bin (5 duplicates dropped)"))
      << again.out;
  EXPECT_EQ(whole, Records(umtest::ReadFile(work.File("again.bin"))));
  // A missing input: status 2, and the output keeps what it held.
  umtest::RunResult missing =
      umtest::RunUmbracast(work.Path(), {"--merge", "again.bin", "none.bin"});
  EXPECT_EQ(2, missing.status);
  EXPECT_NE(std::string::npos, missing.out.find("File `none.bin`: No such file or directory"))
      << missing.out;
  EXPECT_EQ(whole, Records(umtest::ReadFile(work.File("again.bin"))));
  EXPECT_EQ(1, umtest::RunUmbracast(work.Path(), {"--merge", "only.bin"}).status);
}

// A thousand threads asked, each with a stack of 1 GB in 2.5 GB of address
// space: the system refuses all but two; the calculation goes on with those it
// got (it once aborted, status 134) and finds the events of one thread.
TEST_F(ChainedRuns, ThreadsTheSystemRefusesLeaveTheRunWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  WriteThreeHundredAsteroids();
  Run("int StartDay 20\nint EndDay 22\nint Threads 1\nstring OutputEventsFilePath one.bin\n");
  umtest::WriteFile(work.File("p.config"),
                    "int StartDay 20\nint EndDay 22\nint Threads 1000\n"
                    "string OutputEventsFilePath many.bin\n");
  const umtest::RunResult run =
      umtest::RunUmbracast(work.Path(), {"p.config"}, 0, 2560L << 20, 1024L << 20);
  ASSERT_EQ(0, run.status) << run.out << run.err;
  EXPECT_NE(std::string::npos, run.out.find(" of 300 could be started")) << run.out;
  RecordProperty("warning", run.out.substr(run.out.find("Threads: "), 80));
  EXPECT_EQ(umtest::ReadFile(work.File("one.bin")), umtest::ReadFile(work.File("many.bin")));
}

// A thousand threads asked in a small address space, with the stacks the
// system gives: it refuses most, and those it starts may find no memory for
// their search (they aborted the run, std::bad_alloc and status 134, in 8 of 8
// runs at 600 MB and 400 MB and some at 1.5 GB): those are held back, the
// calculation goes on with the others and finds the events of one thread.
TEST_F(ChainedRuns, ThreadsWithoutMemoryAreHeldBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  WriteThreeHundredAsteroids();
  Run("int StartDay 20\nint EndDay 31\nint Threads 1\nstring OutputEventsFilePath one.bin\n");
  const std::string one = umtest::ReadFile(work.File("one.bin"));
  ASSERT_EQ(300u, Records(one).size());  // each copy of Leda, Aglaja and Eurynome finds its own
  umtest::WriteFile(work.File("p.config"),
                    "int StartDay 20\nint EndDay 31\nint Threads 1000\n"
                    "string OutputEventsFilePath many.bin\n");
  for (const long limit : {1500000000L, 600000000L, 400000000L}) {
    std::remove(work.File("many.bin").c_str());
    const umtest::RunResult run =
        umtest::RunUmbracast(work.Path(), {"p.config"}, 0, limit, 8L << 20);
    ASSERT_EQ(0, run.status) << limit << "\n" << run.out << run.err;
    EXPECT_NE(std::string::npos, run.out.find(" of 300 could be started")) << run.out;
    EXPECT_EQ(one, umtest::ReadFile(work.File("many.bin"))) << limit;
  }
}

// A directory where the star names table would be: said, and the run goes on
// without names (it was passed over without a word).
TEST_F(ChainedRuns, AStarNamesDirectoryIsWarnedAbout) {
  ASSERT_EQ(0, ::mkdir(work.File("Tycho2.names").c_str(), 0755));
  const std::string out = Run("int StartDay 20\nint EndDay 20\n");
  EXPECT_NE(std::string::npos,
            out.find("WARNING: Umbracast:  Star names `Tycho2.names` is not a regular file"))
      << out;
}

// A pipe as the star catalog: refused at once (opening it waited for a writer,
// reading it gave 125,982 warnings, no star and status 0).
TEST_F(ChainedRuns, APipeAsTheStarCatalogIsRefused) {
  std::remove(work.File("Tycho2.dat").c_str());
  ASSERT_EQ(0, ::mkfifo(work.File("Tycho2.dat").c_str(), 0644));
  umtest::WriteFile(work.File("p.config"), "int StartDay 20\nint EndDay 20\n");
  const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"p.config"});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.out.find("File `Tycho2.dat`: Not a regular file")) << run.out;
}

// Every input the programs open by path, as a FIFO (named `fifo`), refused at
// once by name: none waits for a writer (the ephemeris of --list, --path-table,
// --export and a run, and the updates file, once did, for ever). Each run is
// stopped after 20 s (`timeout`, status 124) so that a wait fails the case.
TEST_F(ChainedRuns, EveryInputThatIsAPipeIsRefusedAtOnce) {
  umtest::WriteFile(work.File("three.bin"),
                    umtest::ReadFile(umtest::TestData("data/events/three.bin")));
  umtest::WriteFile(work.File("stars.cat"),
                    umtest::ReadFile(umtest::TestData("data/catalogs/stars_indexed.cat")));
  umtest::WriteFile(work.File("Sites.txt"),
                    "Kharkiv observer@example.org 7 511 36.2304 49.9935 100 12.5 0.5 -6 0.2 1 1 "
                    "10\n");
  ASSERT_EQ(0, ::mkfifo(work.File("fifo").c_str(), 0644));
  auto report = [](const std::string& events, const std::string& sites) {
    return "int CalculationMode 0\nint StartDay 10\nint EndDay 10\nstring InputEventsFilePath " +
           events + "\nstring SitesFilePath " + sites + "\n";
  };
  const std::string calculation = "int StartDay 20\nint EndDay 20\n";
  const std::string fifo = "File `fifo`: Not a regular file";
  const struct {
    std::vector<std::string> args;  // after the program; "p.config" runs `config`
    std::string config;
    int status;
    std::string line;  // the line it prints
  } cases[] = {
      {{"--list", "three.bin", "--ephemeris", "fifo"}, "", 2, "ERROR: " + fifo},
      {{"--path-table", "three.bin", "2522", "--ephemeris", "fifo"}, "", 2, "ERROR: " + fifo},
      {{"--export", "csv", "three.bin", "o.csv", "--ephemeris", "fifo"}, "", 2, "ERROR: " + fifo},
      {{"--list", "fifo"}, "", 2, "ERROR: UMModuleEventDataReader:  " + fifo},
      {{"--merge", "o.bin", "fifo"}, "", 2, "ERROR: UMModuleEventDataReader:  " + fifo},
      {{"--list", "three.bin", "--names", "fifo"}, "", 2, "ERROR: " + fifo},
      {{"--export", "html", "three.bin", "o.html", "--coastlines", "fifo"},
       "",
       2,
       "ERROR: " + fifo},
      // The feed's own wording (its reader is another's work).
      {{"--import", "xml", "fifo", "o.bin"}, "", 2, "ERROR: fifo: not a regular file"},
      {{"fifo"}, "", 2, "ERROR: ZEDModuleConfigReader:  " + fifo},
      {{"p.config"},
       calculation + "string JPLEphemFilePath fifo\n",
       255,
       "ERROR: UMCalc:  " + fifo},
      {{"p.config"},
       calculation + "string AstOrbFilePath fifo\n",
       2,
       "ERROR: UMAstOrbReader:  " + fifo},
      {{"p.config"},
       calculation + "string UpdatesFilePath fifo\n",
       2,
       "ERROR: UMModuleUpdatesDataReader:  " + fifo},
      {{"p.config"},
       report("three.bin", "Sites.txt") + "string JPLEphemFilePath fifo\n",
       255,
       "ERROR: UMCalc:  " + fifo},
      {{"p.config"}, report("fifo", "Sites.txt"), 2, "ERROR: UMModuleEventDataReader:  " + fifo},
      {{"p.config"}, report("three.bin", "fifo"), 2, "ERROR: UMModuleSitesDataReader:  " + fifo},
      {{"p.config"},
       report("three.bin", "Sites.txt") + "int PathFiles 2\nstring CoastlineFilePath fifo\n",
       2,
       " " + fifo},  // below "ERROR: UMModuleEventPosWriter: Can't create position file."
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "") + " " + c.config);
    umtest::WriteFile(work.File("p.config"), c.config);
    std::vector<std::string> args = {"20", UMBRACAST_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const umtest::RunResult run =
        umtest::RunProgram("/usr/bin/timeout", "timeout", work.Path(), args, 0, 0, 0);
    EXPECT_EQ(c.status, run.status) << run.out << run.err;
    EXPECT_NE(std::string::npos, ("\n" + run.out).find("\n" + c.line + "\n")) << run.out;
  }
  // umbracast-stars: the names table beside the catalog.
  ASSERT_EQ(0, ::mkfifo(work.File("stars.names").c_str(), 0644));
  const umtest::RunResult find = umtest::RunProgram(
      "/usr/bin/timeout", "timeout", work.Path(),
      {"20", UMBRACAST_STARS_BINARY, "find", "stars.cat", "88.79", "7.41", "60"}, 0, 0, 0);
  EXPECT_EQ(1, find.status) << find.out << find.err;
  EXPECT_EQ("umbracast-stars: File `stars.names`: Not a regular file\n", find.err) << find.out;
}

}  // namespace

namespace {

// tools/shard.sh never writes over the project it splits (re-splitting a slow
// shard-2.config once emptied it), and a new split clears the files of an
// earlier, larger one, so that the Slurm merge of shard-*.bin takes this
// split's only.
TEST_F(ChainedRuns, ShardFilesNeverReplaceTheProjectNorMixSplits) {
  const std::string script = std::string(UMBRACAST_TEST_DATA) + "/../tools/shard.sh";
  auto shard = [&](const std::string& args) {
    const std::string command =
        "cd '" + work.Path() + "' && '" + script + "' --prepare " + args + " > shard.out 2>&1";
    return std::system(command.c_str());
  };
  umtest::WriteFile(work.File("month.config"), "int StartDay 20\nint EndDay 31\n");
  ASSERT_EQ(0, shard("month.config 3")) << umtest::ReadFile(work.File("shard.out"));
  ASSERT_TRUE(umtest::FileExists(work.File("shard-3.config")));
  umtest::WriteFile(work.File("shard-3.bin"), "events of the 3-way split");
  const std::string shard2 = umtest::ReadFile(work.File("shard-2.config"));
  EXPECT_NE(0, shard("shard-2.config 3"));
  EXPECT_NE(std::string::npos, umtest::ReadFile(work.File("shard.out"))
                                   .find("shard: shard-2.config is a shard of an earlier split, "
                                         "whose files this split replaces"))
      << umtest::ReadFile(work.File("shard.out"));
  EXPECT_EQ(shard2, umtest::ReadFile(work.File("shard-2.config")));
  EXPECT_TRUE(umtest::FileExists(work.File("shard-3.bin")));  // the first split kept whole
  ASSERT_EQ(0, shard("month.config 2")) << umtest::ReadFile(work.File("shard.out"));
  EXPECT_TRUE(umtest::FileExists(work.File("shard-2.config")));
  EXPECT_FALSE(umtest::FileExists(work.File("shard-3.config")));
  EXPECT_FALSE(umtest::FileExists(work.File("shard-3.bin")));
  EXPECT_TRUE(umtest::FileExists(work.File("month.config")));
}

}  // namespace
