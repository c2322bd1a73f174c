// A calculation run on the full catalogs converted from Debian's kstars-data
// (tools/make-data.sh): every asteroid and every star is read, with the exact log.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

TEST(RealData, CalculationRunReadsTheFullConvertedCatalogs) {
  const std::string astorb = umtest::GeneratedData("astorb.dat");
  const std::string tycho = umtest::GeneratedData("Tycho2.dat");
  const std::string jpl = umtest::GeneratedData("unxp2000.405");
  if (astorb.empty() || tycho.empty() || jpl.empty())
    GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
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
  const std::string astorb = umtest::GeneratedData("astorb.dat");
  const std::string tycho = umtest::GeneratedData("Tycho2.dat");
  const std::string jpl = umtest::GeneratedData("unxp2000.405");
  if (astorb.empty() || tycho.empty() || jpl.empty())
    GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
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

}  // namespace
