// `--list --near` as an observer reads it: the time at the place, which side of
// the central line the place lies on, and only what can be seen with --night.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

void Copy(const std::string& from, const std::string& to) {
  umtest::WriteFile(to, umtest::ReadGolden(umtest::TestData(from)));
}

class ListNear : public ::testing::Test {
 protected:
  void SetUp() override {
    Copy("e2e/cases/calculation_finds_real_events/expected/results.bin", work.File("results.bin"));
    Copy("data/ephem/de405_2022_2024.405", work.File("unxp2000.405"));
  }
  std::vector<std::string> Lines(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--list", "results.bin"};
    all.insert(all.end(), args.begin(), args.end());
    const umtest::RunResult r = umtest::RunUmbracast(work.Path(), all);
    EXPECT_EQ(0, r.status) << r.out << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The central line's point of the event of `asteroid` at its middle
  // minute, from the SQLite export.
  void MiddlePoint(int asteroid, double* lon, double* lat) {
    const umtest::RunResult r =
        umtest::RunUmbracast(work.Path(), {"--export", "sqlite", "results.bin", "e.sqlite"});
    ASSERT_EQ(0, r.status) << r.out;
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(work.File("e.sqlite").c_str(), &db));
    sqlite3_stmt* q = nullptr;
    const std::string sql =
        "SELECT c.lon, c.lat FROM central_line c JOIN events e ON c.event_id = e.id WHERE "
        "e.asteroid_number = " +
        std::to_string(asteroid) + " ORDER BY c.t_utc";
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr));
    std::vector<std::pair<double, double>> points;
    while (sqlite3_step(q) == SQLITE_ROW)
      points.emplace_back(sqlite3_column_double(q, 0), sqlite3_column_double(q, 1));
    sqlite3_finalize(q);
    sqlite3_close(db);
    ASSERT_FALSE(points.empty());
    *lon = points[points.size() / 2].first;
    *lat = points[points.size() / 2].second;
  }
  umtest::TempDir work;
};

// Places 60 km either side of a track's middle point, moved north and south of
// a line that runs east-west ((79) Eurynome, 6 E -9 to 166 E 22) and east and
// west of one that runs north-south ((38) Leda, 55 E 72 to 8 W -42): the list
// says the side the place was moved to, with the distance's sign (+ north or
// east) and about the distance across the track.
TEST_F(ListNear, SaysWhichSideOfTheLineThePlaceLiesOn) {
  struct Case {
    int asteroid;
    double north_km, east_km;  // the place's offset from the line's point
    const char* side;
    char sign;
  };
  const Case cases[] = {
      {79, 60, 0, "north", '+'},
      {79, -60, 0, "south", '-'},
      {38, 0, 60, "east", '+'},
      {38, 0, -60, "west", '-'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asteroid) + " " + c.side);
    double lon = 0, lat = 0;
    MiddlePoint(c.asteroid, &lon, &lat);
    if (HasFailure()) return;
    const double place_lat = lat + c.north_km / 111.2;
    const double place_lon = lon + c.east_km / (111.2 * std::cos(lat * M_PI / 180.0));
    char lon_text[32], lat_text[32];
    std::snprintf(lon_text, sizeof lon_text, "%.4f", place_lon);
    std::snprintf(lat_text, sizeof lat_text, "%.4f", place_lat);
    const std::vector<std::string> lines = Lines({"--near", lon_text, lat_text, "100"});
    std::string line;
    for (const std::string& l : lines)
      if (l.find("(" + std::to_string(c.asteroid) + ")") != std::string::npos) line = l;
    ASSERT_FALSE(line.empty()) << lines.back();
    int km = 0, signed_km = 0;
    char side[16] = "";
    const size_t at = line.find('[');
    ASSERT_NE(std::string::npos, at) << line;
    ASSERT_EQ(3, std::sscanf(line.c_str() + at, "[%d km %15s of the central line (%d km)", &km,
                             side, &signed_km))
        << line;
    EXPECT_STREQ(c.side, side) << line;
    EXPECT_EQ(c.sign == '+' ? km : -km, signed_km) << line;
    // Across a slanting track the offset's part across it is less than 60 km.
    EXPECT_GT(km, 25) << line;
    EXPECT_LE(km, 61) << line;
  }
}

