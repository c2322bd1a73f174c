// Calculations over damaged ephemerides, built here from the committed
// excerpts with bytes changed: each stops with a failing status and one error
// line naming the file and the record (not an error for every asteroid), and
// the events file written before stays as it was, byte for byte. (A record
// holding the run's days overwritten by the one before it, a coefficient of
// 1e300, an SPK segment claiming twice its records' span were once taken as
// good: exit 0 and no event.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

const char kCase[] = "e2e/cases/calculation_finds_real_events/";
const char kOldEvents[] = "data/events/three.bin";
const std::string kDe = umtest::TestData("data/ephem/de405_2022_2024.405");
// The DE excerpt's data records: 32 days from JD 2459760.5, 8144 bytes each
// after the two header records. The run (2023 December 20 to 31, JD 2460298.5
// to 2460310.5) reads data records 17 (to JD 2460304.5) and 18.
constexpr size_t kRecordBytes = 8144;
size_t DeRecord(int n) { return (n + 1) * kRecordBytes; }
constexpr size_t kJupiterDouble = 342;  // its series' first double (from 1)

std::string DoubleBytes(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

// An SPK segment as its summary and directory place it.
struct SpkSegment {
  int target = 0;
  long begin = 0, end = 0;  // words, from 1
  double init = 0, interval = 0, rsize = 0, n = 0;
};
double DoubleAt(const std::string& b, size_t offset) {
  double v;
  std::memcpy(&v, b.data() + offset, 8);
  return v;
}
SpkSegment FindSegment(const std::string& b, int target) {
  int32_t forward;
  std::memcpy(&forward, b.data() + 76, 4);
  const size_t base = static_cast<size_t>(forward - 1) * 1024;
  const auto count = static_cast<int>(DoubleAt(b, base + 16));
  for (int k = 0; k < count; ++k) {
    int32_t ints[6];
    std::memcpy(ints, b.data() + base + 24 + k * 40 + 16, sizeof ints);
    if (ints[0] != target) continue;
    SpkSegment s;
    s.target = target;
    s.begin = ints[4];
    s.end = ints[5];
    const size_t directory = static_cast<size_t>(s.end - 4) * 8;
    s.init = DoubleAt(b, directory);
    s.interval = DoubleAt(b, directory + 8);
    s.rsize = DoubleAt(b, directory + 16);
    s.n = DoubleAt(b, directory + 24);
    return s;
  }
  ADD_FAILURE() << "no segment of body " << target;
  return {};
}

std::vector<std::string> ErrorLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ERROR", 0) == 0 || line == "JPL_ERR") lines.push_back(line);
  return lines;
}

struct RunCase {
  const char* what;
  bool spk;                                  // from the SPK kernel written from the DE excerpt
  std::function<void(std::string*)> damage;  // the change to the ephemeris's bytes
  std::string project_lines;                 // keys added to the case's project
  int status;
  std::vector<std::string> errors;  // every ERROR (and JPL_ERR) line, in order
};

const std::string kRunFailed = "ERROR: Umbracast: Calculation error.";
const std::string kNotWritten =
    "ERROR: Umbracast:  Events file `results.bin` not written: the run failed.";
const std::string kRecord18Dates =
    "ERROR: UMCalc:  File `unxp2000.405`: data record 18 covers JD 2460272.500000 to "
    "2460304.500000 where the header puts JD 2460304.500000 to 2460336.500000";

