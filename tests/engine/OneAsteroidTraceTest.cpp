// The one-asteroid trace against the calculation's event of the same passage,
// and the POV-Ray example rendered for real.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "catalogs/StarCatalogReader.h"
#include "engine/EphemerisGeometry.h"
#include "engine/ShadowGeometry.h"
#include "ephem/JplEphemeris.h"
#include "ephem/ZEDCheb.h"
#include "events/EventsFile.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "support/EventFiles.h"
#include "support/PlainViews.h"
#include "support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(OneAsteroidTrace, ShadowPathCentreFollowsTheEventsGroundTrack) {
  // The calculation's stored event of 38 Leda (e2e case calculation_finds_real_events).
  UMRunData store;
  const OccultationEvent* leda = umtest::LoadRealEvent(&store, 38);
  ASSERT_NE(nullptr, leda);
  umtest::PlainViews views;
  ZEDCheb cheb(nullptr, leda->ChebDegree, leda->ChebX.data(), leda->ChebY.data(),
               leda->ChebZ.data(), leda->BeginOccTime, leda->EndOccTime);
  // The trace places the star with its parallax at each step: so does this test.
  StarCatalogReader stars(&views.tycho,
                          umtest::TestData("data/catalogs/tycho2_events.dat").c_str());
  CaptureStdout();
  ASSERT_EQ(0, stars.Run(&store));
  GetCapturedStdout();
  const StarRecord* star = nullptr;
  for (int i = 0; i < store.Stars(0)->Count(); ++i)
    if (store.Stars(0)->Item(i)->Id == leda->Star) star = store.Stars(0)->Item(i);
  ASSERT_NE(nullptr, star);
  JplEphemeris* e =
      OpenEphemeris(umtest::TestData("data/ephem/de405_2022_2024.405").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, e);

  // The shadow-path lines of the one-asteroid trace of the same passage (e2e case
  // one_asteroid_shadow_path): time, then lat/lon of the widened edge, the edge,
  // the centre, the other edge and the other widened edge.
  std::istringstream lines(
      umtest::ReadGolden(umtest::TestData("e2e/cases/one_asteroid_shadow_path/stdout")));
  int compared = 0;
  double worst = 0.0;
  for (std::string line; std::getline(lines, line);) {
    int y, mo, d, h, mi, sec;
    double v[10];
    if (std::sscanf(line.c_str(), "%d/%d/%d %d:%d:%d,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &y,
                    &mo, &d, &h, &mi, &sec, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                    &v[8], &v[9]) != 16)
      continue;
    const double t = MjdFromCalendar(y, mo, d, h, mi, sec);
    if (t < leda->BeginOccTime || t > leda->EndOccTime) continue;
    const Vec3 s = StarDirection(e, *star, t + leda->DeltaT / 86400, true);
    Vec3 pos;
    ASSERT_EQ(0, cheb.Value1(t, &pos));
    const Vec3 a = kAuKm * Stretch(pos);
    if (AxisDistance(a, s) >= kEarthRadiusKm) continue;
    double lon, lat;
    GroundPosition(e, ShadowPoint(a, s), t, leda->DeltaT, &lon, &lat);
    // The ground stretches any offset across the shadow by up to 1 / sin(altitude)
    // of the star: compare the offset times sin(altitude), above 10 degrees.
    Vec3 zenith = Transpose(EarthRotation(e, t, leda->DeltaT)) * SiteVector(lon, lat);
    const double altitude =
        std::asin(Dot(zenith / Norm(zenith), Vec3(Polar(leda->StarRA, leda->StarDec))));
    if (altitude < 10 * M_PI / 180) continue;
    const double lat_c = v[4] * M_PI / 180, lon_c = v[5] * M_PI / 180;
    const double km =
        6378.137 *
        std::acos(std::min(1.0, std::sin(lat) * std::sin(lat_c) +
                                    std::cos(lat) * std::cos(lat_c) * std::cos(lon - lon_c)));
    // Two integrations of the orbit with different mass tables: the trace's from
    // the ephemeris header, the event's IAU 1976 (whose Pluto is 45 times heavier).
    // Over the 16 months from the epoch they part by 2.5 km; on the ground the
    // centres lie some 1.5 km apart across the shadow (measured worst 1.45 km). A
    // fault of either trace would show as tens of km.
    EXPECT_LT(km * std::sin(altitude), 2.0) << line;
    worst = std::max(worst, km * std::sin(altitude));
    ++compared;
  }
  EXPECT_GT(compared, 20);
  RecordProperty("worst_across_km", std::to_string(worst));
  CloseEphemeris(e);
}

TEST(OneAsteroidTrace, PovRayExampleRendersAPicture) {
  if (std::system("command -v povray > /dev/null 2>&1") != 0) GTEST_SKIP() << "no povray";
  umtest::TempDir dir;
  const std::string png = dir.File("leda.png");
  const std::string command = std::string("UMBRACAST_BIN='") + UMBRACAST_BINARY + "' '" +
                              umtest::TestData("../examples/povray/render.sh") + "' '" + png +
                              "' 96 96 > '" + dir.File("log.txt") + "' 2>&1";
  ASSERT_EQ(0, std::system(command.c_str())) << umtest::ReadFile(dir.File("log.txt"));
  const std::string image = umtest::ReadFile(png);
  ASSERT_GT(image.size(), 100u);
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n"), image.substr(0, 8));
}

// Loops over an event's time are bounded by a count, whatever the stored times.
TEST(StepCount, BoundsEveryWalkOverTime) {
  const struct {
    double begin, end, step;
    long count;
  } cases[] = {
      {0.0, 1.0, 0.1, 12},            // ten steps, the end and one to spare for rounding
      {60281.1, 60281.1, 1e-5, 2},    // one instant
      {1.0, 0.0, 0.1, 0},             // reversed
      {0.0, 1e12, 1.0 / 86400.0, 0},  // a damaged span: no walk at all
      {0.0, std::nan(""), 0.1, 0},
      {0.0, 1.0, 0.0, 0},
      {0.0, 1.0, -0.1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.count, StepCount(c.begin, c.end, c.step))
        << c.begin << " " << c.end << " " << c.step;
  }
}

}  // namespace
