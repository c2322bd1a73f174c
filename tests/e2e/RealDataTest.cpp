// A calculation run on the full catalogs converted from Debian's kstars-data
// (tools/make-data.sh): every asteroid and every star is read, with the exact log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "support/TestSupport.h"

namespace {

TEST(RealData, CalculationRunReadsTheFullConvertedCatalogs) {
  const auto [astorb, tycho, jpl, present] = umtest::FindGeneratedCatalogs();
  if (!present) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  umtest::TempDir work;
  // One day, and only the asteroids below 1.5 AU, so that the calculation is short.
  umtest::WriteFile(work.File("umbracast.config"), "int StartYear 2023\ndouble MaxA 1.5\n");
  umtest::WriteFile(work.File("p.config"), "string AstOrbFilePath " + astorb +
                                               "\nstring StarCatalogFilePath " + tycho +
                                               "\nstring JPLEphemFilePath " + jpl + "\n");
  umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"p.config"});
  EXPECT_EQ(0, run.status);
  const std::string expected =
      "INFO: UMAstOrbReader: Start reading asteroid orbits file. 3806 records.\n"
      "***\n"
      "INFO: UMAstOrbReader: Asteroid orbits file has been read. 3806 records.\n"
      "INFO: UpdatesNumber = 0\n"
      "INFO: UMTychoReader: Start reading star catalog file. 125982 records.\n"
      "*\n"
      "INFO: UMTychoReader: Star catalog file has been read. 125982 records.\n";
  const size_t at = run.out.find("INFO: UMAstOrbReader:");
  ASSERT_NE(std::string::npos, at) << run.out;
  EXPECT_EQ(expected, run.out.substr(at, expected.size()));
  EXPECT_NE(std::string::npos, run.out.find("INFO: UMCalc: Calculation has been finished.\n"));
}

// A week of every converted asteroid on one thread and on two: the same log
// (but for the line naming the key) and the same events file, byte for byte.
TEST(RealData, TwoThreadsGiveTheLogAndEventsOfOne) {
  const auto [astorb, tycho, jpl, present] = umtest::FindGeneratedCatalogs();
  if (!present) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  umtest::TempDir work;
  umtest::WriteFile(work.File("umbracast.config"),
                    "string AstOrbFilePath " + astorb + "\nstring StarCatalogFilePath " + tycho +
                        "\nstring JPLEphemFilePath " + jpl +
                        "\ndouble ET_UT 69.2\nint StartYear 2023\nint StartMonth 12\n"
                        "int StartDay 10\nint EndYear 2023\nint EndMonth 12\nint EndDay 16\n"
                        "string OutputEventsFilePath week.bin\n");
  std::string logs[2], events[2];
  for (int threads : {1, 2}) {
    umtest::WriteFile(work.File("p.config"), "int Threads " + std::to_string(threads) + "\n");
    umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"p.config"});
    EXPECT_EQ(0, run.status);
    const size_t at = run.out.find("INFO: Umbracast:  Parameter Threads");
    ASSERT_NE(std::string::npos, at);
    logs[threads - 1] = run.out.erase(at, run.out.find('\n', at) - at + 1);
    events[threads - 1] = umtest::ReadFile(work.File("week.bin"));
  }
  EXPECT_NE(std::string::npos, logs[0].find("Start event")) << "the week has events";
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_EQ(events[0], events[1]);
}

// A shard without the catalog's one old orbit (134340 Pluto, epoch 2006, record
// 2936) tabulates Ceres, Pallas and Vesta over a shorter span than a run with
// it: their series lie on one grid all the same, so the shard's events are the
// other run's to the last bit (they once differed by 1e-13 AU).
TEST(RealData, AShardWithoutTheOldestEpochFindsTheSameEvents) {
  const auto [astorb, tycho, jpl, present] = umtest::FindGeneratedCatalogs();
  if (!present) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  // The quick start's sky, whose 400 events of the month show the difference.
  const std::string stars = umtest::GeneratedData("stars.cat");
  if (stars.empty()) GTEST_SKIP() << "data/stars.cat not generated (tools/make-data.sh)";
  umtest::TempDir work;
  umtest::WriteFile(work.File("umbracast.config"),
                    "string AstOrbFilePath " + astorb + "\nstring StarCatalogFilePath " + stars +
                        "\nstring JPLEphemFilePath " + jpl +
                        "\ndouble ET_UT 69.2\nint StartYear 2023\nint StartMonth 12\n"
                        "int StartDay 1\nint EndYear 2023\nint EndMonth 12\nint EndDay 31\n"
                        "int ScanStep 1440\n");
  std::string events[2];
  for (int last : {2936, 2935}) {
    umtest::WriteFile(work.File("p.config"), "int EndAsteroidNumber " + std::to_string(last) +
                                                 "\nstring OutputEventsFilePath events.bin\n");
    ASSERT_EQ(0, umtest::RunUmbracast(work.Path(), {"p.config"}).status);
    events[last - 2935] = umtest::ReadFile(work.File("events.bin"));
  }
  ASSERT_GT(events[0].size(), 1000u) << "the month has events";
  // Pluto has no event this month: the two files are the same bytes.
  EXPECT_EQ(events[0], events[1]);
}

