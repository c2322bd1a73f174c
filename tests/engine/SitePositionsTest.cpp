// The per-site search for the nearest point of an event's ground track, and the
// spherical helpers it uses.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/EphemerisGeometry.h"
#include "engine/OccultationEngine.h"
#include "engine/ShadowGeometry.h"
#include "engine/SitePositions.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "support/EventFiles.h"
#include "support/PlainViews.h"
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
// The event header's circumstances from plain vectors, no ephemeris or project:
// an asteroid at opposition (phase angle 0) with a full Moon beside it.
TEST(EventCircumstances, FromPlainVectorsAtOpposition) {
  const Vec3 sun(1.0, 0.0, 0.0);        // AU, geocentric
  const Vec3 moon(-0.00257, 0.0, 0.0);  // opposite the Sun: full
  const Vec3 asteroid(-1.5, 0.0, 0.0);  // AU, opposite the Sun
  const Vec3 s(-1.0, 0.0, 0.0);         // the star behind it
  const EventCircumstances c = CircumstancesFrom(sun, moon, 10.0, 0.15, 1200, asteroid, s);
  // V = H + 5 log10(r delta) at phase 0: 10 + 5 log10(2.5 x 1.5).
  EXPECT_NEAR(10.0 + 5.0 * std::log10(2.5 * 1.5), c.magnitude, 1e-12);
  // The drop: the asteroid's magnitude alone against that of the asteroid and
  // the star together (the program takes 2.512 for 10^0.4: measured 3.3e-5 mag).
  const double combined =
      -2.5 * std::log10(std::pow(10.0, -0.4 * 12.0) + std::pow(10.0, -0.4 * c.magnitude));
  EXPECT_NEAR(c.magnitude - combined, c.drop, 7e-5);
  EXPECT_NEAR(100.0, c.moon_phase, 1e-9);
  EXPECT_NEAR(M_PI, c.sun_dist, 1e-9);
  EXPECT_NEAR(0.0, c.moon_dist, 1e-6);
}

TEST(NearestPoint, ASiteOnTheTrackIsFoundAtItsSample) {
  UMRunData store;
  const OccultationEvent* leda = umtest::LoadRealEvent(&store, 38);
  ASSERT_NE(nullptr, leda);
  umtest::PlainViews views;
  std::snprintf(views.parameters.JPLEphemFilePath, kLineBufferSize, "%s",
                umtest::TestData("data/ephem/de405_2022_2024.405").c_str());
  OccultationEngine engine(&views.calc);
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
  SiteProcessing processing(&views.calc, engine.Ephemeris());
  processing.IfDistance(dt, lon, lat, 0.0, *leda, &nearest);
  EXPECT_LT(nearest.Distance, 2e-4);  // km; the cosine formula's resolution
  // The search goes on to a millisecond; a sample on the site is already best.
  EXPECT_NEAR(t, nearest.Time, 1e-3 / 86400);
  EXPECT_NEAR(lon, nearest.Longitude, 1e-7);
  EXPECT_NEAR(lat, nearest.Latitude, 1e-7);
}

