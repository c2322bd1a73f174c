// The station plan's rule (targets, claims, expected chords) and its fence
// lines on the ground, checked against ERFA's ellipsoid and Earth rotation.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "astro/Constants.h"
#include "engine/OccultationEngine.h"
#include "engine/ShadowGeometry.h"
#include "engine/SitePositions.h"
#include "engine/StationPlanner.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "support/EventFiles.h"
#include "support/PlainViews.h"
#include "support/TestSupport.h"

namespace {

// The cases of the rule: a body of radius r and a path 1-sigma s (km).
struct RuleCase {
  int n;
  double radius_km, sigma_km;
};
const RuleCase kRuleCases[] = {{1, 25.0, 136.0}, {2, 25.0, 136.0}, {6, 25.0, 136.0}, {7, 25.0, 0.0},
                               {5, 46.0, 10.0},  {10, 3.0, 300.0}, {12, 100.0, 50.0}};

// The density of where the body's chords fall, integrated by the trapezoid
// rule: an independent form of ChordOffsetCdf.
double CdfByIntegration(double x, double r, double s) {
  const double lo = -r - 12.0 * s - 1.0;
  const int steps = 200000;
  const double h = (x - lo) / steps;
  double sum = 0.0;
  for (int k = 0; k <= steps; ++k) {
    const double u = lo + k * h;
    // The chance the centre lies within r of u, over the body's width.
    const double f = (s > 0.0 ? 0.5 * (std::erf((u + r) / (s * std::sqrt(2.0))) -
                                       std::erf((u - r) / (s * std::sqrt(2.0))))
                              : (std::fabs(u) < r ? 1.0 : 0.0)) /
                     (2.0 * r);
    sum += (k == 0 || k == steps ? 0.5 : 1.0) * f;
  }
  return sum * h;
}

TEST(StationRule, TargetsAreTheMidQuantilesSymmetricAndInOrder) {
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " r " << c.radius_km << " s " << c.sigma_km);
    const std::vector<double> t = TargetOffsets(c.n, c.radius_km, c.sigma_km);
    ASSERT_EQ(static_cast<size_t>(c.n), t.size());
    for (int k = 0; k < c.n; ++k) {
      // Mirror images to the last bit: a centred plan is symmetric.
      EXPECT_EQ(t[k], -t[c.n - 1 - k]);
      if (k > 0) {
        EXPECT_LT(t[k - 1], t[k]);
      }
      // The quantile against the integrated density (measured 4.9e-7 at most;
      // 1.7e-6 for an exact path, the trapezoid's error at the body's edge).
      EXPECT_NEAR((k + 0.5) / c.n, CdfByIntegration(t[k], c.radius_km, c.sigma_km),
                  c.sigma_km > 0.0 ? 1e-6 : 4e-6);
    }
    // An exact path: evenly across the body, each station the middle of its share.
    if (c.sigma_km == 0.0) {
      for (int k = 0; k < c.n; ++k)
        EXPECT_NEAR(-c.radius_km + (2.0 * k + 1.0) * c.radius_km / c.n, t[k], 1e-8);
    }
  }
}

// The expected positives of a plan by drawing the centre: the stations within
// the radius of it, and the lines (runs closer than SameChordKm) that hold one.
void ExpectedByDrawing(const std::vector<double>& x, double r, double s, double* stations,
                       double* chords, double* any) {
  std::mt19937_64 random(12345);
  std::normal_distribution<double> centre(0.0, s);
  const int draws = 400000;
  std::vector<double> sorted = x;
  std::sort(sorted.begin(), sorted.end());
  double n_stations = 0, n_chords = 0, n_any = 0;
  for (int d = 0; d < draws; ++d) {
    const double c = centre(random);
    int hits = 0, lines = 0;
    for (size_t k = 0; k < sorted.size(); ++k) {
      const bool hit = std::fabs(sorted[k] - c) < r;
      hits += hit;
      // A hit opens a new line unless the station before it, on the same line, hit.
      const bool same_line = k > 0 && sorted[k] - sorted[k - 1] < SameChordKm(r);
      if (hit && !(same_line && std::fabs(sorted[k - 1] - c) < r)) ++lines;
    }
    n_stations += hits;
    n_chords += lines;
    n_any += hits > 0;
  }
  *stations = n_stations / draws;
  *chords = n_chords / draws;
  *any = 100.0 * n_any / draws;
}

