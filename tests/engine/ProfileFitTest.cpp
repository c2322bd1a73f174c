// The profile fit against a known asteroid: (319) Leona's predicted path of
// 2023-12-12 (the quick start's), an ellipse of 80 x 55 km at PA 30 deg moved
// 12 km across the path and 1.5 s along it, and stations across the path whose
// timings come from the geometry computed here apart from the program: ERFA's
// own precession-nutation and sidereal time (IAU 1976/1980, eraPnm80 and
// eraGst94), the stored path summed here, and the times found by bisection of
// the moment the station enters the ellipse in time rather than by meeting a
// straight track.
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "catalogs/Observation.h"
#include "engine/Chords.h"
#include "engine/ProfileFit.h"
#include "engine/Reduction.h"
#include "ephem/JplEphemeris.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "support/EventFiles.h"
#include "support/TestSupport.h"

namespace {

constexpr double kAu = ERFA_DAU / 1000.0;

double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The independent geometry: the station and the shadow on the plane of date of
// the star's astrometric direction.
class Geometry {
 public:
  Geometry(const OccultationEvent& e, double t0) : e_(e) {
    double rnpb[3][3];
    eraPnm80(2400000.5, t0 + e.DeltaT / 86400.0, rnpb);
    std::copy(&rnpb[0][0], &rnpb[0][0] + 9, &rnpb0_[0][0]);
    double s2000[3];
    eraS2c(e.StarRA, e.StarDec, s2000);
    eraRxp(rnpb0_, s2000, s_);
    double z[3] = {0, 0, 1};
    eraPxp(z, s_, east_);
    eraPn(east_, &norm_, east_);
    eraPxp(s_, east_, north_);
  }
  // The Earth-fixed station (km) in the frame of date at t.
  void StationOfDate(const double itrs[3], double t, double out[3]) const {
    double rnpb[3][3], rc2t[3][3], cel[3], in[3] = {itrs[0], itrs[1], itrs[2]};
    eraPnm80(2400000.5, t + e_.DeltaT / 86400.0, rnpb);
    const double gast = eraGst94(2400000.5, t);
    eraCr(rnpb, rc2t);
    eraRz(gast, rc2t);
    eraTrxp(rc2t, in, cel);
    eraRxp(rnpb0_, cel, out);
  }
  void AsteroidOfDate(double t, double out[3]) const {
    double p[3];
    umtest::StoredPlaceAu(e_, t, p);
    for (double& c : p) c *= kAu;
    eraRxp(rnpb0_, p, out);
  }
  // The station against the axis at t, on the plane (km east, north).
  void Relative(const double itrs[3], double t, double* x, double* y) const {
    double r[3], a[3], d[3];
    StationOfDate(itrs, t, r);
    AsteroidOfDate(t, a);
    for (int k = 0; k < 3; ++k) d[k] = r[k] - a[k];
    *x = Dot3(d, east_);
    *y = Dot3(d, north_);
  }
  // The axis's place on the plane at t (km).
  void Axis(double t, double* x, double* y) const {
    double a[3];
    AsteroidOfDate(t, a);
    *x = Dot3(a, east_);
    *y = Dot3(a, north_);
  }
  // The ground point (lon, lat deg) below the plane point (x, y) at t: the
  // line along the star met with the Earth's sphere on the star's side.
  void GroundBelow(double x, double y, double t, double* lon, double* lat) const {
    const double r = 6378.137, h = std::sqrt(r * r - x * x - y * y);
    double p[3], cel[3], itrs[3], rnpb[3][3], rc2t[3][3];
    for (int k = 0; k < 3; ++k) p[k] = x * east_[k] + y * north_[k] + h * s_[k];
    eraTrxp(rnpb0_, p, cel);
    eraPnm80(2400000.5, t + e_.DeltaT / 86400.0, rnpb);
    eraCr(rnpb, rc2t);
    eraRz(eraGst94(2400000.5, t), rc2t);
    eraRxp(rc2t, cel, itrs);
    double elong, phi, height;
    double metres[3] = {itrs[0] * 1000, itrs[1] * 1000, itrs[2] * 1000};
    eraGc2gd(ERFA_WGS84, metres, &elong, &phi, &height);
    *lon = elong * ERFA_DR2D;
    *lat = phi * ERFA_DR2D;
  }

