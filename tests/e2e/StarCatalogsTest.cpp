// umbracast-stars end to end: conversions written whole or not at all, the
// lookups it prints, and umbracast calculating with what it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

const char kCase[] = "e2e/cases/calculation_finds_real_events/";

void Copy(const std::string& from, const std::string& to) {
  umtest::WriteFile(to, umtest::ReadGolden(umtest::TestData(from)));
}

// The 27-byte catalog converted and read back gives the events of the catalog
// itself: the same stars, times, distances and magnitudes (the motions pass
// through mas/yr of mu_alpha*, so the files differ in the last bits).
TEST(StarCatalogs, AConvertedTycho2DatGivesTheSameEvents) {
  umtest::TempDir work;
  Copy(std::string(kCase) + "input/project.config", work.File("project.config"));
  Copy(std::string(kCase) + "input/umbracast.config", work.File("umbracast.config"));
  Copy("data/catalogs/astorb_events.dat", work.File("astorb.dat"));
  Copy("data/ephem/de405_2022_2024.405", work.File("unxp2000.405"));
  Copy("data/catalogs/tycho2_events.dat", work.File("source.dat"));
  const umtest::RunResult converted = umtest::RunUmbracastStars(
      work.Path(), {"convert", "--format", "tycho2dat", "--output", "Tycho2.dat", "source.dat"});
  ASSERT_EQ(0, converted.status) << converted.err;
  const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
  ASSERT_EQ(0, run.status) << run.out << run.err;
  Copy(std::string(kCase) + "expected/results.bin", work.File("expected.bin"));
  const umtest::RunResult expected = umtest::RunUmbracast(work.Path(), {"--list", "expected.bin"});
  const umtest::RunResult actual = umtest::RunUmbracast(work.Path(), {"--list", "results.bin"});
  ASSERT_EQ(0, actual.status) << actual.err;
  EXPECT_EQ("3 of 3 events\n",
            expected.out.substr(expected.out.rfind('\n', expected.out.size() - 2) + 1));
  EXPECT_EQ(expected.out, actual.out);
}

class StellariumSky : public ::testing::Test {
 protected:
  void SetUp() override {
    const umtest::RunResult r = umtest::ConvertStellariumExcerpt(work.Path());
    ASSERT_EQ(0, r.status) << r.err;
    convert_out = r.out;
  }
  // (319) Leona's days around its passage in front of Betelgeuse, into results.bin.
  umtest::RunResult CalculateLeona() { return umtest::CalculateLeonaOnBetelgeuse(work.Path()); }
  umtest::TempDir work;
  std::string convert_out;
};

// Catalogs written before this version (records only; or 84-byte records and
// 44-byte entries, one error for both coordinates) are still read and searched:
// the Leona event from the committed version-2 catalog is the event of a fresh
// conversion, to the printed digit (the Stellarium errors are circles either way).
TEST_F(StellariumSky, CatalogsOfEarlierVersionsGiveTheSameEvents) {
  ASSERT_EQ(0, CalculateLeona().status);
  const umtest::RunResult fresh = umtest::RunUmbracast(work.Path(), {"--list", "results.bin"});
  ASSERT_EQ(0, fresh.status) << fresh.err;
  Copy("data/catalogs/stars_indexed.cat", work.File("stars.cat"));
  ASSERT_EQ(0, CalculateLeona().status);
  const umtest::RunResult old = umtest::RunUmbracast(work.Path(), {"--list", "results.bin"});
  ASSERT_EQ(0, old.status) << old.err;
  EXPECT_EQ(fresh.out, old.out);
}