TEST(DamagedEphemerisRuns, StopWithOneErrorNamingTheFileAndKeepTheOldEvents) {
  const bool python = std::system("command -v python3 > /dev/null 2>&1") == 0;
  const RunCase cases[] = {
      {"the run's record with the dates of the one before",
       false,
       [](std::string* b) { b->replace(DeRecord(18), 16, b->substr(DeRecord(17), 16)); },
       "",
       2,
       {kRecord18Dates, kRunFailed, kNotWritten}},
      {"the run's record overwritten whole by the one before",
       false,
       [](std::string* b) {
         b->replace(DeRecord(18), kRecordBytes, b->substr(DeRecord(17), kRecordBytes));
       },
       "",
       2,
       {kRecord18Dates, kRunFailed, kNotWritten}},
      // Three asteroids on three threads: the one error still, from the first
      // asteroid in the catalog's order that meets the record.
      {"the same on three threads",
       false,
       [](std::string* b) { b->replace(DeRecord(18), 16, b->substr(DeRecord(17), 16)); },
       "int Threads 3\n",
       2,
       {kRecord18Dates, kRunFailed, kNotWritten}},
      {"a coefficient of 1e300 in the run's record",
       false,
       [](std::string* b) {
         b->replace(DeRecord(18) + (kJupiterDouble - 1) * 8, 8, DoubleBytes(1e300));
       },
       "",
       2,
       {"ERROR: UMCalc:  File `unxp2000.405`: data record 18 (JD 2460304.5 to 2460336.5): double "
        "342 (Jupiter) is 1e+300, not a coefficient (finite, below 1e+11 in magnitude)",
        kRunFailed, kNotWritten}},
      {"one asteroid traced over the damaged record",
       false,
       [](std::string* b) { b->replace(DeRecord(18), 16, b->substr(DeRecord(17), 16)); },
       "int TraceAsteroid 47\n",
       2,
       {kRecord18Dates, kRunFailed, kNotWritten}},
      // The file ends inside the run's records from the start: its usable span
      // ends with its last whole record, before the period's end.
      {"a file cut inside the run's records",
       false,
       [](std::string* b) { b->resize(DeRecord(18) + 1000); },
       "",
       2,
       {"ERROR: the period (JD 2460298.5 to 2460310.5) lies outside the ephemeris file (JD "
        "2459760.5 to 2460304.5): `unxp2000.405` is cut short, its header reaches JD 2460528.5",
        "ERROR: UMCalc: Process asteroid.", kRunFailed, kNotWritten}},
      // Mercury's records (8 days) claim half its span: the open refuses it.
      {"an SPK segment whose directory claims half its summary's span",
       true,
       [](std::string* b) {
         const SpkSegment s = FindSegment(*b, 1);
         b->replace(static_cast<size_t>(s.end - 3) * 8, 8, DoubleBytes(s.interval / 2));
       },
       "",
       255,
       {"ERROR: UMCalc:  File `unxp2000.405`: segment 1 (body 1 from 0): its directory's 96 "
        "records of 345600 s from INIT 709819200 cover TDB s 709819200 to 742996800, not its "
        "summary's span 709819200 to 776174400"}},
      // The Earth's record of 2023 December 25 (from the Earth-Moon barycentre).
      {"an SPK coefficient of 1e300 in the run's record",
       true,
       [](std::string* b) {
         const SpkSegment s = FindSegment(*b, 399);
         const double et = (2460303.5 - 2451545.0) * 86400.0;
         const auto index = static_cast<long>(std::floor((et - s.init) / s.interval));
         const long word = s.begin - 1 + index * static_cast<long>(s.rsize) + 2;
         b->replace(static_cast<size_t>(word) * 8, 8, DoubleBytes(1e300));
       },
       "",
       2,
       {"ERROR: UMCalc:  File `unxp2000.405`: segment 12 (body 399 from 3), record 136: double 3 "
        "is 1e+300, not a coefficient (finite, below 1e+11 in magnitude)",
        kRunFailed, kNotWritten}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.spk && !python) {
      ADD_FAILURE() << "no python3 for tools/de_to_spk.py";
      continue;
    }
    umtest::TempDir work;
    const std::string project =
        umtest::ReadFile(umtest::TestData(std::string(kCase) + "input/project.config"));
    umtest::WriteFile(work.File("project.config"), project + c.project_lines);
    umtest::WriteFile(
        work.File("umbracast.config"),
        umtest::ReadFile(umtest::TestData(std::string(kCase) + "input/umbracast.config")));
    umtest::WriteFile(work.File("astorb.dat"),
                      umtest::ReadFile(umtest::TestData("data/catalogs/astorb_events.dat")));
    umtest::WriteFile(work.File("Tycho2.dat"),
                      umtest::ReadFile(umtest::TestData("data/catalogs/tycho2_events.dat")));
    const std::string old_events = umtest::ReadFile(umtest::TestData(kOldEvents));
    umtest::WriteFile(work.File("results.bin"), old_events);
    std::string ephemeris = umtest::ReadFile(kDe);
    if (c.spk) {
      const std::string command = "python3 '" + umtest::TestData("../tools/de_to_spk.py") + "' '" +
                                  kDe + "' '" + work.File("sound.bsp") + "' > /dev/null";
      ASSERT_EQ(0, std::system(command.c_str()));
      ephemeris = umtest::ReadFile(work.File("sound.bsp"));
    }
    c.damage(&ephemeris);
    umtest::WriteFile(work.File("unxp2000.405"), ephemeris);
    const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
    EXPECT_EQ(c.status, run.status) << run.out;
    EXPECT_EQ(c.errors, ErrorLines(run.out)) << run.out;
    EXPECT_TRUE(old_events == umtest::ReadFile(work.File("results.bin")))
        << "the events file written before was replaced";
  }
}