 private:
  const OccultationEvent& e_;
  mutable double rnpb0_[3][3];
  double s_[3], east_[3], north_[3], norm_ = 0;
};

struct Truth {
  double x, y, a, b, pa_deg;
  // The normalized radius squared of the plane point less 1: negative inside.
  double Inside(double px, double py) const {
    const double th = pa_deg * ERFA_DD2R, dx = px - x, dy = py - y;
    const double m = dx * std::sin(th) + dy * std::cos(th),
                 n = dx * std::cos(th) - dy * std::sin(th);
    return m * m / (a * a) + n * n / (b * b) - 1.0;
  }
};

class LeonaProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        umtest::LoadEvents(umtest::TestData("data/events/quickstart_warnings.bin"), &store));
    leona = umtest::FindAsteroidEvent(&store, 319);
    ASSERT_NE(nullptr, leona);
    ephemeris = OpenEphemerisHandle(umtest::TestData("data/ephem/de405_2022_2024.405").c_str(),
                                    nullptr, nullptr);
    ASSERT_TRUE(ephemeris);
    plane = std::make_unique<EventPlane>(ephemeris.get(), *leona);
    ASSERT_TRUE(plane->Valid());
    t0 = plane->Elements().t0_ut;
    geometry = std::make_unique<Geometry>(*leona, t0);
    // The shadow's motion and the across direction (north of the path) here.
    double xa, ya, xb, yb;
    geometry->Axis(t0 - 1.0 / 86400, &xa, &ya);
    geometry->Axis(t0 + 1.0 / 86400, &xb, &yb);
    speed = std::hypot(xb - xa, yb - ya) / 2.0;
    ux = (xb - xa) / 2.0 / speed, uy = (yb - ya) / 2.0 / speed;
    nx = -uy, ny = ux;
    if (ny < 0) nx = -nx, ny = -ny;  // Leona's path runs east-west
    truth = {12.0 * nx + 1.5 * speed * ux, 12.0 * ny + 1.5 * speed * uy, 40.0, 27.5, 30.0};
    // Twelve stations across the path, the outer ones beyond the body.
    const double across[] = {-50, -33, -22, -14, -6, 2, 10, 18, 26, 34, 44, 70};
    double axis_x, axis_y;
    geometry->Axis(t0, &axis_x, &axis_y);
    for (double o : across) {
      Station s;
      geometry->GroundBelow(axis_x + o * nx, axis_y + o * ny, t0, &s.lon, &s.lat);
      s.height_m = 350.0;
      double xyz[3];
      eraGd2gc(ERFA_WGS84, s.lon * ERFA_DD2R, s.lat * ERFA_DD2R, s.height_m, xyz);
      for (int k = 0; k < 3; ++k) s.itrs[k] = xyz[k] / 1000.0;
      stations.push_back(s);
    }
  }

  struct Station {
    double lon, lat, height_m, itrs[3];
  };

  // The true D and R of a station: the ellipse's inside in time, sampled
  // every 0.25 s over two minutes and bisected to a microsecond.
  bool TrueTimes(const Station& s, const Truth& t, double* d, double* r) const {
    auto f = [&](double mjd) {
      double x, y;
      geometry->Relative(s.itrs, mjd, &x, &y);
      return t.Inside(x, y);
    };
    const double step = 0.25 / 86400;
    std::vector<double> roots;
    double prev_t = t0 - 60.0 / 86400, prev = f(prev_t);
    for (int k = 1; k <= 480; ++k) {
      const double tt = t0 - 60.0 / 86400 + k * step, v = f(tt);
      if ((prev < 0) != (v < 0)) {
        double lo = prev_t, hi = tt;
        for (int i = 0; i < 60; ++i) {
          const double mid = (lo + hi) / 2;
          ((f(mid) < 0) == (prev < 0) ? lo : hi) = mid;
        }
        roots.push_back((lo + hi) / 2);
      }
      prev_t = tt, prev = v;
    }
    if (roots.size() != 2) return false;
    *d = roots[0], *r = roots[1];
    return true;
  }

  // The reports of the stations with Gaussian noise of sigmas 0.05 to 0.3 s.
  std::vector<Observation> Reports(const Truth& t, std::mt19937_64* rng,
                                   const std::vector<size_t>& which) const {
    std::vector<Observation> out;
    std::normal_distribution<double> gauss;
    for (size_t i : which) {
      const Station& s = stations[i];
      Observation o;
      o.where = "station " + std::to_string(i);
      o.lon_deg = s.lon, o.lat_deg = s.lat, o.height_m = s.height_m;
      double d, r;
      if (TrueTimes(s, t, &d, &r)) {
        o.result = ObservationResult::kPositive;
        o.disappear_sigma_s = 0.05 + 0.25 * static_cast<double>(i % 4) / 3.0;
        o.reappear_sigma_s = 0.3 - 0.25 * static_cast<double>(i % 3) / 2.0;
        o.disappear_utc = d + gauss(*rng) * o.disappear_sigma_s / 86400;
        o.reappear_utc = r + gauss(*rng) * o.reappear_sigma_s / 86400;
      } else {
        o.result = ObservationResult::kMiss;
        o.watched_from_utc = t0 - 120.0 / 86400;
        o.watched_to_utc = t0 + 120.0 / 86400;
      }
      out.push_back(o);
    }
    return out;
  }

  ProfileFit Fit(const std::vector<Observation>& reports, const ProfileOptions& options,
                 ChordSet* chords_out = nullptr) const {
    ChordSet chords;
    const Status made = ChordsOf(*plane, *leona, reports, &chords);
    EXPECT_TRUE(made.ok()) << made.Text();
    if (chords_out) *chords_out = chords;
    return FitProfile(ProfileDataOf(chords), options);
  }

  std::vector<size_t> All() const {
    std::vector<size_t> all;
    for (size_t i = 0; i < stations.size(); ++i) all.push_back(i);
    return all;
  }

  UMRunData store;
  const OccultationEvent* leona = nullptr;
  EphemerisHandle ephemeris;
  std::unique_ptr<EventPlane> plane;
  std::unique_ptr<Geometry> geometry;
  double t0 = 0, speed = 0, ux = 0, uy = 0, nx = 0, ny = 0;
  Truth truth{};
  std::vector<Station> stations;
};