// The observer's outputs of a real week: the star names of the converted table,
// and for every accepted event a KML file that GDAL reads with a central line
// (a shadow that grazes the Earth for seconds included: (533) Sara near Sydney)
// and a map.
TEST(RealData, ObserverFilesOfARealWeek) {
  const auto [astorb, tycho, jpl, present] = umtest::FindGeneratedCatalogs();
  const std::string coast = umtest::GeneratedData("coastlines.txt");
  if (!present || coast.empty() || umtest::GeneratedData("Tycho2.names").empty())
    GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  umtest::TempDir work;
  umtest::WriteFile(work.File("umbracast.config"),
                    "string AstOrbFilePath " + astorb + "\nstring StarCatalogFilePath " + tycho +
                        "\nstring JPLEphemFilePath " + jpl + "\nstring CoastlineFilePath " + coast +
                        "\ndouble ET_UT 69.2\nint StartYear 2023\nint StartMonth 12\n"
                        "int StartDay 10\nint EndYear 2023\nint EndMonth 12\nint EndDay 16\n");
  umtest::WriteFile(work.File("calc.config"), "string OutputEventsFilePath week.bin\n");
  const umtest::RunResult calc = umtest::RunUmbracast(work.Path(), {"calc.config"});
  ASSERT_EQ(0, calc.status);
  EXPECT_NE(std::string::npos, calc.out.find("Star: UNKNOWN 10 = HD 39801 alp Ori Betelgeuse Mv="));
  umtest::WriteFile(work.File("Sites.txt"),
                    "Murcia o@example.org 7 1 -1.1307 37.9922 200 3.4028235e38 0 -6 0 0 0 10 "
                    "Europe/Madrid\n"
                    "Sydney o@example.org 7 1 151.2093 -33.8688 500 3.4028235e38 0 -6 0 0 0 10\n");
  umtest::WriteFile(work.File("report.config"),
                    "int CalculationMode 0\nstring InputEventsFilePath week.bin\n"
                    "string SitesFilePath Sites.txt\nint ObserverReport 1\nint PathFiles 3\n");
  const umtest::RunResult report = umtest::RunUmbracast(work.Path(), {"report.config"});
  ASSERT_EQ(0, report.status) << report.out;
  EXPECT_NE(std::string::npos,
            umtest::ReadFile(work.File("Murcia.txt")).find("HD 39801 alp Ori Betelgeuse"));
  const bool gdal = std::system("command -v ogrinfo > /dev/null 2>&1") == 0;
  int kml = 0;
  for (const auto& name : umtest::ListFiles(work.Path())) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".kml") != 0) continue;
    ++kml;
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_TRUE(umtest::FileExists(work.File(stem + ".png"))) << stem;
    EXPECT_TRUE(umtest::FileExists(work.File(stem + ".svg"))) << stem;
    if (!gdal) continue;
    const std::string command = "ogrinfo -ro -al -geom=ISO_WKT '" + work.File(name) + "' 2>&1";
    std::string info;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) info.append(buffer, n);
    EXPECT_EQ(0, pclose(pipe)) << name;
    const size_t central = info.find("Name (String) = Central line\n");
    ASSERT_NE(std::string::npos, central) << name << " has no central line";
    const size_t geometry = info.find("MULTILINESTRING", central);
    ASSERT_NE(std::string::npos, geometry) << name;
    const std::string first = info.substr(geometry, info.find(')', geometry) - geometry);
    EXPECT_NE(std::string::npos, first.find(',')) << name << ": one point is no line";
  }
  // Leona and Vincentina at Murcia; Sara at Sydney.
  EXPECT_EQ(3, kml);
  EXPECT_TRUE(umtest::FileExists(work.File("Sydney_533_20231216_093402.kml")));
}

}  // namespace

