// The calculation's events checked for physical sense and against an independent
// computation of the shadow's geometry: the program is run for real, its events
// file is read back, and every quantity is recomputed here.
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "catalogs/AsteroidCatalogReader.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/StarCatalogReader.h"
#include "engine/EphemerisGeometry.h"
#include "engine/ShadowGeometry.h"
#include "engine/ShadowPath.h"
#include "ephem/JplEphemeris.h"
#include "ephem/ZEDCheb.h"
#include "events/EventsFile.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "support/EventFiles.h"
#include "support/PlainViews.h"
#include "support/ReferenceOrbit.h"
#include "support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr double kR = 6378.137;
constexpr double kDeg = M_PI / 180.0;

// Runs umbracast in a temporary folder and reads its events back.
class CalculationRun {
 public:
  CalculationRun(const std::string& astorb, const std::string& tycho, const std::string& jpl,
                 const std::string& period) {
    umtest::WriteFile(work_.File("umbracast.config"),
                      "string AstOrbFilePath " + astorb + "\nstring StarCatalogFilePath " + tycho +
                          "\nstring JPLEphemFilePath " + jpl + "\ndouble ET_UT 69.2\n");
    umtest::WriteFile(work_.File("p.config"), period + "string OutputEventsFilePath results.bin\n");
    run_ = umtest::RunUmbracast(work_.Path(), {"p.config"});
    EXPECT_EQ(0, run_.status) << run_.out.substr(0, 3000);
    // Read the events back over the whole of 2023-2024.
    views_.parameters.StartYear = 2023;
    views_.parameters.EndYear = 2024;
    views_.parameters.EndMonth = 12;
    views_.parameters.EndDay = 31;
    EventsFileReader reader(&views_.events, work_.File("results.bin").c_str());
    CaptureStdout();
    EXPECT_EQ(0, reader.Run(&store_));
    GetCapturedStdout();
    store_.Events()->FreezeEvents();
  }
  EventList* Events() { return store_.Events(); }
  const std::string& Output() const { return run_.out; }
  umtest::PlainViews& Views() { return views_; }

 private:
  umtest::TempDir work_;
  umtest::RunResult run_;
  umtest::PlainViews views_;
  UMRunData store_;
};

Vec3 ChebPosition(const OccultationEvent& e, double t) {
  ZEDCheb cheb(nullptr, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
               e.BeginOccTime, e.EndOccTime);
  Vec3 p;
  EXPECT_EQ(0, cheb.Value1(t, &p));
  return p;
}

Vec3 TrueStarDirection(const OccultationEvent& e) { return Vec3(Polar(e.StarRA, e.StarDec)); }

// J2000 equatorial to Earth-fixed by ERFA: IAU 1976 precession and IAU 1980
// nutation (eraPnm80) at t_ut + dt_days, apparent sidereal time (eraGst94).
Mat3 ErfaEarthRotation(double t_ut, double dt_days) {
  double r[3][3];
  eraPnm80(2400000.5, t_ut + dt_days, r);
  eraRz(eraGst94(2400000.5, t_ut), r);
  Mat3 m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] = r[i][j];
  return m;
}

// Axis distance (km) of the asteroid at a (AU, true coordinates) from the
// geocentre in the program's stretched frame, and the distance along the star.
double StretchedAxisDistance(const Vec3& a, const OccultationEvent& e, double* along = nullptr) {
  const double k = 1.0033642804322895;
  const Vec3 as(a.x() * kAuKm, a.y() * kAuKm, a.z() * kAuKm * k);
  Vec3 ss = TrueStarDirection(e);
  ss = Vec3(ss.x(), ss.y(), ss.z() * k);
  ss = ss / Norm(ss);
  const double w = Dot(as, ss);
  if (along) *along = w;
  return Norm(as - w * ss);
}

// Golden-section search for the minimum of f over [lo, hi] (MJD), to far below
// a microsecond.
double Minimum(const std::function<double(double)>& f, double lo, double hi) {
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  for (int k = 0; k < 80; ++k) {
    const double m1 = hi - ratio * (hi - lo), m2 = lo + ratio * (hi - lo);
    if (f(m1) < f(m2))
      hi = m2;
    else
      lo = m1;
  }
  return (lo + hi) / 2;
}