// The line leads with the time the shadow's axis passes nearest the place,
// not the geocentric closest approach; --night keeps the events with the Sun
// below -12 deg and the star above 10 deg there, and its limits are settable.
TEST_F(ListNear, NightKeepsWhatCanBeSeenFromThePlace) {
  const std::vector<std::string> all = Lines({"--near", "-40", "55", "20000"});
  ASSERT_EQ("3 of 3 events", all.back());
  auto altitudes = [](const std::string& line, int* sun, int* star) {
    const size_t at = line.find("; Sun ");
    return at != std::string::npos &&
           std::sscanf(line.c_str() + at, "; Sun %d deg, star %d deg", sun, star) == 2;
  };
  auto kept = [&](const std::vector<std::string>& lines, double sun_below, double star_above) {
    size_t n = 0;
    for (size_t k = 0; k + 1 < all.size(); ++k) {
      int sun, star;
      EXPECT_TRUE(altitudes(all[k], &sun, &star)) << all[k];
      if (sun < sun_below && star > star_above) ++n;
    }
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
      int sun, star;
      EXPECT_TRUE(altitudes(lines[k], &sun, &star)) << lines[k];
      // Printed rounded: a limit's own degree may hold either side.
      EXPECT_LE(sun, sun_below) << lines[k];
      EXPECT_GE(star, star_above) << lines[k];
      EXPECT_EQ(std::string::npos, lines[k].find("daylight")) << lines[k];
    }
    return n;
  };
  const std::vector<std::string> night = Lines({"--near", "-40", "55", "20000", "--night"});
  // At 40 W 55 N: Leda at night with its star at 39 deg; Aglaja's star at
  // 7 deg and Eurynome's below the horizon.
  EXPECT_EQ(kept(night, -12, 10), night.size() - 1);
  EXPECT_EQ("1 of 3 events", night.back());
  const std::vector<std::string> wide =
      Lines({"--near", "-40", "55", "20000", "--sun-below", "0", "--star-above", "-90"});
  EXPECT_EQ(kept(wide, 0, -90), wide.size() - 1);
  EXPECT_LT(night.size(), all.size());
  // Leda's shadow passes the place minutes from its geocentric closest
  // approach (09:05:16): the line carries the place's time.
  for (const std::string& line : all) {
    if (line.find("(38) Leda") != std::string::npos) {
      EXPECT_EQ(std::string::npos, line.find("09:05:16Z")) << line;
    }
  }
  // Without a place the Sun and the star of nowhere: refused.
  const umtest::RunResult r =
      umtest::RunUmbracast(work.Path(), {"--list", "results.bin", "--night"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("--night needs --near: the Sun and the star of a place\n", r.out);
}

}  // namespace

namespace {

// The fields of a line, an empty last one included (a null last column).
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  for (size_t start = 0;;) {
    const size_t comma = line.find(',', start);
    out.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

// The exports seen from a place carry the list's figures as columns: the
// signed distance and its side agree, and the along-track 1-sigma in seconds
// at the place is the event's (the shadow's speed changes little over the
// minutes between them), even where the place's closest approach lies at the
// end of the event's span (Aglaja's at 40 W 55 N once got half the speed).
TEST_F(ListNear, TheExportsCarryThePlace) {
  const umtest::RunResult r = umtest::RunUmbracast(
      work.Path(), {"--export", "csv", "results.bin", "near.csv", "--near", "-40", "55", "20000"});
  ASSERT_EQ(0, r.status) << r.out;
  std::istringstream in(umtest::ReadFile(work.File("near.csv")));
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = Split(line.substr(0, line.size() - 1));
  auto column = [&](const std::string& name) {
    for (size_t k = 0; k < header.size(); ++k)
      if (header[k] == name) return k;
    ADD_FAILURE() << "no column " << name;
    return size_t{0};
  };
  const size_t along = column("path_sigma_along_s"), place_along = column("place_sigma_along_s");
  const size_t distance = column("place_distance_km"), side = column("place_side");
  int rows = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line.substr(0, line.size() - 1));
    ASSERT_EQ(header.size(), f.size()) << line;
    const double d = std::stod(f[distance]);
    EXPECT_EQ(d >= 0 ? (f[side] == "north" || f[side] == "east")
                     : (f[side] == "south" || f[side] == "west"),
              true)
        << line;
    // Measured: 0.6% at most (Leda, 33.15 s and 33.36 s).
    EXPECT_NEAR(std::stod(f[along]), std::stod(f[place_along]), 0.012 * std::stod(f[along]))
        << line;
    ++rows;
  }
  EXPECT_EQ(3, rows);
  // Without --near the columns are the event's alone.
  ASSERT_EQ(
      0, umtest::RunUmbracast(work.Path(), {"--export", "csv", "results.bin", "all.csv"}).status);
  EXPECT_EQ(std::string::npos, umtest::ReadFile(work.File("all.csv")).find("place_"));
}

}  // namespace