// The finder chart of an event of an events file, and of a place, from the
// command line; what it cannot draw is refused with the reason.
TEST_F(StellariumSky, ChartsOfAnEventAndOfAPlace) {
  ASSERT_EQ(0, CalculateLeona().status);
  umtest::RunResult r = umtest::RunUmbracastStars(
      work.Path(), {"chart", "stars.cat", "--event", "results.bin", "319", "--output", "leona"});
  ASSERT_EQ(0, r.status) << r.err;
  // The excerpt's only star in the field is Betelgeuse itself: too few to
  // tell how deep the catalog goes.
  EXPECT_EQ(
      "Wrote leona.svg and leona.png: the finding field shows stars to V 0.4, the narrow "
      "field to V 0.4; the catalog is too sparse here to tell its completeness (1 star "
      "around)\n",
      r.out);
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8),
            umtest::ReadFile(work.File("leona.png")).substr(0, 8));
  const std::string svg = umtest::ReadFile(work.File("leona.svg"));
  EXPECT_NE(std::string::npos, svg.find("</svg>"));
  r = umtest::RunUmbracastStars(work.Path(), {"chart", "stars.cat", "--event", "results.bin", "319",
                                              "2023-12-12", "--mirror"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0, r.out.rfind("Wrote chart.svg and chart.png: ", 0)) << r.out;
  r = umtest::RunUmbracastStars(work.Path(), {"chart", "stars.cat", "88.792939", "7.407064",
                                              "--epoch", "2023.95", "--output", "place"});
  EXPECT_EQ(0, r.status) << r.err;
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } kRefused[] = {
      {{"chart", "stars.cat", "--event", "results.bin", "319", "2023-12-13"},
       1,
       "umbracast-stars: results.bin holds 0 events of (319) on that day\n"},
      {{"chart", "stars.cat", "--event", "results.bin", "1"},
       1,
       "umbracast-stars: results.bin holds 0 events of (1)\n"},
      {{"chart", "stars.cat", "--event", "results.bin", "319", "12-12-2023"},
       2,
       "umbracast-stars: --event's day is a date YYYY-MM-DD, not '12-12-2023'\n"},
      {{"chart", "stars.cat", "400", "7"},
       2,
       "umbracast-stars: chart needs FILE RA_DEG (0 to 360) DEC_DEG (-90 to 90), or FILE "
       "--event\n"},
      {{"chart", "astorb.dat", "88.79", "7.4"},
       1,
       "umbracast-stars: astorb.dat: neither a catalog umbracast-stars wrote nor 27-byte "
       "records\n"},
  };
  for (const auto& c : kRefused) {
    r = umtest::RunUmbracastStars(work.Path(), c.args);
    EXPECT_EQ(c.status, r.status) << c.err;
    EXPECT_EQ(c.err, r.err.substr(0, r.err.find('\n') + 1));
  }
}

// A chart that cannot be written says which file and why, fails, and leaves
// neither picture (the SVG and the PNG go in together or not at all).
TEST_F(StellariumSky, AChartThatCannotBeWrittenNamesTheFile) {
  umtest::MakeDir(work.File("twin.png"));  // the PNG's name taken by a folder
  umtest::WriteFile(work.File("twin.svg"), "the old chart");
  // Permissions do not stop root: sysfs does.
  const bool root = geteuid() == 0;
  umtest::MakeDir(work.File("ro"));
  chmod(work.File("ro").c_str(), 0555);
  const std::string read_only = root ? "/sys/leona" : "ro/leona";
  const struct {
    std::string output;
    std::string err;
  } kCases[] = {
      {"missing/leona", "cannot write missing/leona.svg: No such file or directory"},
      {"stars.cat/leona", "cannot write stars.cat/leona.svg: Not a directory"},
      {read_only, "cannot write " + read_only + ".svg: Permission denied"},
      {"twin", "cannot write twin.png: Is a directory"},
  };
  for (const auto& c : kCases) {
    const umtest::RunResult r = umtest::RunUmbracastStars(
        work.Path(), {"chart", "stars.cat", "88.792939", "7.407064", "--output", c.output});
    EXPECT_EQ(1, r.status) << c.output;
    EXPECT_EQ("umbracast-stars: " + c.err + "\n", r.err) << c.output;
    EXPECT_EQ("", r.out) << c.output;
  }
  EXPECT_EQ("the old chart", umtest::ReadFile(work.File("twin.svg")));
  EXPECT_FALSE(umtest::FileExists(work.File("ro/leona.svg")));
  for (const std::string& name : umtest::ListFiles(work.Path()))
    EXPECT_EQ(std::string::npos, name.find(".tmp.")) << name;
  chmod(work.File("ro").c_str(), 0755);
}