// ---- Physical sense of every event of a month ---------------------------------
TEST(EventValidation, EveryEventOfAMonthMakesPhysicalSense) {
  const auto [astorb, tycho, jpl, present] = umtest::FindGeneratedCatalogs();
  if (!present) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  CalculationRun run(astorb, tycho, jpl,
                     "int StartYear 2023\nint StartMonth 12\nint StartDay 1\nint EndYear 2023\n"
                     "int EndMonth 12\nint EndDay 31\nint EndAsteroidNumber 300\n");
  EventList* events = run.Events();
  ASSERT_GT(events->Count(), 5) << "a month of 300 asteroids has some events";
  JplEphemeris* eph = OpenEphemeris(jpl.c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, eph);
  // The search places the star with its parallax at the start of the day, the
  // stored event at its middle without: some km of difference at the asteroid.
  constexpr double kPlaceKm = 30.0;
  for (int i = 0; i < events->Count(); ++i) {
    const OccultationEvent& e = *events->Item(i);
    SCOPED_TRACE("asteroid " + std::to_string(e.AsteroidID) + " star " +
                 std::to_string(LegacyNumber(e.Star)));
    const double tm = (e.BeginOccTime + e.EndOccTime) / 2;
    EXPECT_LT(e.BeginOccTime, e.EndOccTime);
    EXPECT_LT(e.EndOccTime - e.BeginOccTime, 0.1) << "a passage lasts minutes";

    // The shadow axis passes within the closeness limit at the middle.
    double w;
    const double d_mid = StretchedAxisDistance(ChebPosition(e, tm), e, &w);
    const double lim = std::min(kR + w * e.EphemerisUncertainty, 3 * kR);
    EXPECT_LT(d_mid, lim + kPlaceKm);

    // Central: the axis meets the Earth at some second of the event; else never.
    double d_min = 1e300;
    for (double t = e.BeginOccTime; t <= e.EndOccTime; t += 1.0 / 86400)
      d_min = std::min(d_min, StretchedAxisDistance(ChebPosition(e, t), e));
    if (e.Central) {
      EXPECT_LT(d_min, kR + kPlaceKm);
    } else {
      EXPECT_GT(d_min, kR - kPlaceKm);
      EXPECT_EQ(0.0, e.Duration);
    }

    // Duration: the diameter over the shadow's speed across the star direction,
    // the Earth's surface moving by at most 0.47 km/s.
    if (e.Central && e.Duration > 0) {
      const double h = 30.0 / 86400;
      const double t0 = std::max(e.BeginOccTime, tm - h), t1 = std::min(e.EndOccTime, tm + h);
      const Vec3 velocity =
          (kAuKm / ((t1 - t0) * 86400)) * (ChebPosition(e, t1) - ChebPosition(e, t0));
      const Vec3 star = TrueStarDirection(e);
      const double v = Norm(velocity - Dot(velocity, star) * star);  // km/s
      EXPECT_GT(e.Duration, 0.98 * e.Diameter / (v + 0.47)) << "v = " << v;
      if (v > 0.6) {
        EXPECT_LT(e.Duration, 1.02 * e.Diameter / (v - 0.47)) << "v = " << v;
      }
    }

    // Magnitude drop of the combined light.
    const double mv = e.Mv * 0.01;
    EXPECT_NEAR(std::log(1 + std::pow(2.512, e.AstMag - mv)) / std::log(2.512), e.Drop, 1e-9);
    EXPECT_GT(e.Drop, 0.0);

    // Sun, Moon and Moon phase from the ephemeris, computed here.
    const double t_et = tm + 69.2 / 86400;
    double sun[6], moon[6];
    ASSERT_EQ(0, EphemerisQuery(eph, t_et + 2400000.5, 11, 3, sun, 0));
    ASSERT_EQ(0, EphemerisQuery(eph, t_et + 2400000.5, 10, 3, moon, 0));
    const Vec3 vs(sun[0], sun[1], sun[2]), vm(moon[0], moon[1], moon[2]);
    const Vec3 star = TrueStarDirection(e);
    const double phase_angle = std::acos(Dot(vs - vm, -vm) / (Norm(vs - vm) * Norm(vm)));
    EXPECT_NEAR(50.0 * (1 + std::cos(phase_angle)), e.MoonPhase, 0.01);
    // The program measures from the stretched star direction: up to 0.2 degree off.
    EXPECT_NEAR(std::acos(Dot(star, vs) / Norm(vs)), e.SunDist, 0.2 * kDeg);
    EXPECT_NEAR(std::acos(Dot(star, vm) / Norm(vm)), e.MoonDist, 0.2 * kDeg);

    // Path uncertainty: the one-sigma angle at the asteroid's distance.
    EXPECT_NEAR(Norm(ChebPosition(e, tm)) * kAuKm * e.EphemerisUncertainty, e.PathUncertainty,
                0.01 * e.PathUncertainty + 1e-9);
  }
  CloseEphemeris(eph);
}

