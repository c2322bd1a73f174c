// Doubles on the real sky (the quick start's catalogs, tools/make-data.sh):
// components that share one catalogue number are two stars, each with its own
// whole event and its own name; a neighbour within the aperture gives its
// light to the drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "astro/Constants.h"
#include "astro/Frames.h"
#include "starcat/StarId.h"
#include "support/EventFiles.h"
#include "support/TestSupport.h"

namespace {

// The distance (km) of the shadow's axis from the geocentre at t_ut, from the
// event's own stored path and star.
double AxisKm(const OccultationEvent& e, double t_ut) {
  double p[3];
  umtest::StoredPlaceAu(e, t_ut, p);
  const double s[3] = {std::cos(e.StarDec) * std::cos(e.StarRA),
                       std::cos(e.StarDec) * std::sin(e.StarRA), std::sin(e.StarDec)};
  const double along = p[0] * s[0] + p[1] * s[1] + p[2] * s[2];
  double sum = 0;
  for (int k = 0; k < 3; ++k) sum += std::pow(p[k] - along * s[k], 2);
  return std::sqrt(sum) * kAuKm;
}

// The catalog's lines of the asteroids named, from the generated astorb.dat.
std::string AstorbLinesOf(const std::string& astorb, const std::vector<int>& numbers) {
  std::istringstream in(umtest::ReadFile(astorb));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    const int number = std::atoi(line.substr(0, 6).c_str());
    for (int n : numbers)
      if (n == number) out += line + "\n";
  }
  return out;
}

struct RunEvents {
  UMRunData store;
  std::vector<const OccultationEvent*> events;
};

// The events of December 1 to 28, 2023 of the asteroids named, against the
// quick start's sky.
bool Calculate(const std::vector<int>& numbers, umtest::TempDir* work, RunEvents* run) {
  const auto [astorb, tycho, jpl, present] = umtest::FindGeneratedCatalogs();
  const std::string stars = umtest::GeneratedData("stars.cat");
  if (!present || stars.empty()) return false;
  umtest::WriteFile(work->File("astorb.dat"), AstorbLinesOf(astorb, numbers));
  umtest::WriteFile(work->File("umbracast.config"), "# the project's settings\n");
  umtest::WriteFile(work->File("p.config"),
                    "string AstOrbFilePath astorb.dat\nstring StarCatalogFilePath " + stars +
                        "\nstring JPLEphemFilePath " + jpl +
                        "\nstring OutputEventsFilePath events.bin\nint StartYear 2023\n"
                        "int StartMonth 12\nint StartDay 1\nint EndYear 2023\nint EndMonth 12\n"
                        "int EndDay 28\n");
  const umtest::RunResult result = umtest::RunUmbracast(work->Path(), {"p.config"});
  EXPECT_EQ(0, result.status) << result.out;
  EXPECT_TRUE(umtest::LoadEvents(work->File("events.bin"), &run->store));
  for (int i = 0; i < run->store.Events()->Count(); ++i)
    run->events.push_back(run->store.Events()->Item(i));
  return true;
}

