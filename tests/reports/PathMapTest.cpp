// The coastlines file of the path maps.
#include <gtest/gtest.h>

#include <string>

#include "reports/PathMap.h"
#include "support/TestSupport.h"

namespace {

TEST(Coastlines, ReadsTheExcerpt) {
  Coastlines coast;
  std::string error;
  ASSERT_TRUE(coast.Read(umtest::TestData("data/maps/coastlines_north_atlantic.txt"), &error))
      << error;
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
    std::string error;
    EXPECT_FALSE(coast.Read(dir.File("c.txt"), &error)) << text;
    EXPECT_NE(std::string::npos, error.find("c.txt` line")) << error;
  }
}

}  // namespace
