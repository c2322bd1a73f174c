// The coastlines file of the path maps.
#include <gtest/gtest.h>

#include <string>

#include "reports/PathMap.h"
#include "support/TestSupport.h"

namespace {

TEST(Coastlines, ReadsTheExcerpt) {
  Coastlines coast;
  const Status read = coast.Read(umtest::TestData("data/maps/coastlines_north_atlantic.txt"));
  ASSERT_TRUE(read.ok()) << read.RunText();
  size_t coasts = 0, borders = 0, points = 0;
  for (const Coastlines::Line& line : coast.Lines()) {
    (line.border ? borders : coasts) += 1;
    points += line.lon.size();
    ASSERT_EQ(line.lon.size(), line.lat.size());
    for (size_t k = 0; k < line.lon.size(); ++k) {
      EXPECT_GE(line.lon[k], -70.0f);
      EXPECT_LE(line.lat[k], 65.0f);
    }
  }
  EXPECT_GT(coasts, 100u);
  EXPECT_GT(borders, 0u);  // Canada and the United States, Maine
  EXPECT_GT(points, 3000u);
}

TEST(Coastlines, BadLinesAreNamed) {
  const char* const cases[] = {
      "10 20\n",              // a point before any segment
      "> coast\n10\n",        // one number
      "> coast\n10 20 30\n",  // three
      "> coast\n10 north\n",
      "> coast\n10 95\n",  // past the pole
      "> coast\nnan 20\n",
  };
  umtest::TempDir dir;
  for (const char* text : cases) {
    umtest::WriteFile(dir.File("c.txt"), text);
    Coastlines coast;
    const Status read = coast.Read(dir.File("c.txt"));
    EXPECT_FALSE(read.ok()) << text;
    EXPECT_NE(std::string::npos, read.RunText().find("c.txt` line")) << read.RunText();
  }
}

}  // namespace

namespace {

// A heading or note wider than the map goes on below at a space, never cut:
// every word is kept in order and each line fits (a word wider than the map
// alone keeps a line of its own).
TEST(MapText, LongLinesWrapAtSpacesAndLoseNothing) {
  const std::string subtitle =
      "Path 50 km wide, 1 sigma 136 km across it; drop 13.8 mag, up to 4.8 s. Observers at "
      "the site inside the shadow: the star disappears at 01:15:04 UT and reappears at "
      "01:15:09 UT, 5 km north of the central line, probability 72.3%";
  const struct {
    std::string text;
    double width;
    size_t lines_at_least;
  } kCases[] = {{subtitle, kMapWidth - 16, 2},
                {"short", kMapWidth - 16, 1},
                {"", kMapWidth - 16, 1},
                {std::string(300, 'W') + " end", 200, 2}};
  for (const auto& c : kCases) {
    const std::vector<std::string> lines = WrapToWidth(c.text, c.width, 12);
    ASSERT_GE(lines.size(), c.lines_at_least) << c.text;
    std::string joined;
    for (const std::string& line : lines) {
      joined += (joined.empty() ? "" : " ") + line;
      if (line.find(' ') != std::string::npos) {
        EXPECT_LE(TextWidthPx(line, 12), c.width) << line;
      }
    }
    EXPECT_EQ(c.text, joined);
  }
}

}  // namespace
