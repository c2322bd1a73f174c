// The run's one clock where the first ET - UT table drifted (2000 to 2005): a
// calculation of November 2003 on the real data (tools/make-data.sh), its
// events and orbits against TT - UTC from the leap seconds, found here with
// ERFA. The orbits once took 71.9 s from the old table while the Earth was
// turned with 64.184 s: 36 of the run's 37 events came 7 to 8 s early.
#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "astro/Constants.h"
#include "astro/Vec3.h"
#include "catalogs/AsteroidCatalogReader.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/CatalogData.h"
#include "ephem/BigAsteroidFit.h"
#include "ephem/BigAsteroids.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "support/EventFiles.h"
#include "support/PlainViews.h"
#include "support/ReferenceOrbit.h"
#include "support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using umtest::ReferenceForces;
using umtest::ReferenceOrbit;

// TT - UTC (s) at an MJD (UTC): 32.184 s + TAI - UTC of ERFA's leap seconds.
double LeapSecondsTtMinusUtc(double mjd_utc) {
  int year, month, day;
  double fraction, tai_minus_utc = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(0, eraJd2cal(2400000.5, mjd_utc, &year, &month, &day, &fraction));
  EXPECT_EQ(0, eraDat(year, month, day, fraction, &tai_minus_utc));
  return 32.184 + tai_minus_utc;
}

// Golden-section search for the minimum of f over [lo, hi] (MJD).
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

// Distance (km) of the star's line through the geocentre from a place g (km).
double AxisKm(const Vec3& g, const Vec3& star) { return Norm(g - Dot(g, star) * star); }

// The first 600 asteroids over 2003 November 1 to 11, run once for the suite
// without ET_UT (the leap seconds decide), the catalog and the ephemeris read
// here, and the run's force model with Ceres, Pallas and Vesta.
class November2003 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string astorb = umtest::GeneratedData("astorb.dat");
    const std::string stars = umtest::GeneratedData("stars.cat");
    const std::string jpl = umtest::GeneratedData("unxp2000.405");
    if (astorb.empty() || stars.empty() || jpl.empty()) return;
    umtest::TempDir work;
    umtest::WriteFile(work.File("umbracast.config"),
                      "string AstOrbFilePath " + astorb + "\nstring StarCatalogFilePath " + stars +
                          "\nstring JPLEphemFilePath " + jpl + "\nint ScanStep 1440\n");
    umtest::WriteFile(work.File("p.config"),
                      "int StartYear 2003\nint StartMonth 11\nint StartDay 1\nint EndYear 2003\n"
                      "int EndMonth 11\nint EndDay 11\nint EndAsteroidNumber 600\nint Threads 2\n"
                      "string OutputEventsFilePath results.bin\n");
    const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"p.config"});
    ASSERT_EQ(0, run.status) << run.out.substr(0, 3000);
    // The run says which clock it took.
    EXPECT_NE(std::string::npos, run.out.find("ET - UT = 64.184 s (TT - UTC from the leap seconds"))
        << run.out.substr(0, 3000);
    events_ = new UMRunData;
    ASSERT_TRUE(umtest::LoadEvents(work.File("results.bin"), events_));
    catalog_ = new CatalogData;
    umtest::PlainViews views;
    AsteroidCatalogReader reader(&views.astorb, astorb.c_str());
    CaptureStdout();
    ASSERT_EQ(0, reader.Run(catalog_));
    GetCapturedStdout();
    ephemeris_ = OpenEphemeris(jpl.c_str(), names_, values_);
    ASSERT_NE(nullptr, ephemeris_);
  }
  static void TearDownTestSuite() {
    delete events_;
    delete catalog_;
    if (ephemeris_ != nullptr) CloseEphemeris(ephemeris_);
    events_ = nullptr;
    catalog_ = nullptr;
    ephemeris_ = nullptr;
  }
  void SetUp() override {
    if (ephemeris_ == nullptr || events_ == nullptr)
      GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
    const int ncon = ephemeris_->ncon;
    model_ = EphemerisModel(ForceModel::kFull, ephemeris_, ncon, names_, values_);
    forces_ = ReferenceForces::FromFile(ephemeris_, ncon, names_, values_, true);
    for (int i = 0; i < 3; ++i) {
      const AsteroidRecord* a = Find(kBigAsteroidConstants[i].number);
      ASSERT_NE(nullptr, a);
      const double gm = BigAsteroidGm(i, ncon, names_, values_);
      bodies_.push_back({a->ID, gm, ElementsOf(*a)});
      forces_.big.push_back({a->ID, gm, umtest::InitialState(*a)});
    }
    epoch_ = bodies_[0].elements.epoch_et;
    ASSERT_TRUE(
        FitBigAsteroids(&big_, ephemeris_, model_, bodies_, kStart - 60, epoch_ + 64).empty());
    model_.big_asteroids = &big_;
  }
  static const AsteroidRecord* Find(int32_t number) {
    for (int i = 0; i < catalog_->Asteroids(0)->Count(); ++i)
      if (catalog_->Asteroids(0)->Item(i)->ID == number) return catalog_->Asteroids(0)->Item(i);
    return nullptr;
  }
  static EventList* Events() { return events_->Events(); }

  static constexpr double kStart = 52944.0;  // 2003 November 1, 0h UTC
  static UMRunData* events_;
  static CatalogData* catalog_;
  static JplEphemeris* ephemeris_;
  static char names_[kMaxEphemerisConstants][6];
  static double values_[kMaxEphemerisConstants];
  OrbitModel model_;
  ReferenceForces forces_;
  std::vector<BigAsteroids::Body> bodies_;
  BigAsteroids big_;
  double epoch_ = 0;
};
UMRunData* November2003::events_ = nullptr;
CatalogData* November2003::catalog_ = nullptr;
JplEphemeris* November2003::ephemeris_ = nullptr;
char November2003::names_[kMaxEphemerisConstants][6];
double November2003::values_[kMaxEphemerisConstants];

