// The inputs in the forms users download today give the events of the forms
// the program has always read: an ephemeris in the layout of DE430 and later.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TestSupport.h"

namespace {

const char kCase[] = "e2e/cases/calculation_finds_real_events/";

void Copy(const std::string& from, const std::string& to) {
  umtest::WriteFile(to, umtest::ReadFile(umtest::TestData(from)));
}

// The golden calculation with its ephemeris re-laid as DE430 and later lay
// theirs (420 constants, 15 series, both byte orders): the same events file,
// byte for byte.
TEST(InputFormats, AnEphemerisInTheNewLayoutGivesTheSameEvents) {
  if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  for (const char* order : {"little", "big"}) {
    SCOPED_TRACE(order);
    umtest::TempDir work;
    Copy(std::string(kCase) + "input/project.config", work.File("project.config"));
    Copy(std::string(kCase) + "input/umbracast.config", work.File("umbracast.config"));
    Copy("data/catalogs/astorb_events.dat", work.File("astorb.dat"));
    Copy("data/catalogs/tycho2_events.dat", work.File("Tycho2.dat"));
    const std::string command = "python3 '" + umtest::TestData("../tools/relayout_de.py") + "' '" +
                                umtest::TestData("data/ephem/de405_2022_2024.405") + "' '" +
                                work.File("unxp2000.405") + "' --byte-order " + order +
                                " > /dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));
    const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
    ASSERT_EQ(0, run.status) << run.out;
    EXPECT_EQ(umtest::ReadFile(umtest::TestData(std::string(kCase) + "expected/results.bin")),
              umtest::ReadFile(work.File("results.bin")));
  }
}

// Constants a file does not hold are the program's, and the run's log says so.
TEST(InputFormats, ConstantsTheEphemerisLacksAreNamedInTheLog) {
  umtest::TempDir work;
  Copy(std::string(kCase) + "input/project.config", work.File("project.config"));
  Copy(std::string(kCase) + "input/umbracast.config", work.File("umbracast.config"));
  Copy("data/catalogs/astorb_events.dat", work.File("astorb.dat"));
  Copy("data/catalogs/tycho2_events.dat", work.File("Tycho2.dat"));
  std::string de = umtest::ReadFile(umtest::TestData("data/ephem/de405_2022_2024.405"));
  de.replace(de.find("CLIGHT"), 6, "CLIGHX");
  de.replace(de.find("MA0004"), 6, "MA000X");
  umtest::WriteFile(work.File("unxp2000.405"), de);
  const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
  ASSERT_EQ(0, run.status) << run.out;
  EXPECT_NE(std::string::npos,
            run.out.find("INFO: UMCalc:  The ephemeris holds no CLIGHT MA0004: the program's "
                         "values are used"))
      << run.out;
}

}  // namespace