// The sky the per-site search gives sites beside (38) Leda's track: the star's
// and the Sun's altitudes as eraAtco13 observes them (no refraction), the
// Moon's altitude and distance from the star from the site's place (ERFA's
// WGS84 site and Earth, eraHd2ae on the geodetic latitude).
TEST(NearestPoint, TheSitesSkyIsErfas) {
  UMRunData store;
  const OccultationEvent* leda = umtest::LoadRealEvent(&store, 38);
  ASSERT_NE(nullptr, leda);
  umtest::PlainViews views;
  std::snprintf(views.parameters.JPLEphemFilePath, kLineBufferSize, "%s",
                umtest::TestData("data/ephem/de405_2022_2024.405").c_str());
  OccultationEngine engine(&views.calc);
  engine.LoadEphemeris();
  SiteProcessing processing(&views.calc, engine.Ephemeris());
  // Along the track and off it, low and high.
  const Vec3 s = StretchedDirection(leda->StarRA, leda->StarDec);
  ZEDCheb cheb(nullptr, leda->ChebDegree, leda->ChebX.data(), leda->ChebY.data(),
               leda->ChebZ.data(), leda->BeginOccTime, leda->EndOccTime);
  const double deg = M_PI / 180.0;
  double worst_star = 0, worst_sun = 0, worst_moon = 0, worst_moon_star = 0;
  int sites = 0;
  for (double f : {0.2, 0.5, 0.8}) {
    const double t = leda->BeginOccTime + f * (leda->EndOccTime - leda->BeginOccTime);
    Vec3 pos;
    ASSERT_EQ(0, cheb.Value1(t, &pos));
    const Vec3 a = kAuKm * Stretch(pos);
    if (!(AxisDistance(a, s) < kEarthRadiusKm)) continue;
    double track_lon, track_lat;
    GroundPosition(engine.Ephemeris(), ShadowPoint(a, s), t, leda->DeltaT, &track_lon, &track_lat);
    for (double offset_deg : {-1.5, 0.0, 2.0}) {
      const double lon = track_lon, lat = track_lat + offset_deg * deg, height_m = 800.0;
      NearestPoint nearest;
      processing.IfDistance(1.0 / 86400.0, lon, lat, height_m / 1000.0, *leda, &nearest);
      ASSERT_LT(nearest.Distance, 1e6);
      // ERFA's UTC and UT1 for the program's UT and ET - UT.
      const double tt_minus_utc = 32.184 + 37.0;
      const double ut1 = nearest.Time, tt = ut1 + leda->DeltaT / 86400.0;
      const double utc = tt - tt_minus_utc / 86400.0, dut1 = tt_minus_utc - leda->DeltaT;
      double aob, zob, hob, dob, rob, eo;
      ASSERT_EQ(0,
                eraAtco13(leda->StarRA, leda->StarDec, 0, 0, 0, 0, kJdMinusMjd, utc, dut1, lon, lat,
                          height_m, 0, 0, 0, 0, 0, 0.55, &aob, &zob, &hob, &dob, &rob, &eo));
      worst_star = std::fmax(worst_star, std::fabs(nearest.StarAlt - (M_PI / 2 - zob)));
      const Vec3 sun = SunGeocentric(engine.Ephemeris(), tt);
      double sun_gcrs[3] = {sun.x(), sun.y(), sun.z()}, sun_ra, sun_dec;
      eraC2s(sun_gcrs, &sun_ra, &sun_dec);
      ASSERT_EQ(0, eraAtco13(sun_ra, sun_dec, 0, 0, 0, 0, kJdMinusMjd, utc, dut1, lon, lat,
                             height_m, 0, 0, 0, 0, 0, 0.55, &aob, &zob, &hob, &dob, &rob, &eo));
      worst_sun = std::fmax(worst_sun, std::fabs(nearest.SunAlt - (M_PI / 2 - zob)));
      // The Moon from the site, geometric as the program's.
      double rc2t[3][3], site_m[3], moon_itrs[3], moon_topo[3], star_gcrs[3], star_itrs[3];
      eraC2t06a(kJdMinusMjd, tt, kJdMinusMjd, ut1, 0.0, 0.0, rc2t);
      ASSERT_EQ(0, eraGd2gc(1, lon, lat, height_m, site_m));
      const Vec3 moon = kAuKm * 1e3 * MoonGeocentric(engine.Ephemeris(), tt);
      double moon_gcrs[3] = {moon.x(), moon.y(), moon.z()};
      eraRxp(rc2t, moon_gcrs, moon_itrs);
      eraPmp(moon_itrs, site_m, moon_topo);
      double theta, phi, moon_az, moon_alt;
      eraC2s(moon_topo, &theta, &phi);
      eraHd2ae(lon - theta, phi, lat, &moon_az, &moon_alt);
      worst_moon = std::fmax(worst_moon, std::fabs(nearest.MoonAlt - moon_alt));
      eraS2c(leda->StarRA, leda->StarDec, star_gcrs);
      eraRxp(rc2t, star_gcrs, star_itrs);
      worst_moon_star =
          std::fmax(worst_moon_star, std::fabs(nearest.MoonDist - eraSepp(moon_topo, star_itrs)));
      ++sites;
    }
  }
  EXPECT_EQ(9, sites);
  // Measured (deg): star 0.0032 and Sun 0.0058 (the annual aberration the
  // program leaves out), the Moon 1.24e-5 and its distance from the star 7.4e-8.
  EXPECT_LT(worst_star / deg, 0.01);
  EXPECT_LT(worst_sun / deg, 0.01);
  EXPECT_LT(worst_moon / deg, 2.5e-5);
  EXPECT_LT(worst_moon_star / deg, 1.5e-7);
}

// The sizes the outputs print: a star like Betelgeuse (V 0.45, B - V 1.50 in
// the converted catalog) behind a 50 km asteroid 1.808 AU away, a path of one
// place (Chebyshev degree 0, whose series holds half its coefficient: x = 1.808 AU).
TEST(StarSizes, ABigStarBehindASmallAsteroidFadesGradually) {
  OccultationEvent e;
  e.Diameter = 49.9;
  e.Mv = 45;
  e.StarBMinusV = 1.50;
  e.ChebDegree = 0;
  e.ChebX = {2 * 1.808}, e.ChebY = {0.0}, e.ChebZ = {0.0};
  e.BeginOccTime = 60290.0, e.EndOccTime = 60290.01;
  ZEDCheb cheb(nullptr, 0, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(), e.BeginOccTime,
               e.EndOccTime);
  SiteEntry entry;
  entry.Event = &e;
  entry.PlaneSpeed = 11.0;  // km/s
  SetSizes(e, &cheb, 60290.005, &entry);
  EXPECT_NEAR(1.808, entry.AsteroidDistanceAu, 1e-12);
  // 49.9 km at 1.808 AU: 49.9 / (1.808 x 149597870) rad = 38.054 mas.
  EXPECT_NEAR(38.054, entry.AsteroidDiameterMas, 0.001);
  ASSERT_TRUE(std::isfinite(entry.StarDiameterMas));
  EXPECT_FALSE(entry.StarDiameterLowerBound);
  // mas -> km at the asteroid, km -> s at the shadow's speed.
  EXPECT_NEAR(entry.StarDiameterMas / 206264806.247 * 1.808 * 149597870, entry.StarSizeKm, 1e-6);
  EXPECT_NEAR(entry.StarSizeKm / 11.0, entry.FadeSeconds, 1e-9);
  EXPECT_TRUE(entry.GradualFade);  // some 31 km: 63% of the asteroid
  // Without a colour nothing is guessed, and nothing is warned.
  e.StarBMinusV = std::nan("");
  SiteEntry unknown;
  unknown.Event = &e;
  SetSizes(e, &cheb, 60290.005, &unknown);
  EXPECT_TRUE(std::isnan(unknown.StarSizeKm));
  EXPECT_FALSE(unknown.GradualFade);
}

TEST(PathProbability, AnExactPathIsInsideOrOutside) {
  EXPECT_EQ(100.0, PathProbability(10.0, 50.0, 0.0));
  EXPECT_EQ(0.0, PathProbability(30.0, 50.0, 0.0));
  // On the line with sigma below the radius: well above 50%.
  EXPECT_GT(PathProbability(0.0, 50.0, 20.0), 78.0);
}

}  // namespace