// Every event: the geometry's ET - UT is the leap seconds' TT - UTC, the orbit
// is integrated to UT + that, and the stored path is where an independent
// light-time computation from that state (the reference's integration back
// over the light time, not the program's series) puts the asteroid then.
TEST_F(November2003, TheOrbitsAndTheEventsRunOnTheLeapSecondsClock) {
  ASSERT_GE(Events()->Count(), 30) << "the run found some 37 events";
  const ReferenceOrbit light(
      ephemeris_, ReferenceForces::FromFile(ephemeris_, ephemeris_->ncon, names_, values_, true));
  double worst_km = 0, least_shift_km = 1e300;
  for (int i = 0; i < Events()->Count(); ++i) {
    const OccultationEvent& e = *Events()->Item(i);
    SCOPED_TRACE("asteroid " + std::to_string(e.AsteroidID));
    const double tm = (e.BeginOccTime + e.EndOccTime) / 2;
    const double dt = LeapSecondsTtMinusUtc(tm);
    EXPECT_EQ(64.184, dt);
    EXPECT_EQ(dt, e.DeltaT) << "the geometry's clock";
    const AsteroidRecord* a = Find(e.AsteroidID);
    ASSERT_NE(nullptr, a);
    UMAstOrbCalc calc(nullptr, ephemeris_, model_, a->ID, ElementsOf(*a),
                      std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    Vec3 ignored;
    ASSERT_EQ(0, calc.ProcessAsteroid(tm, &ignored));
    // The orbit's clock, to 10 microseconds.
    EXPECT_NEAR(tm + dt / 86400, calc.Time(), 1e-10) << "the orbit's clock";
    // From the orbit's state to UT + TT - UTC (whatever time the orbit took),
    // then the light time, both by the reference's integration.
    const double t_et = tm + dt / 86400;
    const ReferenceOrbit::System state =
        light.Propagate({{{calc.State()[1], calc.State()[2], calc.State()[3]},
                          {calc.State()[4], calc.State()[5], calc.State()[6]}}},
                        calc.Time(), t_et, 4);
    double independent[3], stored[3];
    light.Astrometric(state, t_et, independent);
    umtest::StoredPlaceAu(e, tm, stored);
    const double km = std::sqrt((independent[0] - stored[0]) * (independent[0] - stored[0]) +
                                (independent[1] - stored[1]) * (independent[1] - stored[1]) +
                                (independent[2] - stored[2]) * (independent[2] - stored[2])) *
                      kAuKmDe405;
    worst_km = std::max(worst_km, km);
    // How far the old table's 71.9 s would have put it: the tolerance must
    // stand far below that.
    const ReferenceOrbit::System early = light.Propagate(state, t_et, t_et + 7.7 / 86400, 4);
    double moved[3];
    light.Astrometric(early, t_et + 7.7 / 86400, moved);
    least_shift_km = std::min(least_shift_km,
                              std::sqrt((moved[0] - independent[0]) * (moved[0] - independent[0]) +
                                        (moved[1] - independent[1]) * (moved[1] - independent[1]) +
                                        (moved[2] - independent[2]) * (moved[2] - independent[2])) *
                                  kAuKmDe405);
  }
  std::printf("stored paths within %.4f km of the leap seconds' orbits; 7.7 s moves one %.1f km\n",
              worst_km, least_shift_km);
  // Measured: 0.0066 km (the run's orbit goes on from day to day, this one is
  // integrated straight to the event; the path's fit; the light time); with
  // the old table's clock 391 km.
  EXPECT_LT(worst_km, 0.013);
  EXPECT_GT(least_shift_km, 10.0);
  RecordProperty("worst_km", std::to_string(worst_km));
  RecordProperty("least_shift_km", std::to_string(least_shift_km));
}

// Two main-belt asteroids' events against a wholly independent orbit (Runge-
// Kutta from the catalog's epoch, 2022, back 19 years, the big asteroids
// integrated along) placed at UT + TT - UTC: the closest approach of the axis
// (the event's stored star place) comes at the same second.
TEST_F(November2003, ClosestApproachesAgreeWithAnIndependentOrbitOnTheLeapSeconds) {
  int checked = 0;
  int32_t previous = 0;
  for (int i = 0; i < Events()->Count() && checked < 2; ++i) {
    const OccultationEvent& e = *Events()->Item(i);
    const AsteroidRecord* a = Find(e.AsteroidID);
    ASSERT_NE(nullptr, a);
    if (a->A < 2.2 || a->A > 3.3 || a->E > 0.2 || a->ObservationEpoch != epoch_ ||
        a->ID == previous)
      continue;
    previous = a->ID;
    ++checked;
    SCOPED_TRACE("asteroid " + std::to_string(e.AsteroidID));
    const Vec3 star(Polar(e.StarRA, e.StarDec));
    // The program's own closest approach on its stored path.
    auto stored_km = [&](double t) {
      double p[3];
      umtest::StoredPlaceAu(e, t, p);
      return AxisKm(kAuKmDe405 * Vec3(p[0], p[1], p[2]), star);
    };
    const double t_event = Minimum(stored_km, e.BeginOccTime, e.EndOccTime);

    ReferenceForces f = forces_;
    f.own_number = a->ID;
    const ReferenceOrbit reference(ephemeris_, f);
    const double dt_days = LeapSecondsTtMinusUtc(e.BeginOccTime) / 86400;
    const double t_near = e.BeginOccTime - 0.01 + dt_days;
    const ReferenceOrbit::System near =
        reference.Propagate(reference.Start(umtest::InitialState(*a), epoch_), epoch_, t_near,
                            static_cast<int>((epoch_ - t_near) * 16));
    auto independent_km = [&](double t_ut) {
      const ReferenceOrbit::System s = reference.Propagate(near, t_near, t_ut + dt_days, 20);
      double g[3];
      reference.Astrometric(s, t_ut + dt_days, g);
      return AxisKm(kAuKmDe405 * Vec3(g[0], g[1], g[2]), star);
    };
    const double t_independent = Minimum(independent_km, e.BeginOccTime, e.EndOccTime);
    const double seconds = (t_event - t_independent) * 86400;
    std::printf("(%d): closest approach %.4f s from the independent orbit's\n", e.AsteroidID,
                seconds);
    // Measured: 0.0009 s (8 Flora) and -0.0014 s (16 Psyche); with the old
    // table's clock -7.70 s for both.
    EXPECT_NEAR(0.0, seconds, 0.003);
    RecordProperty("seconds_" + std::to_string(e.AsteroidID), std::to_string(seconds));
  }
  EXPECT_EQ(2, checked);
}

}  // namespace