// (2522) Triglav passes HIP 7558's two components (V 10.30 and 10.65, 3.6"
// apart) on December 5; (1841) Masaryk HIP 37788's (V 8.50 and 12.60) on the
// 8th; (695) Bella HIP 47693's on the 23rd. Each component is its own event,
// named apart, and spans the whole passage of its own path: its axis is off
// the Earth at the event's ends and nearest within it. (Once the second
// component's event began where the first one's ended, 25 of its 29 minutes
// lost.)
TEST(DoubleStars, EachComponentOfOneNumberIsAWholeEventOfItsOwn) {
  umtest::TempDir work;
  RunEvents run;
  if (!Calculate({2522, 1841, 695}, &work, &run))
    GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  struct Expected {
    int asteroid;
    const char* a;
    const char* b;
  };
  const Expected pairs[] = {
      {2522, "HIP 7558 A", "HIP 7558 B"},
      {1841, "HIP 37788 A", "HIP 37788 B"},
      {695, "HIP 47693 A", "HIP 47693 B"},
  };
  for (const Expected& pair : pairs) {
    std::map<std::string, const OccultationEvent*> of;
    for (const OccultationEvent* e : run.events)
      if (e->AsteroidID == pair.asteroid) of[StarIdText(e->Star)] = e;
    ASSERT_EQ(1u, of.count(pair.a)) << pair.asteroid;
    ASSERT_EQ(1u, of.count(pair.b)) << pair.asteroid;
    for (const char* name : {pair.a, pair.b}) {
      const OccultationEvent& e = *of[name];
      // The Earth's polar radius: an axis farther than it at both ends has
      // not been cut short.
      EXPECT_GT(AxisKm(e, e.BeginOccTime), 6356.0) << name;
      EXPECT_GT(AxisKm(e, e.EndOccTime), 6356.0) << name;
      double nearest = 1e300;
      for (int k = 1; k < 100; ++k)
        nearest = std::min(nearest,
                           AxisKm(e, e.BeginOccTime + (e.EndOccTime - e.BeginOccTime) * k / 100));
      EXPECT_LT(nearest, 6356.0) << name << ": the shadow reaches the Earth within the span";
    }
    // The two are different stars: places arcseconds apart.
    const OccultationEvent &a = *of[pair.a], &b = *of[pair.b];
    const double arcsec =
        AngularSeparation(a.StarRA, a.StarDec, b.StarRA, b.StarDec) * kArcsecPerRadian;
    EXPECT_GT(arcsec, 0.5) << pair.asteroid;
    EXPECT_LT(a.Mv, b.Mv) << "A is the brighter";
  }
}

// A neighbour within the aperture: (2008) Konstitutsiya occults
// J190506.95-390741.7 (V 9.85) with J190507.10-390742.2 (V 10.35) 1.7" away,
// and the other way round. Alone the drops would be 6.58 and 6.09 mag; with
// the neighbour's light in one aperture 1.03 and 0.53 (measured), and the
// events are flagged as close doubles from the catalog itself.
TEST(DoubleStars, ANeighbourInTheApertureGivesItsLightToTheDrop) {
  umtest::TempDir work;
  RunEvents run;
  if (!Calculate({2008}, &work, &run)) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  struct Expected {
    const char* star;
    double drop, alone, neighbour_v;
  };
  const Expected cases[] = {
      {"J190506.95-390741.7", 1.03, 6.58, 10.35},
      {"J190507.10-390742.2", 0.53, 6.09, 9.85},
  };
  for (const Expected& c : cases) {
    const OccultationEvent* found = nullptr;
    for (const OccultationEvent* e : run.events)
      if (StarIdText(e->Star) == c.star) found = e;
    ASSERT_NE(nullptr, found) << c.star;
    EXPECT_NEAR(c.drop, found->Drop, 0.01) << c.star;
    EXPECT_NEAR(c.alone, found->DropAlone, 0.01) << c.star;
    EXPECT_NEAR(c.neighbour_v, found->NeighbourMv, 0.01) << c.star;
    EXPECT_NEAR(1.7, found->NeighbourArcsec, 0.05) << c.star;
    EXPECT_TRUE(found->StarFlags & 2) << c.star << ": a companion within 3 arcsec";
  }
}

}  // namespace

