// The inputs in the forms users download today give the events of the forms
// the program has always read: an ephemeris in the layout of DE430 and later.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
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
    EXPECT_EQ(umtest::ReadGolden(umtest::TestData(std::string(kCase) + "expected/results.bin")),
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

// The golden calculation's three asteroids written in astorb.dat's layout and
// in MPCORB.DAT's (with its header and a blank line), each plain and gzipped:
// the same events file, byte for byte. The elements are given to MPCORB's
// precision, the diameters left to H, the observations 0 in both (so that the
// uncertainty is the same placeholder: U 0 is astorb's 0.10").
TEST(InputFormats, AstorbAndMpcorbPlainOrGzippedGiveTheSameEvents) {
  struct Orbit {
    int number;
    const char* name;
    double h, g, m, w, o, i, e, a;
  };
  const Orbit orbits[] = {
      {38, "Leda", 8.57, 0.15, 265.88404, 169.13552, 295.63902, 6.95283, 0.1520112, 2.7443832},
      {47, "Aglaja", 8.21, 0.16, 293.49391, 315.17236, 3.05343, 4.97566, 0.1300647, 2.8809241},
      {79, "Eurynome", 7.99, 0.25, 177.69415, 201.53954, 206.51867, 4.61357, 0.1905481, 2.4448456},
  };
  const std::string template_line =
      umtest::ReadFile(umtest::TestData("data/catalogs/astorb_events.dat")).substr(0, 268);
  std::string astorb, mpcorb =
                          "MINOR PLANET CENTER ORBIT DATABASE (MPCORB)\n\n"
                          "Des'n     H     G   Epoch     M        Peri.      Node       Incl.    "
                          "   e            n           a        Reference #Obs #Opp    Arc    rms "
                          " Perts   Computer\n\n" +
                          std::string(160, '-') + "\n";
  for (const Orbit& o : orbits) {
    std::string line = template_line;
    auto put = [&line](size_t offset, size_t width, const std::string& text, bool left = false) {
      const std::string t = left ? text + std::string(width - text.size(), ' ')
                                 : std::string(width - text.size(), ' ') + text;
      line.replace(offset, width, t);
    };
    char text[64];
    put(0, 6, std::to_string(o.number));
    put(7, 18, o.name, true);
    std::snprintf(text, sizeof text, "%.2f", o.h), put(42, 5, text);
    std::snprintf(text, sizeof text, "%.2f", o.g), put(48, 5, text);
    put(59, 5, "");  // no diameter: from H
    const double angles[4] = {o.m, o.w, o.o, o.i};
    const size_t offsets[4] = {115, 126, 137, 147};
    for (int k = 0; k < 4; ++k)
      std::snprintf(text, sizeof text, "%.6f", angles[k]), put(offsets[k], 10, text);
    std::snprintf(text, sizeof text, "%.8f", o.e), put(158, 10, text);
    std::snprintf(text, sizeof text, "%.8f", o.a), put(169, 12, text);
    astorb += line + "\n";
    char mpc[260];
    const std::string readable = "(" + std::to_string(o.number) + ") " + o.name;
    std::snprintf(mpc, sizeof mpc,
                  "%05d   %5.2f %5.2f K2289 %9.5f  %9.5f  %9.5f  %9.5f  %9.7f %11.8f %11.7f  0 "
                  "MPO000000     0   1 1801-2022 0.65 M-v 30h MPCLINUX   0000 %-28s20220809",
                  o.number, o.h, o.g, o.m, o.w, o.o, o.i, o.e, 0.2, o.a, readable.c_str());
    mpcorb += std::string(mpc) + (o.number == 47 ? "\n\n" : "\n");
  }
  std::string files[4];
  int k = 0;
  for (const std::string* content : {&astorb, &mpcorb}) {
    for (bool gzip : {false, true}) {
      SCOPED_TRACE((content == &astorb ? "astorb" : "mpcorb") + std::string(gzip ? ".gz" : ""));
      umtest::TempDir work;
      Copy(std::string(kCase) + "input/project.config", work.File("project.config"));
      Copy(std::string(kCase) + "input/umbracast.config", work.File("umbracast.config"));
      Copy("data/catalogs/tycho2_events.dat", work.File("Tycho2.dat"));
      Copy("data/ephem/de405_2022_2024.405", work.File("unxp2000.405"));
      if (gzip) {
        gzFile f = gzopen(work.File("astorb.dat").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        gzwrite(f, content->data(), static_cast<unsigned>(content->size()));
        gzclose(f);
      } else {
        umtest::WriteFile(work.File("astorb.dat"), *content);
      }
      const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
      ASSERT_EQ(0, run.status) << run.out;
      files[k++] = umtest::ReadFile(work.File("results.bin"));
    }
  }
  const umtest::RunResult listed = [&] {
    umtest::TempDir work;
    umtest::WriteFile(work.File("r.bin"), files[0]);
    return umtest::RunUmbracast(work.Path(), {"--list", "r.bin"});
  }();
  EXPECT_NE(std::string::npos, listed.out.find("3 of 3 events")) << listed.out;
  for (int j = 1; j < 4; ++j) EXPECT_EQ(files[0], files[j]) << "file " << j;
}

// The golden calculation with its ephemeris written as an SPK kernel by
// tools/de_to_spk.py: the log says what the kernel lacks, and the events are
// the DE file's as --list prints them (to the second and 0.1 degree; the
// kernel's run takes DE440's masses and the IAU 2000B nutations).
TEST(InputFormats, AnSpkKernelGivesTheEventsOfItsDeFile) {
  if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  umtest::TempDir work;
  Copy(std::string(kCase) + "input/project.config", work.File("project.config"));
  Copy(std::string(kCase) + "input/umbracast.config", work.File("umbracast.config"));
  Copy("data/catalogs/astorb_events.dat", work.File("astorb.dat"));
  Copy("data/catalogs/tycho2_events.dat", work.File("Tycho2.dat"));
  Copy("data/ephem/de405_2022_2024.405", work.File("de.405"));
  Copy(std::string(kCase) + "expected/results.bin", work.File("expected.bin"));
  const std::string command = "python3 '" + umtest::TestData("../tools/de_to_spk.py") + "' '" +
                              work.File("de.405") + "' '" + work.File("unxp2000.405") +
                              "' > /dev/null";
  ASSERT_EQ(0, std::system(command.c_str()));
  const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
  ASSERT_EQ(0, run.status) << run.out;
  EXPECT_NE(std::string::npos,
            run.out.find("INFO: UMCalc:  The ephemeris is an SPK kernel: it carries no "
                         "constants, DE440's are used"))
      << run.out;
  const umtest::RunResult from_spk =
      umtest::RunUmbracast(work.Path(), {"--list", "results.bin", "--ephemeris", "unxp2000.405"});
  const umtest::RunResult from_de =
      umtest::RunUmbracast(work.Path(), {"--list", "expected.bin", "--ephemeris", "de.405"});
  ASSERT_EQ(0, from_spk.status) << from_spk.out;
  EXPECT_NE(std::string::npos, from_de.out.find("3 of 3 events")) << from_de.out;
  EXPECT_EQ(from_de.out, from_spk.out);
}

}  // namespace