// ---- The fixture's events against an independent geometry -----------------------
TEST(EventValidation, FixtureEventsAgreeWithAnIndependentShadowComputation) {
  const std::string astorb = umtest::TestData("data/catalogs/astorb_events.dat");
  const std::string tycho = umtest::TestData("data/catalogs/tycho2_events.dat");
  const std::string jpl = umtest::TestData("data/ephem/de405_2022_2024.405");
  CalculationRun run(astorb, tycho, jpl,
                     "int StartYear 2023\nint StartMonth 12\nint StartDay 20\nint EndYear 2023\n"
                     "int EndMonth 12\nint EndDay 31\n");
  EventList* events = run.Events();
  ASSERT_EQ(3, events->Count());

  // The asteroids and stars, from the same files.
  UMRunData catalogs;
  {
    AsteroidCatalogReader asteroids(&run.Views().astorb, astorb.c_str());
    StarCatalogReader stars(&run.Views().tycho, tycho.c_str());
    CaptureStdout();
    ASSERT_EQ(0, asteroids.Run(&catalogs));
    ASSERT_EQ(0, stars.Run(&catalogs));
    GetCapturedStdout();
  }
  static char names[kMaxEphemerisConstants][6];
  static double values[kMaxEphemerisConstants];
  JplEphemeris* eph = OpenEphemeris(jpl.c_str(), names, values);
  ASSERT_NE(nullptr, eph);
  // The run's model: barycentric with relativity; this catalog has none of the
  // big asteroids, so their pulls are left out.
  umtest::ReferenceOrbit reference(
      eph, umtest::ReferenceForces::FromFile(eph, eph->ncon, names, values, true));

  for (int i = 0; i < events->Count(); ++i) {
    const OccultationEvent& e = *events->Item(i);
    SCOPED_TRACE("asteroid " + std::to_string(e.AsteroidID));
    const AsteroidRecord* asteroid = nullptr;
    for (int k = 0; k < catalogs.Asteroids(0)->Count(); ++k)
      if (catalogs.Asteroids(0)->Item(k)->ID == e.AsteroidID)
        asteroid = catalogs.Asteroids(0)->Item(k);
    const StarRecord* star = nullptr;
    for (int k = 0; k < catalogs.Stars(0)->Count(); ++k)
      if (catalogs.Stars(0)->Item(k)->Id == e.Star) star = catalogs.Stars(0)->Item(k);
    ASSERT_NE(nullptr, asteroid);
    ASSERT_NE(nullptr, star);

    // The event's own closest approach of the axis to the geocentre, to the second.
    double t_event = e.BeginOccTime, d_event = 1e300;
    for (double t = e.BeginOccTime; t <= e.EndOccTime; t += 1.0 / 86400) {
      const double d = StretchedAxisDistance(ChebPosition(e, t), e);
      if (d < d_event) d_event = d, t_event = t;
    }

    // Independent: Runge-Kutta orbit to shortly before the event, then the axis
    // distance in true coordinates with the star moved by its proper motion.
    const double dt_days = e.DeltaT / 86400;
    const double t_start = e.BeginOccTime - 0.01;
    const umtest::ReferenceOrbit::System near = reference.Propagate(
        reference.Start(umtest::InitialState(*asteroid), asteroid->ObservationEpoch),
        asteroid->ObservationEpoch, t_start + dt_days,
        static_cast<int>((t_start - asteroid->ObservationEpoch) * 16));
    auto geocentric = [&](double t_ut) {
      const umtest::ReferenceOrbit::System s =
          reference.Propagate(near, t_start + dt_days, t_ut + dt_days, 50);
      double g[3];
      reference.Astrometric(s, t_ut + dt_days, g);
      return Vec3(g[0] * kAuKm, g[1] * kAuKm, g[2] * kAuKm);
    };
    // The star seen from the Earth: its barycentric place at the distance of its
    // parallax, less the Earth's barycentric position (the exact form of the
    // annual parallax).
    auto direction = [&](double t_ut) {
      const double years = (t_ut + dt_days - 51544.5) / 365.25;
      const Vec3 u(Polar(star->RA() + static_cast<double>(star->PmRaCoordRadYr) * years,
                         star->Dec() + static_cast<double>(star->PmDecRadYr) * years));
      if (star->ParallaxRad == 0.0f) return u;
      double earth[6];
      EXPECT_EQ(0, EphemerisQuery(eph, t_ut + dt_days + 2400000.5, 3, 12, earth, 0));
      const Vec3 seen =
          (1.0 / static_cast<double>(star->ParallaxRad)) * u - Vec3(earth[0], earth[1], earth[2]);
      return (1.0 / Norm(seen)) * seen;
    };
    auto axis_distance = [&](double t_ut) {
      const Vec3 g = geocentric(t_ut), s = direction(t_ut);
      return Norm(g - Dot(g, s) * s);
    };
    const double t_independent = Minimum(axis_distance, e.BeginOccTime, e.EndOccTime);
    // Measured: 1.34 s (38 Leda), 0.78 s, 0.45 s.
    EXPECT_NEAR(t_independent, t_event, 3.0 / 86400) << "closest approach within 3 s";

    // The ground point under the axis at the event's instant: the line meets the
    // WGS84 ellipsoid; ERFA's precession, nutation, sidereal time and geodetic
    // conversion.
    const Vec3 g = geocentric(t_event), s = direction(t_event);
    const double a = 6378.137, b = a * (1 - 1 / 298.257223563);
    // |(g + l s) scaled by (1/a, 1/a, 1/b)| = 1, the root nearer the asteroid.
    const Vec3 gs(g.x() / a, g.y() / a, g.z() / b), ss(s.x() / a, s.y() / a, s.z() / b);
    const double qa = Dot(ss, ss), qb = 2 * Dot(gs, ss), qc = Dot(gs, gs) - 1;
    const double disc = qb * qb - 4 * qa * qc;
    if (!e.Central || disc <= 0) continue;
    const double l = (-qb + std::sqrt(disc)) / (2 * qa);
    const Vec3 ground = ErfaEarthRotation(t_event, dt_days) * (g + l * s);
    double xyz[3] = {ground.x() * 1000, ground.y() * 1000, ground.z() * 1000}, lon, lat, height;
    ASSERT_EQ(0, eraGc2gd(ERFA_WGS84, xyz, &lon, &lat, &height));

    // The program's ground point at the same instant, from its stored path.
    const Vec3 a_stretched = kAuKm * Stretch(ChebPosition(e, t_event));
    const Vec3 s_stretched = StretchedDirection(e.StarRA, e.StarDec);
    ASSERT_LT(AxisDistance(a_stretched, s_stretched), kR) << "central at its closest approach";
    double plon, plat;
    GroundPosition(eph, ShadowPoint(a_stretched, s_stretched), t_event, e.DeltaT, &plon, &plat);
    const double km = kR * std::acos(std::sin(lat) * std::sin(plat) +
                                     std::cos(lat) * std::cos(plat) * std::cos(lon - plon));
    // Measured: 37 m (38 Leda), 35 m, 9 m.
    EXPECT_LT(km, 0.075) << "ground track within 75 m";
    RecordProperty("ground_km_" + std::to_string(e.AsteroidID), std::to_string(km));
    RecordProperty("time_s_" + std::to_string(e.AsteroidID),
                   std::to_string((t_independent - t_event) * 86400));
  }
  CloseEphemeris(eph);
}