TEST(StationRule, ExpectedPositivesAgreeWithDrawingTheCentre) {
  const struct {
    std::vector<double> offsets;
    double radius_km, sigma_km;
  } cases[] = {
      {TargetOffsets(6, 25.0, 136.0), 25.0, 136.0},
      {{0.0, 0.0, 0.0, 0.0}, 25.0, 136.0},            // four on one line: one chord
      {{-30.0, 0.05, 0.1, 40.0, 200.0}, 10.0, 60.0},  // two within SameChordKm
      {TargetOffsets(9, 46.0, 10.0), 46.0, 10.0},
  };
  for (const auto& c : cases) {
    double stations, chords, any, drawn_stations, drawn_chords, drawn_any;
    ExpectedPositives(c.offsets, c.radius_km, c.sigma_km, &stations, &chords, &any);
    ExpectedByDrawing(c.offsets, c.radius_km, c.sigma_km, &drawn_stations, &drawn_chords,
                      &drawn_any);
    // 400,000 draws (measured differences 0.0020 stations, 0.0013 chords,
    // 0.07 points of the percent at most).
    EXPECT_NEAR(drawn_stations, stations, 0.004);
    EXPECT_NEAR(drawn_chords, chords, 0.003);
    EXPECT_NEAR(drawn_any, any, 0.15);
  }
}

TEST(StationRule, TheSpreadPlanExpectsMoreChordsThanAllOnTheCentralLineWhenSigmaIsLarge) {
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " r " << c.radius_km << " s " << c.sigma_km);
    double stations, chords, any, c_stations, c_chords, c_any;
    ExpectedPositives(TargetOffsets(c.n, c.radius_km, c.sigma_km), c.radius_km, c.sigma_km,
                      &stations, &chords, &any);
    ExpectedPositives(std::vector<double>(static_cast<size_t>(c.n), 0.0), c.radius_km, c.sigma_km,
                      &c_stations, &c_chords, &c_any);
    const double on_line = PathProbability(0.0, 2.0 * c.radius_km, c.sigma_km) / 100.0;
    EXPECT_NEAR(on_line, c_chords, 1e-12);  // one line, however many stand on it
    EXPECT_NEAR(c.n * on_line, c_stations, 1e-9);
    EXPECT_GE(chords, c_chords - 1e-12);
    EXPECT_GE(any, c_any - 1e-9);
    if (c.n > 1 && c.sigma_km > c.radius_km) {
      EXPECT_GT(chords, 1.5 * c_chords);
    }
  }
}

TEST(StationRule, FixedSitesStayMobileSitesKeepToTheirTravel) {
  const std::vector<double> targets = {-90.0, -30.0, 30.0, 90.0};
  const double inf = INFINITY;
  const struct {
    const char* what;
    std::vector<SiteClaim> sites;
    std::vector<int> chosen;
    std::vector<StationKind> kinds;
  } cases[] = {
      {"a fixed site takes the target nearest it", {{20.0, 0.0, {}}}, {2}, {kFixedSite}},
      {"two fixed sites near one target: the second takes the next nearest left",
       {{25.0, 0.0, {}}, {35.0, 0.0, {}}},
       {2, 3},
       {kFixedSite, kFixedSite}},
      {"a mobile site goes to the target of least travel within its reach",
       {{0.0, 50.0, {95.0, 31.0, 29.0, 92.0}}},
       {2},
       {kMovedSite}},
      {"a fixed site first, then the mobile one to what is left",
       {{0.0, 50.0, {95.0, 31.0, 29.0, 92.0}}, {28.0, 0.0, {}}},
       {1, 2},
       {kMovedSite, kFixedSite}},
      {"the pair of least travel first, whatever the sites' order",
       {{0.0, 100.0, {95.0, 31.0, 29.0, 92.0}}, {40.0, 100.0, {inf, 70.0, 10.0, 50.0}}},
       {1, 2},
       {kMovedSite, kMovedSite}},
      {"out of reach: it stays where it is",
       {{300.0, 20.0, {390.0, 330.0, 270.0, 210.0}}},
       {3},
       {kUnreachedSite}},
  };
  for (const auto& c : cases) {
    std::vector<StationKind> kinds;
    const std::vector<int> chosen = AssignSites(targets, c.sites, &kinds);
    EXPECT_EQ(c.chosen, chosen) << c.what;
    EXPECT_EQ(c.kinds, kinds) << c.what;
    for (size_t i = 0; i < c.sites.size(); ++i)
      if (kinds[i] == kMovedSite) {
        EXPECT_LE(c.sites[i].reach_km[static_cast<size_t>(chosen[i])], c.sites[i].travel_km)
            << c.what;
      }
  }
}