namespace {

// Two events of one asteroid on one day: the path table and the finder chart
// name one by its star or by an instant of it, and list both when not told.
TEST(DoubleStars, ACommandNamesOneOfTwoEventsOfADayByStarOrTime) {
  umtest::TempDir work;
  RunEvents run;
  if (!Calculate({2522}, &work, &run)) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  const auto [astorb, tycho, jpl, present] = umtest::FindGeneratedCatalogs();
  const std::string stars = umtest::GeneratedData("stars.cat");
  const std::vector<std::string> ephemeris = {"--ephemeris", jpl};
  struct Case {
    std::vector<std::string> choice;
    int status;
    std::string says;  // the heading's star, or the failure's start
  };
  const Case cases[] = {
      {{"2023-12-05"},
       2,
       "ERROR: events.bin holds 2 events of (2522) on that day: 2023-12-05T00:33:04Z to "
       "01:02:46Z HIP 7558 A; 2023-12-05T00:37:05Z to 01:06:33Z HIP 7558 B; name one with"},
      {{}, 2, "ERROR: events.bin holds 2 events of (2522): 2023-12-05T00:33:04Z"},
      {{"2023-12-05", "--star", "HIP 7558 B"}, 0, "occults HIP 7558 B (mag 10.65)"},
      {{"--star", "HIP 7558 A"}, 0, "occults HIP 7558 A (mag 10.30)"},
      {{"2023-12-05T00:35"}, 0, "occults HIP 7558 A"},      // before B begins
      {{"2023-12-05T01:04:10Z"}, 0, "occults HIP 7558 B"},  // after A ends
      {{"--star", "HIP 7558"}, 2, "ERROR: events.bin holds 2 events of (2522) of HIP 7558:"},
      {{"--star", "HIP 7559"}, 2, "ERROR: events.bin holds 0 events of (2522) of HIP 7559\n"},
      {{"2023-12-05T25:00"}, 1, "the day is a date YYYY-MM-DD"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--path-table", "events.bin", "2522"};
    args.insert(args.end(), c.choice.begin(), c.choice.end());
    args.insert(args.end(), ephemeris.begin(), ephemeris.end());
    const umtest::RunResult table = umtest::RunUmbracast(work.Path(), args);
    EXPECT_EQ(c.status, table.status) << c.says;
    EXPECT_NE(std::string::npos, table.out.find(c.says)) << table.out;
  }
  // The chart takes the same choice.
  umtest::RunResult chart = umtest::RunUmbracastStars(
      work.Path(), {"chart", stars, "--event", "events.bin", "2522", "--star", "HIP 7558 B"});
  EXPECT_EQ(0, chart.status) << chart.err;
  chart = umtest::RunUmbracastStars(
      work.Path(), {"chart", stars, "--event", "events.bin", "2522", "2023-12-05"});
  EXPECT_EQ(1, chart.status);
  EXPECT_NE(std::string::npos,
            chart.err.find("holds 2 events of (2522) on that day: 2023-12-05T00:33:04Z to "
                           "01:02:46Z HIP 7558 A; 2023-12-05T00:37:05Z to 01:06:33Z HIP 7558 B; "
                           "name one with --event EVENTS.bin N YYYY-MM-DD (or "
                           "YYYY-MM-DDTHH:MM), or --star ID"))
      << chart.err;
}

}  // namespace

namespace {

// What an observer takes along says so: the text report, the HTML page and the
// KML file of a site on (2008) Konstitutsiya's central line (-150, -28.06)
// give the neighbour and both drops beside the double-star warning.
TEST(DoubleStars, TheReportsSayTheNeighboursLightAndBothDrops) {
  umtest::TempDir work;
  RunEvents run;
  if (!Calculate({2008}, &work, &run)) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  // Daylight and a low star accepted: the event is a test of the words.
  umtest::WriteFile(work.File("Sites.txt"),
                    "Pacific observer@example.org 7 1 -150.0 -28.06 100 3.4028235e38 0 90 0 0 0 "
                    "0\n");
  umtest::WriteFile(work.File("r.config"),
                    "int CalculationMode 0\nint StartYear 2023\nint StartMonth 12\nint StartDay 2\n"
                    "int EndYear 2023\nint EndMonth 12\nint EndDay 2\nstring InputEventsFilePath "
                    "events.bin\nstring SitesFilePath Sites.txt\nint ObserverReport 1\n"
                    "int PathFiles 1\nstring JPLEphemFilePath " +
                        umtest::FindGeneratedCatalogs().jpl + "\n");
  const umtest::RunResult report = umtest::RunUmbracast(work.Path(), {"r.config"});
  ASSERT_EQ(0, report.status) << report.out;
  const std::string said =
      "the catalog's neighbours within 5 arcsec (V 10.35, the nearest 1.7 arcsec away) share "
      "the aperture: the drop is 1.03 mag with their light, 6.58 without";
  const std::string text = umtest::ReadFile(work.File("Pacific.txt"));
  EXPECT_NE(std::string::npos,
            text.find("WARNING: double star: a companion within 3 arcsec; " + said))
      << text;
  EXPECT_NE(std::string::npos, umtest::ReadFile(work.File("Pacific.htm")).find(said));
  std::string kml;
  for (const std::string& name : umtest::ListFiles(work.Path()))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".kml")
      kml += umtest::ReadFile(work.File(name));
  EXPECT_NE(std::string::npos, kml.find(said)) << "the KML files";
}

}  // namespace

