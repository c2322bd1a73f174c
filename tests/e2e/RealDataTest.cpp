// A calculation run on the full catalogs converted from Debian's kstars-data
// (tools/make-data.sh): every asteroid and every star is read, with the exact log.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

TEST(RealData, CalculationRunReadsTheFullConvertedCatalogs) {
  const std::string astorb = umtest::GeneratedData("astorb.dat");
  const std::string tycho = umtest::GeneratedData("Tycho2.dat");
  if (astorb.empty() || tycho.empty()) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  umtest::TempDir work;
  umtest::WriteFile(work.File("umbracast.config"), "int StartYear 2023\n");
  umtest::WriteFile(work.File("p.config"), "string AstOrbFilePath " + astorb +
                                               "\nstring StarCatalogFilePath " + tycho + "\n");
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
  EXPECT_EQ(expected, run.out.substr(at));
}

}  // namespace
