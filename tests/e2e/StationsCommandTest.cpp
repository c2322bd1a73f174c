// `umbracast --stations` run as a team runs it: its files agree with what it
// prints, the KML read back holds every fence line, the sides agree with
// `--list --near`, and every wrong command line or input is refused by name.
#include <gtest/gtest.h>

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

std::vector<std::string> Split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t next; (next = text.find(by, at)) != std::string::npos; at = next + by.size())
    parts.push_back(text.substr(at, next - at));
  if (at < text.size()) parts.push_back(text.substr(at));
  return parts;
}

// Every text between <tag> and </tag>, in order.
std::vector<std::string> Elements(const std::string& xml, const std::string& tag) {
  std::vector<std::string> out;
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  for (size_t at = 0; (at = xml.find(open, at)) != std::string::npos;) {
    const size_t end = xml.find(close, at);
    if (end == std::string::npos) break;
    out.push_back(xml.substr(at + open.size(), end - at - open.size()));
    at = end;
  }
  return out;
}

class Stations : public ::testing::Test {
 protected:
  void SetUp() override {
    Copy("data/events/quickstart_warnings.bin", work.File("events.bin"));
    Copy("e2e/cases/calculation_finds_real_events/expected/results.bin", work.File("results.bin"));
    Copy("data/events/leona_off_earth.bin", work.File("off_earth.bin"));
    Copy("data/ephem/de405_2022_2024.405", work.File("unxp2000.405"));
  }
  umtest::RunResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), "--stations");
    return umtest::RunUmbracast(work.Path(), args);
  }
  umtest::TempDir work;
};

TEST_F(Stations, TheFilesSayWhatTheTablePrintsAndTheKmlHoldsEveryFence) {
  const umtest::RunResult r = Run({"events.bin", "319", "--count", "5", "--site", "Murcia", "-1.13",
                                   "37.99", "60", "0", "--output", "plan"});
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_EQ("", r.err);
  const std::string text = umtest::ReadFile(work.File("plan.txt"));
  EXPECT_EQ(text + "Wrote plan.txt, plan.csv and plan.kml\n", r.out);
  // The CSV: CR LF rows, a header and five stations of 13 fields.
  const std::string csv = umtest::ReadFile(work.File("plan.csv"));
  ASSERT_GE(csv.size(), 2u);
  EXPECT_EQ("\r\n", csv.substr(csv.size() - 2));
  std::vector<std::string> rows = Split(csv, "\r\n");
  ASSERT_EQ(6u, rows.size());
  // No line ends in a bare LF.
  EXPECT_EQ(Split(csv, "\n").size(), rows.size());
  double previous = 1e9;
  for (size_t k = 1; k < rows.size(); ++k) {
    const std::vector<std::string> fields = Split(rows[k] + ",", ",");
    ASSERT_EQ(13u, fields.size()) << rows[k];
    const double offset = std::stod(fields[2]);
    EXPECT_LT(offset, previous) << "by offset, north first: " << rows[k];
    previous = offset;
    EXPECT_EQ(offset > 0.05 ? "north" : offset < -0.05 ? "south" : "central", fields[3]);
    if (fields[0] == "Murcia") {
      EXPECT_EQ("fixed", fields[1]);
      EXPECT_EQ("-1.130000", fields[6]);
      EXPECT_EQ("37.990000", fields[7]);
      // --list --near -1.13 37.99 says "5 km north of the central line (+5 km)"
      // and 01:15:04 (the README's first look).
      EXPECT_EQ("5", std::to_string(static_cast<int>(std::lround(offset))));
      EXPECT_EQ("2023-12-12T01:15:04Z", fields[9]);
    } else {
      EXPECT_EQ("free", fields[1]) << rows[k];
      EXPECT_EQ(0u, fields[0].rfind("Station ", 0)) << rows[k];
    }
  }
  // The KML read back: a fence line and a point a station, each fence's
  // points on the ground and close together (a sample every few seconds).
  const std::string kml = umtest::ReadFile(work.File("plan.kml"));
  EXPECT_EQ(0u, kml.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml "));
  const std::vector<std::string> placemarks = Elements(kml, "Placemark");
  int fences = 0, points = 0, central = 0;
  for (const std::string& p : placemarks) {
    const bool fence = p.find("#fence") != std::string::npos;
    fences += fence;
    central += p.find("<name>Central line</name>") != std::string::npos;
    points += p.find("<Point>") != std::string::npos;
    if (!fence) continue;
    for (const std::string& line : Elements(p, "coordinates")) {
      const std::vector<std::string> coordinates = Split(line, " ");
      EXPECT_GE(coordinates.size(), 2u);
      for (const std::string& c : coordinates) {
        double lon, lat, h;
        ASSERT_EQ(3, std::sscanf(c.c_str(), "%lf,%lf,%lf", &lon, &lat, &h)) << c;
        EXPECT_LE(std::fabs(lon), 180.0);
        EXPECT_LE(std::fabs(lat), 90.0);
        // At the station's height: Murcia's 60 m, the free stations' 0.
        EXPECT_EQ(p.find("Murcia") != std::string::npos ? 60.0 : 0.0, h) << c;
      }
    }
  }
  EXPECT_EQ(5, fences);
  EXPECT_EQ(5, points);
  EXPECT_EQ(1, central);
}

// A fixed site 60 km off the plan's central point, north, south, east and
// west: the plan gives it the side and sign that --list --near gives it, on a
// line that runs east-west ((319) Leona) and one that runs north-south ((38) Leda).
TEST_F(Stations, AFixedSitesSideIsTheOneListNearSays) {
  const struct {
    const char* file;
    const char* asteroid;
    double north_km, east_km;
  } cases[] = {{"events.bin", "319", 60, 0},
               {"events.bin", "319", -60, 0},
               {"results.bin", "38", 0, 60},
               {"results.bin", "38", 0, -60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.asteroid) + " " + std::to_string(c.north_km) + " " +
                 std::to_string(c.east_km));
    umtest::RunResult r = Run({c.file, c.asteroid, "--count", "1", "--output", "centre"});
    ASSERT_EQ(0, r.status) << r.out;
    const std::vector<std::string> centre =
        Split(Split(umtest::ReadFile(work.File("centre.csv")), "\r\n")[1] + ",", ",");
    const double lon = std::stod(centre[6]), lat = std::stod(centre[7]);
    char lon_text[32], lat_text[32];
    std::snprintf(lon_text, sizeof lon_text, "%.4f",
                  lon + c.east_km / (111.2 * std::cos(lat * M_PI / 180.0)));
    std::snprintf(lat_text, sizeof lat_text, "%.4f", lat + c.north_km / 111.2);
    r = Run({c.file, c.asteroid, "--count", "1", "--site", "Here", lon_text, lat_text, "0", "0",
             "--output", "here"});
    ASSERT_EQ(0, r.status) << r.out;
    const std::vector<std::string> here =
        Split(Split(umtest::ReadFile(work.File("here.csv")), "\r\n")[1] + ",", ",");
    r = umtest::RunUmbracast(work.Path(), {"--list", c.file, "--near", lon_text, lat_text, "200"});
    ASSERT_EQ(0, r.status) << r.out;
    const size_t at = r.out.find("(" + std::string(c.asteroid) + ")");
    ASSERT_NE(std::string::npos, at) << r.out;
    int km = 0, signed_km = 0;
    char side[16] = "";
    ASSERT_EQ(3, std::sscanf(r.out.c_str() + r.out.find('[', at),
                             "[%d km %15s of the central line (%d km)", &km, side, &signed_km))
        << r.out;
    EXPECT_EQ(side, here[3]);
    EXPECT_EQ(signed_km, static_cast<int>(std::lround(std::stod(here[2]))));
  }
}