// ---- The integration going on against restarting at every output -------------
TEST(EventValidation, ContinuousAndRestartedOrbitsGiveTheSameEvents) {
  const std::string astorb = umtest::TestData("data/catalogs/astorb_events.dat");
  const std::string tycho = umtest::TestData("data/catalogs/tycho2_events.dat");
  const std::string jpl = umtest::TestData("data/ephem/de405_2022_2024.405");
  const std::string period =
      "int StartYear 2023\nint StartMonth 12\nint StartDay 20\nint EndYear 2023\n"
      "int EndMonth 12\nint EndDay 31\n";
  CalculationRun going_on(astorb, tycho, jpl, period + "int ContinuousOrbits 1\n");
  CalculationRun restarted(astorb, tycho, jpl, period + "int ContinuousOrbits 0\n");
  ASSERT_EQ(3, going_on.Events()->Count());
  ASSERT_EQ(restarted.Events()->Count(), going_on.Events()->Count());
  double worst_m = 0;
  for (int i = 0; i < going_on.Events()->Count(); ++i) {
    const OccultationEvent& a = *going_on.Events()->Item(i);
    const OccultationEvent& b = *restarted.Events()->Item(i);
    EXPECT_EQ(a.AsteroidID, b.AsteroidID);
    EXPECT_EQ(StarIdText(a.Star), StarIdText(b.Star));
    EXPECT_EQ(a.BeginOccTime, b.BeginOccTime) << a.AsteroidID;
    EXPECT_EQ(a.EndOccTime, b.EndOccTime) << a.AsteroidID;
    for (int k = 0; k <= 20; ++k) {
      const double t = a.BeginOccTime + (a.EndOccTime - a.BeginOccTime) * k / 20;
      worst_m = std::max(worst_m, Norm(ChebPosition(a, t) - ChebPosition(b, t)) * kAuKm * 1000);
    }
  }
  // Measured: 2.2 cm (the two ways must agree within 10 cm).
  EXPECT_LT(worst_m, 0.05);
  RecordProperty("worst_m", std::to_string(worst_m));
  std::printf("paths of the two ways differ by at most %.4f m\n", worst_m);
}