// The real event of (319) Leona in front of Betelgeuse, 2023 December 12, with
// the committed DE405 excerpt.
class LeonaFences : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        umtest::LoadEvents(umtest::TestData("data/events/quickstart_warnings.bin"), &store_));
    leona_ = umtest::FindAsteroidEvent(&store_, 319);
    ASSERT_NE(nullptr, leona_);
    std::snprintf(views_.parameters.JPLEphemFilePath, kLineBufferSize, "%s",
                  umtest::TestData("data/ephem/de405_2022_2024.405").c_str());
    engine_ = std::make_unique<OccultationEngine>(&views_.calc);
    engine_->LoadEphemeris();
    ASSERT_NE(nullptr, engine_->Ephemeris());
    cheb_ = std::make_unique<ZEDCheb>(nullptr, leona_->ChebDegree, leona_->ChebX.data(),
                                      leona_->ChebY.data(), leona_->ChebZ.data(),
                                      leona_->BeginOccTime, leona_->EndOccTime);
  }

  // J2000 to Earth-fixed by ERFA (IAU 1976/1980 precession-nutation, GST 1994).
  Mat3 ErfaRotation(double t_ut) const {
    double r[3][3];
    eraPnm80(2400000.5, t_ut + leona_->DeltaT / kSecondsPerDay, r);
    eraRz(eraGst94(2400000.5, t_ut), r);
    Mat3 m;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m.m[i][j] = r[i][j];
    return m;
  }

  // The place's least distance (km) on the fundamental plane from the
  // shadow's axis, the axis summed from the stored series and the place from
  // ERFA's ellipsoid (the sites' one: WGS84's radius, flattening 1/298.257).
  double AxisDistanceOf(double lon_deg, double lat_deg, double height_m, double guess) const {
    double xyz[3];
    eraGd2gce(kEarthRadiusKm, 1.0 / 298.257, lon_deg * kDegToRad, lat_deg * kDegToRad,
              height_m / 1000.0, xyz);
    const Vec3 fixed(xyz[0], xyz[1], xyz[2]);
    const Vec3 s(Polar(leona_->StarRA, leona_->StarDec));
    auto distance = [&](double t) {
      double a[3];
      umtest::StoredPlaceAu(*leona_, t, a);
      const Vec3 d = kAuKm * Vec3(a[0], a[1], a[2]) - Transpose(ErfaRotation(t)) * fixed;
      return Norm(d - Dot(d, s) * s);
    };
    double lo = guess - 60.0 / kSecondsPerDay, hi = guess + 60.0 / kSecondsPerDay;
    for (int k = 0; k < 200 && hi - lo > 1e-10; ++k) {
      const double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
      (distance(m1) < distance(m2) ? hi : lo) = (distance(m1) < distance(m2) ? m2 : m1);
    }
    return distance(0.5 * (lo + hi));
  }

  umtest::PlainViews views_;
  UMRunData store_;
  const OccultationEvent* leona_ = nullptr;
  std::unique_ptr<OccultationEngine> engine_;
  std::unique_ptr<ZEDCheb> cheb_;
};

TEST_F(LeonaFences, AFencePointLiesAtItsOffsetFromTheAxis) {
  FenceGeometry fence(engine_->Ephemeris(), cheb_.get(), *leona_);
  // 01:15 UT, the shadow over Spain.
  const double t = leona_->BeginOccTime + 7.0 / kMinutesPerDay;
  for (double offset : {-189.0, -28.8, 0.0, 5.2, 92.2, 189.0, 600.0})
    for (double height_m : {0.0, 2000.0}) {
      SCOPED_TRACE(testing::Message() << offset << " km, " << height_m << " m");
      FencePoint p;
      ASSERT_TRUE(fence.PointAt(t, offset, height_m / 1000.0, &p));
      // ERFA's frame and ellipsoid against the program's: measured 6 mm at most.
      EXPECT_NEAR(std::fabs(offset), AxisDistanceOf(p.lon_deg, p.lat_deg, height_m, p.t_ut),
                  1.2e-5);
    }
}

