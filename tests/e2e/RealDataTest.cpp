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

}  // namespace