double PaDifference(double a, double b) { return std::fmod(a - b + 450.0, 180.0) - 90.0; }

// Without noise the program's chords lie on the true limb, and the fit gives
// the truth back; with noise it comes within its figures.
TEST_F(LeonaProfile, RecoversTheKnownEllipse) {
  std::mt19937_64 rng(7);
  const std::vector<Observation> exact = [&] {
    std::vector<Observation> r = Reports(truth, &rng, All());
    // The times without noise.
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i].result == ObservationResult::kPositive)
        TrueTimes(stations[i], truth, &r[i].disappear_utc, &r[i].reappear_utc);
    return r;
  }();
  int positives = 0;
  for (const auto& o : exact) positives += o.result == ObservationResult::kPositive;
  EXPECT_EQ(8, positives) << "four of the twelve stations miss";
  ChordSet chords;
  ProfileFit fit = Fit(exact, ProfileOptions{}, &chords);
  ASSERT_TRUE(fit.ok) << fit.why;
  EXPECT_EQ(ProfileModel::kEllipse, fit.model);
  // Every program chord end on the true limb: measured at most 0.004 km.
  for (const StationChord& c : chords.positives)
    for (const ChordEnd* end : {&c.d, &c.r}) {
      const double q = truth.Inside(end->at.x_km, end->at.y_km);
      // Measured at most 0.00026 km from the limb.
      EXPECT_NEAR(0.0, q * 27.5 / 2, 0.0005) << "the ends lie on the limb";
    }
  // Measured: centre 0.00011 and 0.00025 km, axes 0.000004 km, angle 0.00075 deg.
  EXPECT_NEAR(truth.x, fit.best.x, 0.0005);
  EXPECT_NEAR(truth.y, fit.best.y, 0.0005);
  EXPECT_NEAR(truth.a, fit.best.a, 0.00001);
  EXPECT_NEAR(truth.b, fit.best.b, 0.00001);
  EXPECT_NEAR(0.0, PaDifference(fit.best.pa_deg, truth.pa_deg), 0.0015);
  const CentreOffset offset = CentreOffsetOf(*plane, fit);
  // Measured: 0.00002 km across, 0.000002 s along.
  EXPECT_NEAR(12.0, offset.across_km, 0.00005);
  EXPECT_NEAR(1.5, offset.along_s, 0.000005);
  EXPECT_EQ(t0, offset.plane.t_ut);
  EXPECT_EQ(fit.best.x, ShadowOffsetOf(*plane, fit).x_km);

  // With the noise of the timings.
  const ProfileFit noisy = Fit(Reports(truth, &rng, All()), ProfileOptions{});
  ASSERT_TRUE(noisy.ok);
  // Measured (seed 7): x -0.13, y 0.20, a -0.37, b 0.06 km, angle -1.37 deg
  // off, with 1-sigma 0.27, 0.62, 1.01, 0.31 km and 2.9 deg; chi-square 9.1
  // for 11 degrees of freedom.
  EXPECT_NEAR(truth.x, noisy.best.x, 0.3);
  EXPECT_NEAR(truth.y, noisy.best.y, 0.4);
  EXPECT_NEAR(truth.a, noisy.best.a, 0.75);
  EXPECT_NEAR(truth.b, noisy.best.b, 0.15);
  EXPECT_NEAR(0.0, PaDifference(noisy.best.pa_deg, truth.pa_deg), 2.8);
  EXPECT_NEAR(9.1, noisy.chi2, 0.1);
  EXPECT_EQ(16 - 5, noisy.dof);
}