namespace {

// A period run again with its own events file as input keeps each event once:
// a passage whose first sample lies a few seconds before its event's begin
// (the fine scan starts a sample early) was found again, five of the quick
// start's month twice.
TEST(RealData, AChainedRunOfTheSamePeriodKeepsEachEventOnce) {
  const auto [astorb, tycho, jpl, present] = umtest::FindGeneratedCatalogs();
  const std::string stars = umtest::GeneratedData("stars.cat");
  if (!present || stars.empty()) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  umtest::TempDir work;
  umtest::WriteFile(work.File("umbracast.config"),
                    "string AstOrbFilePath " + astorb + "\nstring StarCatalogFilePath " + stars +
                        "\nstring JPLEphemFilePath " + jpl +
                        "\nint StartYear 2023\nint StartMonth 12\nint StartDay 1\nint EndYear "
                        "2023\nint EndMonth 12\nint EndDay 31\n");
  umtest::WriteFile(work.File("first.config"), "string OutputEventsFilePath first.bin\n");
  ASSERT_EQ(0, umtest::RunUmbracast(work.Path(), {"first.config"}).status);
  umtest::WriteFile(
      work.File("again.config"),
      "string InputEventsFilePath first.bin\nstring OutputEventsFilePath again.bin\n");
  ASSERT_EQ(0, umtest::RunUmbracast(work.Path(), {"again.config"}).status);
  const umtest::RunResult first = umtest::RunUmbracast(work.Path(), {"--list", "first.bin"});
  const umtest::RunResult again = umtest::RunUmbracast(work.Path(), {"--list", "again.bin"});
  ASSERT_NE(std::string::npos, first.out.find("407 of 407 events")) << first.out;
  EXPECT_NE(std::string::npos, again.out.find("407 of 407 events")) << again.out;
}

}  // namespace

namespace {

// A passage under way at a run's first instant: (869) Mellena's shadow crosses
// the Earth from 2023-12-04T23:57:40Z to 00:01:50Z. A run from December 5 once
// began its event at 23:59:00 (the sample before the run), its track cut, and a
// search for a place the shadow crossed before midnight (160 E, 0.15 S, at
// 23:58:14) found none. Both now hold the whole event the month's run holds.
TEST(RealData, APassageUnderWayAtTheRunsStartIsWhole) {
  const auto [astorb, tycho, jpl, present] = umtest::FindGeneratedCatalogs();
  const std::string stars = umtest::GeneratedData("stars.cat");
  if (!present || stars.empty()) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  umtest::TempDir work;
  std::istringstream lines(umtest::ReadFile(astorb));
  std::string mellena;
  for (std::string line; std::getline(lines, line);)
    if (std::atoi(line.substr(0, 6).c_str()) == 869) mellena = line + "\n";
  ASSERT_FALSE(mellena.empty());
  umtest::WriteFile(work.File("astorb.dat"), mellena);
  umtest::WriteFile(work.File("umbracast.config"),
                    "string AstOrbFilePath astorb.dat\nstring StarCatalogFilePath " + stars +
                        "\nstring JPLEphemFilePath " + jpl +
                        "\nint StartYear 2023\nint StartMonth 12\nint EndYear 2023\n"
                        "int EndMonth 12\n");
  struct Run {
    const char* name;
    std::string keys;
  } runs[] = {{"month", "int StartDay 1\nint EndDay 31\n"},
              {"whole", "int StartDay 5\nint EndDay 5\n"},
              {"place",
               "int StartDay 5\nint EndDay 5\ndouble SearchLongitude 160\ndouble SearchLatitude "
               "-0.15\ndouble SearchKm 20\n"}};
  std::string listed[3];
  for (int k = 0; k < 3; ++k) {
    umtest::WriteFile(work.File("p.config"),
                      runs[k].keys + "string OutputEventsFilePath " + runs[k].name + ".bin\n");
    ASSERT_EQ(0, umtest::RunUmbracast(work.Path(), {"p.config"}).status) << runs[k].name;
    listed[k] =
        umtest::RunUmbracast(work.Path(), {"--list", std::string(runs[k].name) + ".bin"}).out;
  }
  // The month's event of December 4 to 5, and the two runs' from the 5th.
  const std::string event = "2023-12-04T23:59:45Z  (869) Mellena            J183211.11-191110.4";
  ASSERT_NE(std::string::npos, listed[0].find(event)) << listed[0];
  for (int k = 1; k < 3; ++k) {
    EXPECT_NE(std::string::npos, listed[k].find(event)) << runs[k].name << ": " << listed[k];
    // The track starts in the Philippine Sea as the month's does (122.7 E,
    // 11.5 N; measured 122.4 E 11.6 N from the run's own path), not at
    // 175.5 W where the cut one began.
    EXPECT_NE(std::string::npos, listed[k].find("track 122.")) << runs[k].name << ": " << listed[k];
  }
}

}  // namespace