// ---- The report's nearest point for a site on the track, recomputed -------------
TEST(EventValidation, ReportedNearestPointOfASiteOnTheTrack) {
  // The report of the site "OnTrack" (longitude -43.238, latitude 49.907) on the
  // ground track of 38 Leda, written by the report e2e case from the fixture.
  const std::string report =
      umtest::ReadGolden(umtest::TestData("e2e/cases/report_run_for_sites/expected/OnTrack.txt"));
  const size_t row = report.find("\n2023/");
  ASSERT_NE(std::string::npos, row);
  int year, month, day, hour, minute, second, number;
  char name[32];
  double diameter, magnitude, drop, distance;
  ASSERT_EQ(12, std::sscanf(report.c_str() + row + 1, "%d/%d/%d %d:%d:%d %d %18c %lf %lf %lf %lf",
                            &year, &month, &day, &hour, &minute, &second, &number, name, &diameter,
                            &magnitude, &drop, &distance));
  const double reported_time = MjdFromCalendar(year, month, day, hour, minute, second);

  // The event's stored path, and the ground point under the axis found here: the
  // WGS84 ellipsoid, ERFA's precession, nutation, sidereal time and geodetic
  // conversion.
  UMRunData store;
  ASSERT_TRUE(umtest::LoadEvents(
      umtest::TestData("e2e/cases/calculation_finds_real_events/expected/results.bin"), &store));
  const OccultationEvent* leda = umtest::FindAsteroidEvent(&store, 38);
  ASSERT_NE(nullptr, leda);
  const double site_lon = -43.238 * kDeg, site_lat = 49.907 * kDeg;
  auto ground_distance = [&](double t) {
    const Vec3 g = kAuKm * ChebPosition(*leda, t);
    const Vec3 s = TrueStarDirection(*leda);
    const double a = 6378.137, b = a * (1 - 1 / 298.257223563);
    const Vec3 gs(g.x() / a, g.y() / a, g.z() / b), ss(s.x() / a, s.y() / a, s.z() / b);
    const double qa = Dot(ss, ss), qb = 2 * Dot(gs, ss), qc = Dot(gs, gs) - 1;
    const double l = (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
    const Vec3 p = ErfaEarthRotation(t, leda->DeltaT / 86400) * (g + l * s);
    double xyz[3] = {p.x() * 1000, p.y() * 1000, p.z() * 1000}, lon, lat, height;
    EXPECT_EQ(0, eraGc2gd(ERFA_WGS84, xyz, &lon, &lat, &height));
    return 6378.137 * std::acos(std::sin(lat) * std::sin(site_lat) +
                                std::cos(lat) * std::cos(site_lat) * std::cos(lon - site_lon));
  };
  const double t_min =
      Minimum(ground_distance, reported_time - 60.0 / 86400, reported_time + 60.0 / 86400);
  // The report samples every second (the shadow crosses some 4 km of ground a
  // second here) and prints whole km and seconds.
  // Measured: 4 m from the site, the reported distance 4 m off, 0.0078 s.
  EXPECT_LT(ground_distance(t_min), 0.01);
  EXPECT_NEAR(distance, ground_distance(t_min), 0.01);
  EXPECT_NEAR(reported_time, t_min, 0.016 / 86400);
  RecordProperty("nearest_km", std::to_string(ground_distance(t_min)));
  RecordProperty("reported_minus_nearest_km", std::to_string(distance - ground_distance(t_min)));
  RecordProperty("nearest_time_s", std::to_string((reported_time - t_min) * 86400));
}

// ---- The circumstances at sites near the track -------------------------------
TEST(EventValidation, LocalCircumstancesOfSitesAcrossTheTrack) {
  // 38 Leda's stored path; sites on the track and north of it. Independent: the
  // site on the WGS84 ellipsoid by ERFA (eraGd2gc), turned to J2000 by ERFA's
  // precession, nutation and sidereal time; the shadow's axis relative to it on
  // the fundamental plane, searched for its closest approach and for the
  // instants it is one radius away.
  UMRunData store;
  ASSERT_TRUE(umtest::LoadEvents(
      umtest::TestData("e2e/cases/calculation_finds_real_events/expected/results.bin"), &store));
  const OccultationEvent* leda = umtest::FindAsteroidEvent(&store, 38);
  ASSERT_NE(nullptr, leda);
  static char names[kMaxEphemerisConstants][6];
  static double values[kMaxEphemerisConstants];
  JplEphemeris* eph =
      OpenEphemeris(umtest::TestData("data/ephem/de405_2022_2024.405").c_str(), names, values);
  ASSERT_NE(nullptr, eph);
  const double radius = leda->Diameter / 2, dt_days = leda->DeltaT / 86400;
  const Vec3 s = TrueStarDirection(*leda);
  struct Case {
    double lon_deg, lat_deg, height_m;
  };
  // On the track, then 0.3, 0.7 and 1.2 degrees east of it (18, 43 and 73 km:
  // inside, near the edge and outside the 92 km shadow); the last two again on
  // mountains (the star 44 degrees up: 3 km of height move the site's place on
  // the fundamental plane by 2.2 km).
  const Case cases[] = {{-43.238, 49.907, 0}, {-42.938, 49.907, 0},    {-42.538, 49.907, 0},
                        {-42.038, 49.907, 0}, {-42.938, 49.907, 3000}, {-42.538, 49.907, 4800}};
  std::map<double, double> flat_km;  // by longitude
  int inside = 0, outside = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("site at latitude " + std::to_string(c.lat_deg));
    double xyz[3];
    ASSERT_EQ(0, eraGd2gc(ERFA_WGS84, c.lon_deg * kDeg, c.lat_deg * kDeg, c.height_m, xyz));
    const Vec3 site_fixed(xyz[0] / 1000, xyz[1] / 1000, xyz[2] / 1000);
    auto plane_distance = [&](double t) {
      const Vec3 site = Transpose(ErfaEarthRotation(t, dt_days)) * site_fixed;
      const Vec3 d = kAuKm * ChebPosition(*leda, t) - site;
      return Norm(d - Dot(d, s) * s);
    };
    const double t_closest = Minimum(plane_distance, leda->BeginOccTime, leda->EndOccTime);
    const double d_closest = plane_distance(t_closest);
    auto crossing = [&](double t_in, double t_out) {
      for (int k = 0; k < 60; ++k) {
        const double m = (t_in + t_out) / 2;
        (plane_distance(m) < radius ? t_in : t_out) = m;
      }
      return (t_in + t_out) / 2;
    };

    ZEDCheb cheb(nullptr, leda->ChebDegree, leda->ChebX.data(), leda->ChebY.data(),
                 leda->ChebZ.data(), leda->BeginOccTime, leda->EndOccTime);
    // Guessed 20 s off, as the one-second ground search never is.
    const LocalCircumstances local = LocalCircumstancesAt(
        eph, &cheb, s, leda->DeltaT, c.lon_deg * kDeg, c.lat_deg * kDeg, c.height_m / 1000, radius,
        leda->PathUncertainty, t_closest + 20.0 / 86400);
    ASSERT_TRUE(local.valid);
    if (c.height_m == 0) flat_km[c.lon_deg] = local.distance_km;
    if (c.height_m > 0) {
      // The height moves the site by h cos(alt) at most across the shadow.
      RecordProperty("height_moves_km_" + std::to_string(static_cast<int>(c.height_m)),
                     std::to_string(local.distance_km - flat_km[c.lon_deg]));
      EXPECT_GT(std::fabs(local.distance_km - flat_km[c.lon_deg]), 0.1);
    }
    // Measured: 0.00036 s and 0.017 m or less (the program's own Earth
    // orientation and site ellipsoid against ERFA's).
    EXPECT_NEAR(t_closest, local.closest_ut, 0.0008 / 86400);
    EXPECT_NEAR(d_closest, local.distance_km, 0.00004);
    ASSERT_EQ(d_closest < radius, local.inside);
    if (local.inside) {
      ++inside;
      const double t_d = crossing(t_closest, t_closest - 60.0 / 86400);
      const double t_r = crossing(t_closest, t_closest + 60.0 / 86400);
      // Measured: 0.00013 s at most over chords of 26, 24 and 10 s (the motion
      // taken as straight over the chord).
      EXPECT_NEAR(t_d, local.disappear_ut, 0.0003 / 86400);
      EXPECT_NEAR(t_r, local.reappear_ut, 0.0003 / 86400);
      RecordProperty("disappear_s_" + std::to_string(inside),
                     std::to_string((local.disappear_ut - t_d) * 86400));
    } else {
      ++outside;
    }
    // The window: the chord widened by one sigma either way, at the plane speed.
    const double speed = local.plane_speed_km_s;
    EXPECT_NEAR((local.window_end_ut - local.window_begin_ut) * 86400,
                2 *
                    (std::sqrt(std::max(0.0, radius * radius - d_closest * d_closest)) +
                     leda->PathUncertainty) /
                    speed,
                0.01);
    // The ground speed over the site: the ground points of the axis a second
    // apart on the ellipsoid (ERFA) near the closest approach.
    auto ground_point = [&](double t) {
      const Vec3 g = kAuKm * ChebPosition(*leda, t);
      const double a = 6378.137, b = a * (1 - 1 / 298.257223563);
      const Vec3 gs(g.x() / a, g.y() / a, g.z() / b), ss(s.x() / a, s.y() / a, s.z() / b);
      const double qa = Dot(ss, ss), qb = 2 * Dot(gs, ss), qc = Dot(gs, gs) - 1;
      const double l = (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
      return ErfaEarthRotation(t, dt_days) * (g + l * s);
    };
    if (&c == &cases[0]) {
      const double ground_speed =
          Norm(ground_point(t_closest + 0.5 / 86400) - ground_point(t_closest - 0.5 / 86400));
      // Measured: 4.537 against 4.548 km/s, 0.26% (the horizontal plane against
      // the ellipsoid's curve over the 4.5 km the shadow moves in a second).
      EXPECT_NEAR(ground_speed, local.ground_speed_km_s, 0.005 * ground_speed);
      RecordProperty("ground_speed_km_s", std::to_string(local.ground_speed_km_s));
      RecordProperty("ground_speed_reference_km_s", std::to_string(ground_speed));
    }
  }
  EXPECT_EQ(5, inside);
  EXPECT_EQ(1, outside);
  CloseEphemeris(eph);
}

}  // namespace