TEST_F(Stations, WrongCommandLinesAndInputsAreRefusedByName) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string said;  // the line it prints (its start)
  } cases[] = {
      {{"events.bin", "319"}, 1, "--stations needs --count N: how many stations (1 to 100)"},
      {{"events.bin", "319", "--count", "0"},
       1,
       "--count takes a whole number of stations from 1 to 100, not `0`"},
      {{"events.bin", "319", "--count", "101"},
       1,
       "--count takes a whole number of stations from 1 to 100, not `101`"},
      {{"events.bin", "319", "--count", "2.5"},
       1,
       "--count takes a whole number of stations from 1 to 100, not `2.5`"},
      {{"events.bin", "319", "--count"},
       1,
       "--count takes a whole number of stations from 1 to 100"},
      {{"events.bin", "Leona", "--count", "3"},
       1,
       "--stations takes an asteroid's number, not `Leona`"},
      {{"events.bin", "319", "12/12/2023", "--count", "3"},
       1,
       "the day is a date YYYY-MM-DD (or an instant YYYY-MM-DDTHH:MM), not `12/12/2023`"},
      {{"events.bin", "319", "--count", "3", "--site", "A", "-1", "38", "0"},
       1,
       "--site takes NAME LON LAT HEIGHT_M TRAVEL_KM"},
      {{"events.bin", "319", "--count", "3", "--site", "A", "-1", "95", "0", "0"},
       1,
       "--site takes NAME LON LAT HEIGHT_M TRAVEL_KM"},
      {{"events.bin", "319", "--count", "3", "--site", "A", "-1", "38", "12000", "0"},
       1,
       "--site takes NAME LON LAT HEIGHT_M TRAVEL_KM"},
      {{"events.bin", "319", "--count", "3", "--site", "A", "-1", "38", "0", "-5"},
       1,
       "--site takes NAME LON LAT HEIGHT_M TRAVEL_KM"},
      {{"events.bin", "319", "--count", "1", "--site", "A", "-1", "38", "0", "0", "--site", "B",
        "-2", "38", "0", "0"},
       1,
       "--count 1 is fewer than the 2 sites given with --site"},
      {{"events.bin", "319", "--count", "3", "--csv"}, 1, "Unknown or incomplete option `--csv`"},
      {{"missing.bin", "319", "--count", "3"}, 2, "ERROR: UMModuleEventDataReader"},
      {{"events.bin", "320", "--count", "3"}, 2, "ERROR: events.bin holds 0 events of (320)"},
      {{"events.bin", "319", "2023-12-13", "--count", "3"},
       2,
       "ERROR: events.bin holds 0 events of (319) on that day"},
      {{"events.bin", "319", "--count", "3", "--ephemeris", "none.405"}, 2, "ERROR: "},
      {{"events.bin", "319", "--count", "3", "--output", "events.bin.txt/x"},
       2,
       "ERROR: File `events.bin.txt/x.txt`"},
      {{"off_earth.bin", "319", "--count", "3"},
       2,
       "ERROR: (319) Leona occults HIP 27989 (mag 0.45), 2023/12/12 01:08:02 UT: its central "
       "line never meets the ground, so there is no path to plan stations on"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const umtest::RunResult r = Run(c.args);
    EXPECT_EQ(c.status, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.said)) << r.out;
    EXPECT_EQ("", r.err);
    // Nothing written by a refused run.
    EXPECT_FALSE(umtest::FileExists(work.File("stations.txt")));
    EXPECT_FALSE(umtest::FileExists(work.File("stations.kml")));
  }
}

}  // namespace