// Over 200 draws of the timings' noise the truth lies within the fit's
// stated 1-sigma in about 68% of them, each parameter on its own.
TEST_F(LeonaProfile, TheStatedSigmasHoldTheTruthTwoThirdsOfTheTime) {
  std::mt19937_64 rng(12);
  int within[5] = {};
  const int trials = 200;
  for (int k = 0; k < trials; ++k) {
    const ProfileFit fit = Fit(Reports(truth, &rng, All()), ProfileOptions{});
    ASSERT_TRUE(fit.ok);
    ASSERT_EQ(ProfileModel::kEllipse, fit.model);
    const double off[5] = {fit.best.x - truth.x, fit.best.y - truth.y, fit.best.a - truth.a,
                           fit.best.b - truth.b, PaDifference(fit.best.pa_deg, truth.pa_deg)};
    for (int i = 0; i < 5; ++i) within[i] += std::fabs(off[i]) <= fit.sigma[i];
  }
  // Measured (seed 12): 140, 138, 143, 130, 129 of 200 (70, 69, 71.5, 65,
  // 64.5%). Over 800 draws (seeds 11 to 14) 70.5, 70, 69, 68 and 63%: the
  // angle runs low (the Monte Carlo's sigma 8% under its RMS error before the
  // chi-square growth; 60% then), seed 11 alone giving it 118 (59%).
  for (int i = 0; i < 5; ++i) {
    EXPECT_GE(within[i], 120) << "parameter " << i;
    EXPECT_LE(within[i], 152) << "parameter " << i;
  }
}