TEST_F(StellariumSky, ConvertFindAndInfoPrintExactly) {
  EXPECT_EQ(
      "stellarium: 7 records read, 7 stars written to stars.cat (V -1.45 to 9.00)\n"
      "  4 HIP stars' decoded proper motions checked against hip_pm.dat: median difference "
      "72.828 mas/yr, 25.0% within 1 mas/yr, 99th percentile 94.2 mas/yr; hip_pm.dat's taken\n"
      "  3 Tycho-2 stars without catalogue numbers (level 3): named by their J2000 place, its "
      "38 mas step taken as their position error\n"
      "  names: stars.names\n",
      convert_out);
  umtest::RunResult r =
      umtest::RunUmbracastStars(work.Path(), {"find", "stars.cat", "88.792939", "7.407064", "5"});
  EXPECT_EQ(0, r.status);
  const std::string header =
      "# id\tra_deg\tdec_deg\tv\tsigma_ra_mas\tsigma_dec_mas\tsep_arcsec\tflags\tnames\n";
  EXPECT_EQ(header +
                "HIP 27989\t88.792938999\t7.407062991\t0.45\t7.3\t7.3\t0.00\t-\tHD 39801 "
                "SAO 113271 alp Ori Betelgeuse\n",
            r.out);
  // At the end of 2023 Betelgeuse has moved 0.7" and its place is known to 27 mas.
  r = umtest::RunUmbracastStars(
      work.Path(), {"find", "stars.cat", "88.792939", "7.407064", "5", "--epoch", "2023.95"});
  EXPECT_EQ(header +
                "HIP 27989\t88.793123758\t7.407138167\t0.45\t27.2\t27.2\t0.71\t-\tHD "
                "39801 SAO 113271 alp Ori Betelgeuse\n",
            r.out);
  // By a name of the table beside the catalog, whole words in any case.
  for (const char* name : {"betelgeuse", "alp Ori", "HD 39801"}) {
    r = umtest::RunUmbracastStars(work.Path(), {"find", "stars.cat", "--name", name});
    EXPECT_EQ(0, r.status) << name;
    EXPECT_EQ(header +
                  "HIP 27989\t88.792938999\t7.407062991\t0.45\t7.3\t7.3\t-\t-\tHD 39801 "
                  "SAO 113271 alp Ori Betelgeuse\n",
              r.out)
        << name;
  }
  r = umtest::RunUmbracastStars(work.Path(), {"find", "stars.cat", "--name", "HD 3980"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("umbracast-stars: no star named 'HD 3980' in stars.names\n", r.err);
  r = umtest::RunUmbracastStars(work.Path(), {"info", "stars.cat"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(
      "file: stars.cat\nversion: 3\nstars: 7\nepoch: J2000.00\n"
      "index: 18 declination bands of 10.000 degrees, 412 cells\nV: -1.45 to 9.00\n"
      "ids: HIP 4; J2000 3;\ndouble or close companion: 1\nformat: stellarium\n"
      "source: stellarium default\n",
      r.out);
}

// (319) Leona in front of Betelgeuse on 2023 December 12, found in the
// converted sky and named as observers name the star.
TEST_F(StellariumSky, ACalculationFindsBetelgeuseByItsHipparcosNumber) {
  const umtest::RunResult run = CalculateLeona();
  ASSERT_EQ(0, run.status) << run.out << run.err;
  EXPECT_NE(std::string::npos,
            run.out.find("Star: HIP 27989 = HD 39801 SAO 113271 alp Ori Betelgeuse Mv= 0.45"))
      << run.out;
  // The indexed catalog is searched where it is mapped: no tree is built.
  EXPECT_EQ(std::string::npos, run.out.find("kdtree")) << run.out;
  const umtest::RunResult list = umtest::RunUmbracast(work.Path(), {"--list", "results.bin"});
  ASSERT_EQ(0, list.status) << list.err;
  EXPECT_NE(std::string::npos, list.out.find("2023-12-12T01:16:5")) << list.out;
  EXPECT_NE(std::string::npos, list.out.find("(319) Leona              HIP 27989      V  0.45"))
      << list.out;
  // The same stars in a catalog of the first version (no index after the
  // records; read into memory and searched by the tree) give the same events.
  std::string v1_bytes = umtest::ReadFile(work.File("stars.cat"));
  v1_bytes[16] = 1;
  umtest::WriteFile(work.File("v1.cat"), v1_bytes.substr(0, 128 + 7 * 88));
  std::string v1 = umtest::ReadFile(work.File("project.config"));
  v1.replace(v1.find("stars.cat"), 9, "v1.cat");
  v1.replace(v1.find("results.bin"), 11, "v1.bin");
  umtest::WriteFile(work.File("v1.config"), v1);
  const umtest::RunResult v1_run = umtest::RunUmbracast(work.Path(), {"v1.config"});
  ASSERT_EQ(0, v1_run.status) << v1_run.out << v1_run.err;
  EXPECT_EQ(list.out, umtest::RunUmbracast(work.Path(), {"--list", "v1.bin"}).out);
  // A chained run finds the event it already holds by the star's full id and
  // keeps it once.
  std::string chained = umtest::ReadFile(work.File("project.config"));
  chained.replace(chained.find("results.bin"), 11, "chained.bin");
  umtest::WriteFile(work.File("chained.config"),
                    chained + "string InputEventsFilePath results.bin\n");
  const umtest::RunResult again = umtest::RunUmbracast(work.Path(), {"chained.config"});
  ASSERT_EQ(0, again.status) << again.out << again.err;
  EXPECT_NE(std::string::npos,
            umtest::RunUmbracast(work.Path(), {"--list", "chained.bin"}).out.find("1 of 1 events"));
  // The full id survives a merge, which keeps the event once, and a chained
  // file of the 27-byte catalog's events merges beside it.
  Copy(std::string(kCase) + "expected/results.bin", work.File("legacy.bin"));
  const umtest::RunResult merge = umtest::RunUmbracast(
      work.Path(), {"--merge", "merged.bin", "results.bin", "results.bin", "legacy.bin"});
  ASSERT_EQ(0, merge.status) << merge.out << merge.err;
  const umtest::RunResult merged = umtest::RunUmbracast(work.Path(), {"--list", "merged.bin"});
  EXPECT_NE(std::string::npos, merged.out.find("HIP 27989")) << merged.out;
  EXPECT_NE(std::string::npos, merged.out.find("4 of 4 events")) << merged.out;
}

// A damaged input fails the conversion and leaves the output as it was; an
// output that is an input is refused; a bad command is a usage error.
TEST_F(StellariumSky, FailuresLeaveTheOutputAlone) {
  const std::string before = umtest::ReadFile(work.File("stars.cat"));
  umtest::WriteFile(work.File("gaia.csv"),
                    "source_id,ra,dec,phot_g_mean_mag\n1,10,20,12\n2,x,20,12\n");
  umtest::RunResult r = umtest::RunUmbracastStars(
      work.Path(), {"convert", "--format", "gaia-csv", "--output", "stars.cat", "gaia.csv"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "umbracast-stars: gaia.csv: line 3: column ra: 'x' is not a number\n"
      "umbracast-stars: stars.cat not written\n",
      r.err);
  EXPECT_EQ(before, umtest::ReadFile(work.File("stars.cat")));
  EXPECT_EQ(std::vector<std::string>({"gaia.csv", "stars.cat", "stars.names"}),
            umtest::ListFiles(work.Path()));
  r = umtest::RunUmbracastStars(
      work.Path(), {"convert", "--format", "tycho2dat", "--output", "stars.cat", "stars.cat"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("umbracast-stars: stars.cat: the output is an input; nothing written\n", r.err);
  EXPECT_EQ(before, umtest::ReadFile(work.File("stars.cat")));
  r = umtest::RunUmbracastStars(work.Path(),
                                {"convert", "--format", "fits", "--output", "x.cat", "in"});
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("umbracast-stars: unknown format 'fits'")) << r.err;
  umtest::WriteFile(work.File("short.cat"), before.substr(0, 300));
  r = umtest::RunUmbracastStars(work.Path(), {"info", "short.cat"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
            r.err.find("short.cat: header: 7 stars, but the file holds 300 bytes"))
      << r.err;
}

// umbracast refuses a damaged converted catalog with the file and the fault
// named, and leaves the events file of an earlier run as it was.
TEST_F(StellariumSky, ACalculationRefusesATruncatedCatalog) {
  Copy("data/catalogs/astorb_leona.dat", work.File("astorb.dat"));
  Copy("data/ephem/de405_2022_2024.405", work.File("unxp2000.405"));
  const std::string whole = umtest::ReadFile(work.File("stars.cat"));
  umtest::WriteFile(work.File("short.cat"), whole.substr(0, whole.size() - 10));
  umtest::WriteFile(work.File("umbracast.config"), "# the settings are the project's\n");
  umtest::WriteFile(work.File("project.config"),
                    "string AstOrbFilePath astorb.dat\nstring StarCatalogFilePath short.cat\n"
                    "string JPLEphemFilePath unxp2000.405\nstring OutputEventsFilePath "
                    "results.bin\nint StartYear 2023\nint StartMonth 12\nint StartDay 11\n"
                    "int EndYear 2023\nint EndMonth 12\nint EndDay 13\n");
  umtest::WriteFile(work.File("results.bin"), "the events of an earlier run");
  const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos,
            run.out.find("ERROR: UMTychoReader:  File `short.cat`: index: 18 bands and 412 cells, "
                         "but the file holds 4510 bytes (truncated or damaged)"))
      << run.out;
  EXPECT_EQ("the events of an earlier run", umtest::ReadFile(work.File("results.bin")));
}

}  // namespace

namespace {

// What a conversion writes is never what it reads, nor one of its own outputs,
// and a catalog with its names table is written both or neither.
TEST_F(StellariumSky, ConvertNeverWritesOverItsInputsOrItself) {
  const std::string source = umtest::TestData("data/catalogs/stellarium/stars/default");
  umtest::MakeDir(work.File("stars"));
  for (const std::string& name : umtest::ListFiles(source))
    umtest::WriteFile(work.File("stars/" + name), umtest::ReadFile(source + "/" + name));
  const std::string catalog = umtest::ReadFile(work.File("stars.cat"));
  const std::string names = umtest::ReadFile(work.File("stars.names"));
  const std::string pm = umtest::ReadFile(work.File("stars/hip_pm.dat"));
  umtest::MakeDir(work.File("x.names"));
  const struct {
    std::string output, expected;
  } cases[] = {
      {"stars.names",
       "umbracast-stars: stars.names: the names table would be written over the catalog "
       "(stars.names); nothing written\n"},
      {"stars/hip_pm.dat",
       "umbracast-stars: stars/hip_pm.dat: the conversion reads it as stars/hip_pm.dat; "
       "nothing written\n"},
      {"x.cat", "umbracast-stars: x.names: Is a directory\numbracast-stars: x.cat not written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const umtest::RunResult r = umtest::RunUmbracastStars(
        work.Path(), {"convert", "--format", "stellarium", "--output", c.output, "stars"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.expected, r.err);
  }
  EXPECT_EQ(catalog, umtest::ReadFile(work.File("stars.cat")));
  EXPECT_EQ(names, umtest::ReadFile(work.File("stars.names")));
  EXPECT_EQ(pm, umtest::ReadFile(work.File("stars/hip_pm.dat")));
  EXPECT_FALSE(umtest::FileExists(work.File("x.cat")));
  for (const auto& name : umtest::ListFiles(work.Path()))
    EXPECT_EQ(std::string::npos, name.find(".tmp")) << name;
}

// A write that fails (here a file-size limit: EFBIG, as a full disk gives
// ENOSPC) is blamed on the output, not on the input being read, and leaves no
// scratch file.
TEST_F(StellariumSky, AFailedWriteNamesTheOutput) {
  std::string rows = "source_id,ra,dec,phot_g_mean_mag\n";
  for (int k = 1; k <= 30000; ++k) rows += std::to_string(k) + ",10,20,12\n";
  umtest::WriteFile(work.File("g.csv"), rows);
  const umtest::RunResult r = umtest::RunProgram(
      UMBRACAST_STARS_BINARY, "umbracast-stars", work.Path(),
      {"convert", "--format", "gaia-csv", "--output", "big.cat", "g.csv"}, 1 << 20, 0, 0);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(0u, r.err.find("umbracast-stars: big.cat")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("File too large")) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("g.csv")) << r.err;
  for (const auto& name : umtest::ListFiles(work.Path()))
    EXPECT_EQ(std::string::npos, name.find("big.cat")) << name;
}

// find: a right ascension past 360 and a radius past the whole sky are errors.
TEST_F(StellariumSky, FindRefusesImpossibleArguments) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"448.79", "7.4", "5"},
                                               {"88.79", "7.4", "700000"},
                                               {"-1", "7.4", "5"}}) {
    std::vector<std::string> call = {"find", "stars.cat"};
    call.insert(call.end(), args.begin(), args.end());
    const umtest::RunResult r = umtest::RunUmbracastStars(work.Path(), call);
    EXPECT_EQ(2, r.status) << args[0] << " " << args[2];
    EXPECT_NE(std::string::npos, r.err.find("RA_DEG from 0 to 360")) << r.err;
  }
  // A number is decimal: strtod's hexadecimal (0x58 is 88), hex floats and
  // "inf" once passed as places and radii.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"0x58", "7.4", "5"},
                                               {"88.79", "0x1p+2", "5"},
                                               {"88.79", "7.4", "inf"}}) {
    std::vector<std::string> call = {"find", "stars.cat"};
    call.insert(call.end(), args.begin(), args.end());
    const umtest::RunResult r = umtest::RunUmbracastStars(work.Path(), call);
    EXPECT_EQ(2, r.status) << args[0] << " " << args[1] << " " << args[2];
    EXPECT_EQ(0u, r.err.find("umbracast-stars: find needs FILE RA_DEG DEC_DEG RADIUS_ARCSEC"))
        << r.err;
  }
}

}  // namespace