TEST_F(LeonaFences, AStationTwoKilometresUpStandsTowardTheStar) {
  FenceGeometry fence(engine_->Ephemeris(), cheb_.get(), *leona_);
  const double t = leona_->BeginOccTime + 7.0 / kMinutesPerDay;
  for (double offset : {-92.2, 0.0, 189.0}) {
    SCOPED_TRACE(testing::Message() << offset << " km");
    FencePoint low, high;
    ASSERT_TRUE(fence.PointAt(t, offset, 0.0, &low));
    ASSERT_TRUE(fence.PointAt(t, offset, 2.0, &high));
    // Independently: from the sea-level point up the star's ray (ERFA's
    // frame and ellipsoid) to where ERFA puts it 2000 m high.
    double xyz[3];
    eraGd2gce(kEarthRadiusKm, 1.0 / 298.257, low.lon_deg * kDegToRad, low.lat_deg * kDegToRad, 0.0,
              xyz);
    const Vec3 s = ErfaRotation(low.t_ut) * Vec3(Polar(leona_->StarRA, leona_->StarDec));
    auto height_at = [&](double lambda) {
      double p[3] = {xyz[0] + lambda * s.x(), xyz[1] + lambda * s.y(), xyz[2] + lambda * s.z()};
      double elong, phi, h;
      eraGc2gde(kEarthRadiusKm, 1.0 / 298.257, p, &elong, &phi, &h);
      return h;
    };
    double lo = 0.0, hi = 10.0;
    for (int k = 0; k < 100; ++k) (height_at(0.5 * (lo + hi)) < 2.0 ? lo : hi) = 0.5 * (lo + hi);
    double p[3] = {xyz[0] + lo * s.x(), xyz[1] + lo * s.y(), xyz[2] + lo * s.z()};
    double elong, phi, h;
    eraGc2gde(kEarthRadiusKm, 1.0 / 298.257, p, &elong, &phi, &h);
    const double shift_km =
        GreatCircleDistanceKm(low.lon_deg * kDegToRad, low.lat_deg * kDegToRad, elong, phi);
    // The flat-Earth figure: the height over the tangent of the star's
    // altitude (about 59 deg: 1.15 to 1.28 km; measured 2.8 m off at most).
    EXPECT_NEAR(2.0 / std::tan(low.star_alt_deg * kDegToRad), shift_km, 0.006);
    double high_xyz[3];
    eraGd2gce(kEarthRadiusKm, 1.0 / 298.257, high.lon_deg * kDegToRad, high.lat_deg * kDegToRad,
              2.0, high_xyz);
    const double error_km = std::hypot(high_xyz[0] - p[0], high_xyz[1] - p[1], high_xyz[2] - p[2]);
    // The program's 2000 m point is the ray's (measured 11 mm at most: the two
    // points' closest approaches come a few milliseconds apart).
    EXPECT_LT(error_km, 2.5e-5);
    EXPECT_GT(GreatCircleDistanceKm(high.lon_deg * kDegToRad, high.lat_deg * kDegToRad,
                                    low.lon_deg * kDegToRad, low.lat_deg * kDegToRad),
              0.5 * shift_km);
  }
}

TEST_F(LeonaFences, ThePlanKeepsItsFixedSiteAndMovesItsMobileOneWithinItsTravel) {
  const std::vector<StationSite> sites = {{"Murcia", -1.13, 37.99, 60.0, 0.0},
                                          {"Rover", -3.7, 40.4, 650.0, 150.0}};
  StationPlan plan;
  ASSERT_TRUE(MakeStationPlan(engine_->Ephemeris(), cheb_.get(), *leona_, 6, sites,
                              2.0 / kSecondsPerDay, &plan));
  ASSERT_EQ(6u, plan.stations.size());
  EXPECT_STREQ("north", plan.positive_side);
  int fixed = 0, moved = 0, free_stations = 0;
  for (size_t k = 0; k < plan.stations.size(); ++k) {
    const PlannedStation& s = plan.stations[k];
    SCOPED_TRACE(s.name);
    if (k > 0) {
      EXPECT_GT(plan.stations[k - 1].offset_km, s.offset_km);
    }
    ASSERT_TRUE(s.point.valid);
    if (s.kind == kFixedSite) {
      ++fixed;
      EXPECT_EQ("Murcia", s.name);
      EXPECT_NEAR(-1.13, s.point.lon_deg, 1e-12);
      EXPECT_NEAR(37.99, s.point.lat_deg, 1e-12);
      // --list --near says 5 km north (+5 km) for Murcia.
      EXPECT_NEAR(5.2, s.offset_km, 0.1);
    } else {
      // As above (measured 2.3 mm at most).
      EXPECT_NEAR(std::fabs(s.offset_km),
                  AxisDistanceOf(s.point.lon_deg, s.point.lat_deg, s.height_m, s.point.t_ut),
                  1.2e-5);
    }
    if (s.kind == kMovedSite) {
      ++moved;
      EXPECT_EQ("Rover", s.name);
      EXPECT_LE(s.moved_km, 150.0);
      EXPECT_NEAR(GreatCircleDistanceKm(-3.7 * kDegToRad, 40.4 * kDegToRad,
                                        s.point.lon_deg * kDegToRad, s.point.lat_deg * kDegToRad),
                  s.moved_km, 1e-9);
    }
    if (s.kind == kFreeStation) ++free_stations;
    // North of the central line, further north: the sign of the offsets.
    if (k > 0 && s.kind == kFreeStation && plan.stations[k - 1].kind == kFreeStation) {
      EXPECT_GT(plan.stations[k - 1].point.lat_deg, s.point.lat_deg);
    }
    EXPECT_NEAR(PathProbability(s.offset_km, leona_->Diameter, leona_->PathUncertainty),
                s.probability, 1e-12);
    EXPECT_FALSE(s.fence.empty());
  }
  EXPECT_EQ(1, fixed);
  EXPECT_EQ(1, moved);
  EXPECT_EQ(4, free_stations);
  EXPECT_GT(plan.expected_chords, plan.central_chords);
}

}  // namespace