// A miss keeps every limb off its line: the best fit's and each Monte Carlo
// draw's. Three chords through the south of the body and a miss just north of
// its true limb, where the chords alone let the ellipse reach across.
TEST_F(LeonaProfile, AMissExcludesEveryLimbThatCrossesIt) {
  std::mt19937_64 rng(3);
  // Stations 3 to 5 (-14, -6, 2 km) are positive; a miss 2 km outside the
  // northern limb.
  std::vector<Observation> reports = Reports(truth, &rng, {3, 4, 5});
  double axis_x, axis_y;
  geometry->Axis(t0, &axis_x, &axis_y);
  // The northern limb across the path from the true centre.
  double reach = 0;
  for (double o = 0; o < 60; o += 0.01)
    if (truth.Inside(truth.x + o * nx, truth.y + o * ny) < 0) reach = o;
  const double across_of_truth = truth.x * nx + truth.y * ny;
  Station s;
  geometry->GroundBelow(axis_x + (across_of_truth + reach + 2.0) * nx,
                        axis_y + (across_of_truth + reach + 2.0) * ny, t0, &s.lon, &s.lat);
  Observation miss;
  miss.where = "the miss";
  miss.lon_deg = s.lon, miss.lat_deg = s.lat, miss.height_m = 0;
  miss.result = ObservationResult::kMiss;
  std::vector<Observation> with_miss = reports;
  with_miss.push_back(miss);
  const ProfileFit free_fit = Fit(reports, ProfileOptions{});
  const ProfileFit held = Fit(with_miss, ProfileOptions{});
  ASSERT_TRUE(free_fit.ok && held.ok);
  ChordSet chords;
  Fit(with_miss, ProfileOptions{}, &chords);
  ASSERT_EQ(1u, chords.misses.size());
  const ProfileData::Miss line = ProfileDataOf(chords).misses[0];
  // The length of the line inside the limb (km); a limb that reaches d km
  // across it cuts about 2 sqrt(2 a d) of it: 1 km for 3 m.
  auto crossing = [&](const Ellipse& e) -> double {
    double entry, exit;
    return LineMeetsEllipse(e, line.x, line.y, line.ux, line.uy, &entry, &exit) ? exit - entry
                                                                                : 0.0;
  };
  // Without the miss the three chords' ellipse reaches across its line.
  // Measured: 95 km of the line inside the free fit's limb.
  EXPECT_GT(crossing(free_fit.best), 10.0);
  ASSERT_EQ(1u, held.clearance_km.size());
  // Measured: the held limb reaches 0.000065 km across the line, 0.13 km of
  // it inside; the worst of the 500 draws 0.29 km of it.
  EXPECT_GT(held.clearance_km[0], -0.00013);
  EXPECT_LT(crossing(held.best), 0.27);
  int crossed = 0;
  for (const Ellipse& e : held.draws) crossed += crossing(e) > 0.6;
  EXPECT_EQ(0, crossed) << "of " << held.draws.size() << " draws";
}

// Two chords give a circle (the ellipse needs three), or the centre of the
// event's diameter; either with the wide error of so few.
TEST_F(LeonaProfile, TwoChordsGiveACircleOrACentreWithItsWideError) {
  std::mt19937_64 rng(5);
  const std::vector<Observation> all = Reports(truth, &rng, All());
  const ProfileFit twelve = Fit(all, ProfileOptions{});
  const std::vector<Observation> two = {all[5], all[7]};
  ASSERT_EQ(ObservationResult::kPositive, two[0].result);
  ASSERT_EQ(ObservationResult::kPositive, two[1].result);
  struct Case {
    ProfileModel asked, fitted;
    const char* fallback;
  };
  const Case cases[] = {
      {ProfileModel::kEllipse, ProfileModel::kCircle,
       "an ellipse takes three positive chords or more"},
      {ProfileModel::kCircle, ProfileModel::kCircle, ""},
      {ProfileModel::kCentre, ProfileModel::kCentre, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ProfileModelName(c.asked));
    ProfileOptions options;
    options.model = c.asked;
    options.diameter_km = 2 * std::sqrt(truth.a * truth.b);
    const ProfileFit fit = Fit(two, options);
    ASSERT_TRUE(fit.ok) << fit.why;
    EXPECT_EQ(c.fitted, fit.model);
    EXPECT_EQ(c.fallback, fit.fallback);
    // Wider than the twelve stations' error (measured 3 to 20 times), and
    // finite; the angle is not fitted.
    EXPECT_GT(fit.sigma[0] + fit.sigma[1], 2 * (twelve.sigma[0] + twelve.sigma[1]));
    EXPECT_TRUE(std::isnan(fit.sigma[4]));
    EXPECT_LT(std::hypot(fit.best.x - truth.x, fit.best.y - truth.y), 15.0);
  }
  // One chord: a circle is not determined; the centre alone is, and a circle
  // asked of it gives way.
  ProfileOptions circle;
  circle.model = ProfileModel::kCircle;
  circle.diameter_km = 60;
  const ProfileFit one = Fit({all[5]}, circle);
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(ProfileModel::kCentre, one.model);
  EXPECT_EQ("a circle takes two positive chords or more", one.fallback);
  EXPECT_FALSE(Fit({all[0]}, ProfileOptions{}).ok) << "a miss alone fits nothing";
}

}  // namespace