// A report run stops on a damaged record too, and writes no report from its
// numbers; over the sound file the same run writes the site's report.
TEST(DamagedEphemerisRuns, AReportRunWritesNoReportFromADamagedRecord) {
  for (const bool damaged : {true, false}) {
    SCOPED_TRACE(damaged ? "damaged" : "sound");
    umtest::TempDir work;
    umtest::WriteFile(
        work.File("umbracast.config"),
        umtest::ReadFile(umtest::TestData(std::string(kCase) + "input/umbracast.config")));
    umtest::WriteFile(work.File("project.config"),
                      "int CalculationMode 0\nint ObserverReport 1\nstring InputEventsFilePath "
                      "results.bin\nstring SitesFilePath Sites.txt\n");
    // On (38) Leda's track of 2023 December 20, in data record 17.
    umtest::WriteFile(work.File("Sites.txt"),
                      "OnTrack a@b 1 1 -47.915 16.769 100 3.4028235e38 0 0 0 0 0 0\n");
    umtest::WriteFile(
        work.File("results.bin"),
        umtest::ReadGolden(umtest::TestData(std::string(kCase) + "expected/results.bin")));
    std::string ephemeris = umtest::ReadFile(kDe);
    if (damaged) ephemeris.replace(DeRecord(17), 16, ephemeris.substr(DeRecord(16), 16));
    umtest::WriteFile(work.File("unxp2000.405"), ephemeris);
    const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
    const std::vector<std::string> reports = {"OnTrack.txt"};
    std::vector<std::string> written;
    for (const std::string& name : umtest::ListFiles(work.Path()))
      if (name.rfind("OnTrack.", 0) == 0) written.push_back(name);
    if (damaged) {
      EXPECT_EQ(2, run.status) << run.out;
      EXPECT_EQ((std::vector<std::string>{
                    "ERROR: UMCalc:  File `unxp2000.405`: data record 17 covers JD "
                    "2460240.500000 to 2460272.500000 where the header puts JD 2460272.500000 to "
                    "2460304.500000",
                    kRunFailed}),
                ErrorLines(run.out))
          << run.out;
      EXPECT_TRUE(written.empty()) << written.front();
    } else {
      EXPECT_EQ(0, run.status) << run.out;
      EXPECT_EQ(reports, written) << run.out;
    }
  }
}

// The commands that read an events file with the ephemeris stop on a damaged
// record too, with the line naming it, and write nothing from its numbers.
TEST(DamagedEphemerisRuns, TheEventsCommandsRefuseADamagedRecord) {
  umtest::TempDir work;
  umtest::WriteFile(
      work.File("results.bin"),
      umtest::ReadGolden(umtest::TestData(std::string(kCase) + "expected/results.bin")));
  std::string ephemeris = umtest::ReadFile(kDe);
  ephemeris.replace(DeRecord(17), 16, ephemeris.substr(DeRecord(16), 16));
  umtest::WriteFile(work.File("damaged.405"), ephemeris);
  umtest::WriteFile(work.File("sound.405"), umtest::ReadFile(kDe));
  // A feed of the three events, for the import.
  ASSERT_EQ(0, umtest::RunUmbracast(work.Path(), {"--export", "xml", "results.bin", "feed.xml",
                                                  "--ephemeris", "sound.405"})
                   .status);
  const std::string line =
      "ERROR: File `damaged.405`: data record 17 covers JD 2460240.500000 to 2460272.500000 where "
      "the header puts JD 2460272.500000 to 2460304.500000\n";
  const std::vector<std::vector<std::string>> commands = {
      {"--list", "results.bin", "--ephemeris", "damaged.405"},
      {"--export", "csv", "results.bin", "events.csv", "--ephemeris", "damaged.405"},
      {"--path-table", "results.bin", "38", "--ephemeris", "damaged.405"},
      {"--import", "xml", "feed.xml", "imported.bin", "--ephemeris", "damaged.405"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args.front());
    const umtest::RunResult run = umtest::RunUmbracast(work.Path(), args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(line, run.out);
  }
  EXPECT_FALSE(umtest::FileExists(work.File("events.csv")));
  EXPECT_FALSE(umtest::FileExists(work.File("imported.bin")));
}

// The sound kernel and file give the case's events: the damage above, not
// the kernel's making, stops those runs.
TEST(DamagedEphemerisRuns, TheSoundFilesGiveTheEvents) {
  if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  for (const bool spk : {false, true}) {
    SCOPED_TRACE(spk ? "SPK" : "DE");
    umtest::TempDir work;
    umtest::PrepareCase(umtest::TestData(kCase), work.Path());
    if (spk) {
      const std::string command = "python3 '" + umtest::TestData("../tools/de_to_spk.py") + "' '" +
                                  kDe + "' '" + work.File("unxp2000.405") + "' > /dev/null";
      ASSERT_EQ(0, std::system(command.c_str()));
    }
    const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
    EXPECT_EQ(0, run.status) << run.out;
    EXPECT_TRUE(ErrorLines(run.out).empty()) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Events file has been written. 3 records."))
        << run.out;
  }
}

}  // namespace
