// The star names table beside the star catalog.
#include <gtest/gtest.h>

#include <string>

#include "starcat/StarNames.h"
#include "support/TestSupport.h"

namespace {

TEST(StarNames, TableBesideTheCatalog) {
  const struct {
    const char* catalog;
    const char* names;
  } cases[] = {
      {"Tycho2.dat", "Tycho2.names"},
      {"../../data/Tycho2.dat", "../../data/Tycho2.names"},
      {"stars", "stars.names"},
      {"data.d/stars", "data.d/stars.names"},  // a dot of the folder is no extension
      {".hidden", ".hidden.names"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.names, StarNames::PathBeside(c.catalog)) << c.catalog;
}

TEST(StarNames, DesignationsFromTheConvertersTable) {
  // The converted fixture: the twenty brightest stars and those of the fixture events.
  StarNames names;
  const Status read = names.Read(umtest::TestData("data/catalogs/tycho2_events.names"));
  ASSERT_TRUE(read.ok()) << read.RunText();
  EXPECT_EQ(21u, names.Count());
  EXPECT_EQ("HD 39801 alp Ori Betelgeuse", names.Designation(LegacyStarId(0, 10)));
  EXPECT_EQ("alp1Cen Rigel Kentaurus",
            names.Designation(LegacyStarId(0, 4)));                  // no HD number matched
  EXPECT_EQ("HD 84195", names.Designation(LegacyStarId(0, 34096)));  // no name
  EXPECT_EQ("", names.Designation(LegacyStarId(0, 72711)));          // not in the table
  EXPECT_EQ("", names.Designation(LegacyStarId(1, 10)));             // another catalogue
}

// A component of a double bears its system's names.
TEST(StarNames, AComponentBearsItsSystemsNames) {
  umtest::TempDir work;
  umtest::WriteFile(work.File("stars.names"),
                    "# catalogue\tnumber\tHD\tBayer\tname\tSAO\tHR\nHIP\t7558\t1234\t\t\t0\t0\n");
  StarNames names;
  ASSERT_TRUE(names.Read(work.File("stars.names")).ok());
  EXPECT_EQ("HD 1234", names.Designation(HipStarId(7558)));
  EXPECT_EQ("HD 1234", names.Designation(WithStarComponent(HipStarId(7558), 2)));
  EXPECT_EQ("", names.Designation(WithStarComponent(HipStarId(7559), 2)));
}

TEST(StarNames, BadLinesAreNamed) {
  const struct {
    const char* line;
  } cases[] = {
      {"0\t10\t39801\talp Ori"},            // four fields
      {"0\t10\t39801\talp Ori\tBetel\tx"},  // six
      {"0 10 39801 alp Ori Betelgeuse"},    // blanks, not tabs
      {"256\t10\t0\t\t"},                   // catalogue id past a byte
      {"0\tten\t0\t\t"},
      {"0\t10\t-5\t\t"},  // negative HD number
  };
  umtest::TempDir dir;
  for (const auto& c : cases) {
    umtest::WriteFile(dir.File("s.names"),
                      std::string("# header\n0\t1\t0\tx\ty\n") + c.line + "\n");
    StarNames names;
    const Status read = names.Read(dir.File("s.names"));
    EXPECT_FALSE(read.ok()) << c.line;
    EXPECT_EQ(3u, read.line) << c.line;
    EXPECT_NE(std::string::npos, read.RunText().find("s.names` line 3: ")) << read.RunText();
  }
  StarNames names;
  const Status missing = names.Read(dir.File("missing.names"));
  EXPECT_EQ(StatusCode::kCannotOpen, missing.code);
  EXPECT_EQ("File `" + dir.File("missing.names") + "`: No such file or directory",
            missing.RunText());
}

}  // namespace