namespace {

// `find` names the components as a run does: HIP 97294's two records (V 7.95
// and 9.30, 1.1" apart), around a place and by name.
TEST(DoubleStars, FindNamesTheComponentsAsTheRunDoes) {
  const std::string stars = umtest::GeneratedData("stars.cat");
  if (stars.empty()) GTEST_SKIP() << "data/stars.cat not generated (tools/make-data.sh)";
  umtest::TempDir work;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"find", stars, "296.6060", "-24.8784", "5"},
        std::vector<std::string>{"find", stars, "--name", "HD 186613"}}) {
    const umtest::RunResult r = umtest::RunUmbracastStars(work.Path(), args);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("\nHIP 97294 A\t296.606006118\t-24.878402369\t7.95\t"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\nHIP 97294 B\t296.605686950\t-24.878315172\t9.30\t"))
        << r.out;
  }
}

}  // namespace

namespace {

// The record's block of a component and neighbours, damaged in the file: a
// component past Z, the neighbours given in part, a distance out of range.
// Each is refused naming its record, never read as something else.
TEST(DoubleStars, ADamagedComponentOrNeighbourBlockIsRefused) {
  umtest::TempDir work;
  RunEvents run;
  if (!Calculate({2008}, &work, &run)) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  const std::string good = umtest::ReadFile(work.File("events.bin"));
  // The first neighbour block: its component byte, then V 9.85 or 10.35 as a
  // little-endian float32 (the two stars' light for each other).
  size_t at = std::string::npos;
  for (const float v : {10.35f, 9.85f}) {
    char bytes[4];
    std::memcpy(bytes, &v, 4);
    at = std::min(at, good.find(std::string(bytes, 4)));
  }
  ASSERT_NE(std::string::npos, at);
  const float nan = std::nanf(""), far = 1e9f;
  struct Case {
    size_t offset;  // from the V
    std::string bytes;
    const char* says;
  } cases[] = {
      {static_cast<size_t>(-1), std::string(1, '\x1b'), "star component 27 unknown"},
      {4, std::string(reinterpret_cast<const char*>(&nan), 4),
       "the star's neighbours are described in part"},
      {4, std::string(reinterpret_cast<const char*>(&far), 4),
       "the star's neighbours are not a magnitude, a distance and a drop"},
  };
  for (const Case& c : cases) {
    std::string damaged = good;
    damaged.replace(at + c.offset, c.bytes.size(), c.bytes);
    umtest::WriteFile(work.File("damaged.bin"), damaged);
    const umtest::RunResult r = umtest::RunUmbracast(work.Path(), {"--list", "damaged.bin"});
    EXPECT_EQ(2, r.status) << c.says;
    EXPECT_NE(std::string::npos, r.out.find(c.says)) << r.out;
  }
}

}  // namespace
