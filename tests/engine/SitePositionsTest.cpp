// The per-site search for the nearest point of an event's ground track, and the
// spherical helpers it uses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/OccultationEngine.h"
#include "engine/ShadowGeometry.h"
#include "engine/SitePositions.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"
#include "shell/UMProject.h"
#include "shell/UMRunData.h"
#include "support/EventFiles.h"
#include "support/TestSupport.h"

namespace {

TEST(GreatCircleDistance, NeverNaNAndNearZeroForOnePlace) {
  // Places where cos^2 + sin^2 rounds past 1 (NaN from an unclamped acos).
  int rounded_past_one = 0;
  for (double lat = -1.5; lat <= 1.5; lat += 0.0137) {
    for (double lon = -3.1; lon <= 3.1; lon += 0.29) {
      const double c =
          std::cos(0.0) * std::cos(lat) * std::cos(lat) + std::sin(lat) * std::sin(lat);
      if (c > 1.0) ++rounded_past_one;
      // The cosine formula resolves no better than about 0.1 m (measured 0.095 m).
      const double d = GreatCircleDistanceKm(lon, lat, lon, lat);
      EXPECT_TRUE(d >= 0.0 && d < 2e-4) << lon << " " << lat << ": " << d;
    }
  }
  EXPECT_GT(rounded_past_one, 0) << "the table should hold places that once gave NaN";
  // A quarter of the equator.
  EXPECT_NEAR(M_PI / 2 * kEarthRadiusKm, GreatCircleDistanceKm(0.0, 0.0, M_PI / 2, 0.0), 1e-9);
}

// A site placed exactly on a sample of the track: its nearest point is that
// sample, at distance about 0 (an unclamped acos made such a sample NaN and skipped it).
TEST(NearestPoint, ASiteOnTheTrackIsFoundAtItsSample) {
  UMRunData store;
  const OccultationEvent* leda = umtest::LoadRealEvent(&store, 38);
  ASSERT_NE(nullptr, leda);
  UMProject project("p.config");
  std::snprintf(project.MutableParameters().JPLEphemFilePath, kLineBufferSize, "%s",
                umtest::TestData("data/ephem/de405_2022_2024.405").c_str());
  OccultationEngine engine(project.CalcView());
  engine.LoadEphemeris();

  // A sample of the track, as the search computes it, where the unclamped cosine
  // of the site's own distance rounds past 1 (it exists on this track).
  const double dt = 1.0 / 86400.0;
  ZEDCheb cheb(nullptr, leda->ChebDegree, leda->ChebX.data(), leda->ChebY.data(),
               leda->ChebZ.data(), leda->BeginOccTime, leda->EndOccTime);
  const Vec3 s = StretchedDirection(leda->StarRA, leda->StarDec);
  double t = leda->BeginOccTime, lon = 0, lat = 0;
  bool found = false;
  for (int k = 0; k < 3000 && t <= leda->EndOccTime && !found; ++k, t += dt) {
    Vec3 pos;
    ASSERT_EQ(0, cheb.Value1(t, &pos));
    const Vec3 a = kAuKm * Stretch(pos);
    if (!(AxisDistance(a, s) < kEarthRadiusKm)) continue;
    GroundPosition(engine.Ephemeris(), ShadowPoint(a, s), t, leda->DeltaT, &lon, &lat);
    found = std::cos(0.0) * std::cos(lat) * std::cos(lat) + std::sin(lat) * std::sin(lat) > 1.0;
    if (found) break;
  }
  ASSERT_TRUE(found);

  NearestPoint nearest;
  SiteProcessing processing(project.CalcView(), engine.Ephemeris());
  processing.IfDistance(dt, lon, lat, 0.0, *leda, &nearest);
  EXPECT_LT(nearest.Distance, 2e-4);  // km; the cosine formula's resolution
  // The search goes on to a millisecond; a sample on the site is already best.
  EXPECT_NEAR(t, nearest.Time, 1e-3 / 86400);
  EXPECT_NEAR(lon, nearest.Longitude, 1e-7);
  EXPECT_NEAR(lat, nearest.Latitude, 1e-7);
}

}  // namespace
