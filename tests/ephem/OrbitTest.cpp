// The orbit computation against an independent integration of the same force
// model written here (classical Runge-Kutta with small fixed steps), on real
// asteroids from the converted catalog and DE405.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "astro/Constants.h"
#include "astro/DeltaT.h"
#include "catalogs/AsteroidCatalogReader.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/CatalogData.h"
#include "ephem/BigAsteroidFit.h"
#include "ephem/BigAsteroids.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "ephem/ZEDCheb.h"
#include "support/PlainViews.h"
#include "support/ReferenceOrbit.h"
#include "support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using umtest::InitialState;
using umtest::ReferenceOrbit;
using umtest::State;

constexpr double kFallbackDt = 69.184;  // s; the project's ET_UT, used in 2023
// A hyperbolic "ellipse" (e = 1.5): no finite state.
constexpr OrbitalElements kHyperbolic{59800.0, 0.5, 1.0, 1.0, 0.2, 1.5, 2.0};

// ---- Fixture: real asteroids and DE405 --------------------------------------
// Both force models with the constants of the DE405 excerpt; the full model's
// Ceres, Pallas and Vesta from the excerpt's catalog lines.
class RealOrbit : public ::testing::Test {
 protected:
  void SetUp() override {
    e = OpenEphemeris(umtest::TestData("data/ephem/de405_2022_2024.405").c_str(), names, values);
    ASSERT_NE(nullptr, e);
    ncon = e->ncon;
    AsteroidCatalogReader reader(&views.astorb,
                                 umtest::TestData("data/catalogs/astorb_excerpt.dat").c_str());
    CaptureStdout();
    ASSERT_EQ(0, reader.Run(&store));
    GetCapturedStdout();
    planets = EphemerisModel(ForceModel::kPlanets, e, ncon, names, values);
    full = EphemerisModel(ForceModel::kFull, e, ncon, names, values);
    std::vector<BigAsteroids::Body> bodies;
    for (int i = 0; i < 3; ++i) {
      const AsteroidRecord& a = Asteroid(kBigIndex[i]);
      ASSERT_EQ(kBigAsteroidConstants[i].number, a.ID);
      bodies.push_back({a.ID, BigAsteroidGm(i, ncon, names, values), ElementsOf(a)});
    }
    ASSERT_TRUE(FitBigAsteroids(&big, e, full, bodies, 59790.0, 60500.0).empty());
    full.big_asteroids = &big;
  }
  void TearDown() override { CloseEphemeris(e); }
  const AsteroidRecord& Asteroid(int index) { return *store.Asteroids(0)->Item(index); }
  UMAstOrbCalc Calc(const AsteroidRecord& a, const OrbitModel& model) {
    return UMAstOrbCalc(&views.calc, e, model, a.ID, ElementsOf(a), kFallbackDt, 0.0, 0.0);
  }
  UMAstOrbCalc Calc(const AsteroidRecord& a) { return Calc(a, full); }
  // The independent model of one of the program's models.
  ReferenceOrbit Reference(bool barycentric, int32_t own_number) {
    umtest::ReferenceForces f =
        umtest::ReferenceForces::FromFile(e, ncon, names, values, barycentric);
    f.own_number = own_number;
    if (barycentric) {
      for (int i = 0; i < 3; ++i) {
        const AsteroidRecord& a = Asteroid(kBigIndex[i]);
        f.big.push_back({a.ID, BigAsteroidGm(i, ncon, names, values), InitialState(a)});
      }
    }
    return ReferenceOrbit(e, f);
  }
  static constexpr int kBigIndex[3] = {0, 1, 3};  // Ceres, Pallas, Vesta in the excerpt
  JplEphemeris* e = nullptr;
  char names[kMaxEphemerisConstants][6] = {};
  double values[kMaxEphemerisConstants] = {};
  int ncon = 0;
  OrbitModel planets, full;
  BigAsteroids big;
  umtest::PlainViews views;
  CatalogData store;
};

struct Body {
  int index;  // in the excerpt
  const char* name;
  int steps_per_day;
  bool barycentric;      // the model
  double year_km;        // limit after a year: twice the measured difference
  double geocentric_km;  // limit of the geocentric place: twice the measured
};
// Limits about twice the measured differences (km): after a year 0.00052,
// 0.00024, 0.00006, 0.00014, 0.00002; geocentric 0.00051, 0.00053, 0.00008,
// 0.00009, 0.00007.
const Body kBodies[] = {
    {2, "3 Juno (main belt), planets only", 16, false, 0.001, 0.001},
    {10, "433 Eros (near-Earth), planets only", 64, false, 0.0005, 0.001},
    {2, "3 Juno (main belt), full model", 16, true, 0.00012, 0.00016},
    {10, "433 Eros (near-Earth), full model", 64, true, 0.0003, 0.0002},
    {0, "1 Ceres, full model (no pull of its own)", 16, true, 0.00005, 0.00014},
};

TEST_F(RealOrbit, OneYearAgreesWithAnIndependentIntegration) {
  // The Runge-Kutta error at these steps is far below a metre: the difference is
  // the Adams integrator's own.
  for (const Body& b : kBodies) {
    const AsteroidRecord& a = Asteroid(b.index);
    UMAstOrbCalc calc = Calc(a, b.barycentric ? full : planets);
    Vec3 ignored;
    ASSERT_EQ(0, calc.ProcessAsteroid(a.ObservationEpoch + 365.0 - kFallbackDt / 86400, &ignored));
    const double t1 = calc.Time();
    const ReferenceOrbit reference = Reference(b.barycentric, a.ID);
    const ReferenceOrbit::System ref =
        reference.Propagate(reference.Start(InitialState(a), a.ObservationEpoch),
                            a.ObservationEpoch, t1, 365 * b.steps_per_day);
    double d = 0;
    for (int k = 0; k < 3; ++k)
      d += (calc.State()[k + 1] - ref[0].r[k]) * (calc.State()[k + 1] - ref[0].r[k]);
    const double km = std::sqrt(d) * kAuKmDe405;
    EXPECT_LT(km, b.year_km) << b.name;
    RecordProperty(std::string("year_km ") + b.name, std::to_string(km));
    std::printf("%-45s after a year: %.5f km\n", b.name, km);
  }
}

TEST_F(RealOrbit, GeocentricPositionWithLightTimeAgreesWithTheIndependentModel) {
  for (const Body& b : kBodies) {
    const AsteroidRecord& a = Asteroid(b.index);
    UMAstOrbCalc calc = Calc(a, b.barycentric ? full : planets);
    const double t_ut = 60288.375;  // 2023 December 10, 9h UT
    Vec3 out;
    ASSERT_EQ(0, calc.ProcessAsteroid(t_ut, &out));
    const double t_et = t_ut + kFallbackDt / 86400.0;
    const int steps = static_cast<int>((t_et - a.ObservationEpoch) * b.steps_per_day);
    const ReferenceOrbit reference = Reference(b.barycentric, a.ID);
    const ReferenceOrbit::System s = reference.Propagate(
        reference.Start(InitialState(a), a.ObservationEpoch), a.ObservationEpoch, t_et, steps);
    double expected[3];
    reference.Astrometric(s, t_et, expected);
    const double dx = out.x() - expected[0], dy = out.y() - expected[1], dz = out.z() - expected[2];
    const double km = std::sqrt(dx * dx + dy * dy + dz * dz) * kAuKmDe405;
    EXPECT_LT(km, b.geocentric_km) << b.name;
    RecordProperty(std::string("geocentric_km ") + b.name, std::to_string(km));
    std::printf("%-45s geocentric: %.5f km\n", b.name, km);
  }
}

TEST_F(RealOrbit, GoingOnIsNoFartherFromTheTightIntegrationThanRestarting) {
  // A year of outputs twelve times a day for the first ten days, then daily, as
  // the calculation asks them: the integration going on from output to output
  // against restarting at every output, both against the reference.
  for (const Body& b : kBodies) {
    if (!b.barycentric) continue;
    const AsteroidRecord& a = Asteroid(b.index);
    OrbitModel restarting = full;
    restarting.continuous = false;
    UMAstOrbCalc going_on = Calc(a, full), restarted = Calc(a, restarting);
    Vec3 p1, p2;
    const double start = a.ObservationEpoch;
    for (double t = start + 0.5; t < start + 365.0; t += t < start + 10 ? 1.0 / 12 : 1.0) {
      ASSERT_EQ(0, going_on.ProcessAsteroid(t, &p1));
      ASSERT_EQ(0, restarted.ProcessAsteroid(t, &p2));
    }
    const double t1 = going_on.Time();
    ASSERT_EQ(t1, restarted.Time());
    const ReferenceOrbit reference = Reference(true, a.ID);
    const ReferenceOrbit::System ref =
        reference.Propagate(reference.Start(InitialState(a), start), start, t1,
                            static_cast<int>((t1 - start) * b.steps_per_day));
    auto km = [&](const UMAstOrbCalc& c) {
      double d = 0;
      for (int k = 0; k < 3; ++k)
        d += (c.State()[k + 1] - ref[0].r[k]) * (c.State()[k + 1] - ref[0].r[k]);
      return std::sqrt(d) * kAuKmDe405;
    };
    std::printf("%-45s going on %.5f km (%ld evaluations), restarting %.5f km (%ld)\n", b.name,
                km(going_on), going_on.Solver().Evaluations(), km(restarted),
                restarted.Solver().Evaluations());
    // Both lie within 0.35 m of the reference (measured: going on 0.06, 0.14,
    // 0.02 m; restarting 0.34, 0.09, 0.17 m): the 0.1 m allowed over the
    // restarted orbit is the rounding of a year of steps, not a trend.
    EXPECT_LE(km(going_on), km(restarted) + 0.0001) << b.name;
    EXPECT_LT(going_on.Solver().Evaluations() * 10, restarted.Solver().Evaluations()) << b.name;
  }
}

TEST_F(RealOrbit, BigAsteroidTablesFollowTheirOwnIntegration) {
  // Each table against the same orbit integrated straight to the instant:
  // measured 1.0 m (Ceres), 0.29 m (Pallas), 0.10 m (Vesta), which moves their
  // pull on an asteroid 0.1 AU away by a part in a hundred million. Outside the
  // tabulated span there is no position.
  OrbitModel alone = full;
  alone.big_asteroids = nullptr;
  for (int i = 0; i < 3; ++i) {
    const AsteroidRecord& a = Asteroid(kBigIndex[i]);
    UMAstOrbCalc calc(&views.calc, e, alone, a.ID, ElementsOf(a), kFallbackDt, 0.0, 0.0);
    double worst = 0;
    for (double t : {59800.3, 59807.99, 60001.0, 60288.77, 60499.5}) {
      Vec3 ignored, tabulated;
      ASSERT_EQ(0, calc.ProcessAsteroid(t - kFallbackDt / 86400, &ignored));
      ASSERT_TRUE(big.Position(i, calc.Time(), &tabulated));
      const Vec3 state(calc.State()[1], calc.State()[2], calc.State()[3]);
      worst = std::max(worst, Norm(tabulated - state) * kAuKmDe405 * 1000);
    }
    EXPECT_LT(worst, 2.0) << a.ID;
    RecordProperty("table_m_" + std::to_string(a.ID), std::to_string(worst));
    std::printf("(%d) table against its integration: %.3f m\n", a.ID, worst);
  }
  Vec3 p;
  EXPECT_FALSE(big.Position(0, 59789.9, &p));
  EXPECT_FALSE(big.Position(0, 60500.1, &p));
  EXPECT_TRUE(big.Position(0, 60500.0, &p));
}

TEST_F(RealOrbit, ChebyshevFitOfOneDayReproducesTheOrbitBetweenTheNodes) {
  // Degree 11 over one day: better than 1 m inside the interval, 2 m at its two
  // ends, which lie outside the outermost nodes (measured 1.35 m at the ends,
  // 0.79 m inside, with the integration restarted or going on alike: the
  // fit's own error).
  constexpr double kMaxMetres = 1.0, kMaxMetresAtTheEnds = 2.0;
  for (const Body& b : kBodies) {
    if (!b.barycentric) continue;
    const AsteroidRecord& a = Asteroid(b.index);
    const double ta = 60288.0, tb = 60289.0;
    double cx[12], cy[12], cz[12];
    AsteroidPositionSource source(&views.calc, e, full, a.ID, ElementsOf(a), kFallbackDt, 0.0, 0.0);
    ChebFit(&source, 11, ta, tb, cx, cy, cz);
    ZEDCheb cheb(&views.calc, 11, cx, cy, cz, ta, tb);
    UMAstOrbCalc calc = Calc(a);
    for (double t : {60288.0, 60288.013, 60288.25, 60288.4999, 60288.77, 60288.9876, 60289.0}) {
      Vec3 fitted, exact;
      ASSERT_EQ(0, cheb.Value1(t, &fitted));
      ASSERT_EQ(0, calc.ProcessAsteroid(t, &exact));
      const double limit = t == ta || t == tb ? kMaxMetresAtTheEnds : kMaxMetres;
      EXPECT_LT(Norm(fitted - exact) * kAuKmDe405 * 1000.0, limit) << b.name << " at " << t;
      RecordProperty("fit_m_" + std::to_string(b.index) + "_" + std::to_string(t),
                     std::to_string(Norm(fitted - exact) * kAuKmDe405 * 1000.0));
    }
  }
}

TEST_F(RealOrbit, SameTimeTwiceDoesNotIntegrate) {
  UMAstOrbCalc calc = Calc(Asteroid(0));
  Vec3 first, second;
  ASSERT_EQ(0, calc.ProcessAsteroid(60100.5, &first));
  const long evaluations = calc.Solver().Evaluations();
  ASSERT_EQ(0, calc.ProcessAsteroid(60100.5, &second));
  EXPECT_EQ(evaluations, calc.Solver().Evaluations());
  EXPECT_EQ(first.x(), second.x());
  EXPECT_EQ(first.z(), second.z());
}

TEST_F(RealOrbit, FallbackDeltaTOnlyOutsideTheBuiltInTable) {
  const AsteroidRecord& a = Asteroid(0);
  UMAstOrbCalc one(&views.calc, e, full, a.ID, ElementsOf(a), 60.0, 0.0, 0.0);
  UMAstOrbCalc other(&views.calc, e, full, a.ID, ElementsOf(a), 70.0, 0.0, 0.0);
  Vec3 p1, p2;
  ASSERT_EQ(0, one.ProcessAsteroid(60288.0, &p1));
  ASSERT_EQ(0, other.ProcessAsteroid(60288.0, &p2));
  // Ten seconds later along the geocentric path: some 100 to 400 km for Ceres.
  const double km = Norm(p1 - p2) * kAuKmDe405;
  EXPECT_GT(km, 50.0);
  EXPECT_LT(km, 600.0);
  EXPECT_NEAR(60288.0 + 70.0 / 86400.0, other.Time(), 1e-12);
}

TEST_F(RealOrbit, WithoutETUTTheOrbitRunsOnTheGeometrysClock) {
  // No project value: the orbit is taken at UT + DeltaTAt, the leap seconds'
  // 69.184 s in 2023, at every output (it once froze one value for a run and
  // took an old table's, 8 s off, before 2005).
  const AsteroidRecord& a = Asteroid(0);
  UMAstOrbCalc calc(&views.calc, e, full, a.ID, ElementsOf(a),
                    std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
  for (double t : {60100.0, 60288.25, 60300.5}) {
    Vec3 p;
    ASSERT_EQ(0, calc.ProcessAsteroid(t, &p));
    EXPECT_EQ(69.184, DeltaTAt(t, std::numeric_limits<double>::quiet_NaN()).seconds);
    EXPECT_NEAR(t + 69.184 / 86400.0, calc.Time(), 1e-12) << t;
  }
}

TEST_F(RealOrbit, FailedIntegrationIsReported) {
  // A hyperbolic "ellipse" gives no finite state: the computation fails instead of hanging.
  UMAstOrbCalc calc(&views.calc, e, full, 0, kHyperbolic, kFallbackDt, 0.0, 0.0);
  Vec3 out(1, 2, 3);
  CaptureStdout();
  EXPECT_EQ(2, calc.ProcessAsteroid(60000.0, &out));
  EXPECT_EQ("ERROR: UMAstOrbCalc: Integration.\n", GetCapturedStdout());
  EXPECT_EQ(1.0, out.x());
  AsteroidPositionSource source(&views.calc, e, full, 0, kHyperbolic, kFallbackDt, 0.0, 0.0);
  CaptureStdout();
  Vec3 zero = source.Position(60000.0);
  EXPECT_EQ("ERROR: UMAstOrbCalc: Integration.\nERROR: pUMAstOrbCalc->ProcessAsteroid\n",
            GetCapturedStdout());
  EXPECT_EQ(0.0, Norm(zero));
}

// ---- Kepler's equation and the orbit plane -----------------------------------
TEST(Kepler, EccentricAnomaly) {
  EXPECT_NEAR(1.0, EccAnom(1.0 + 4 * M_PI, 0.0), 1e-15);  // circle: M reduced
  EXPECT_NEAR(2 * M_PI - 1.0, EccAnom(-1.0, 0.0), 1e-15);
  for (double e : {0.1, 0.5, 0.79, 0.8, 0.95, 0.999}) {
    for (double m : {0.001, 0.5, 2.0, 3.1, 5.9}) {
      const double ecc = EccAnom(m, e);
      EXPECT_NEAR(m, ecc - e * std::sin(ecc), 1e-13) << e << " " << m;
    }
  }
}

TEST(Kepler, ConvergenceWarningAfterFifteenIterations) {
  // Said in the run's log, as every other message of a calculation.
  CaptureStdout();
  // e = 1 and M = 1e-9: Newton from pi needs far more than 15 steps.
  EccAnom(1e-9, 1.0);
  EXPECT_EQ(" Convergence problems in EccAnom\n", GetCapturedStdout());
}

TEST(Kepler, CircularOrbitState) {
  Vec3 r, v;
  EllipticOrbitState(kGaussK2, M_PI / 2, 2.0, 0.0, &r, &v);
  EXPECT_NEAR(0.0, r.x(), 1e-15);
  EXPECT_NEAR(2.0, r.y(), 1e-15);
  EXPECT_EQ(0.0, r.z());
  EXPECT_NEAR(std::sqrt(kGaussK2 / 2.0), Norm(v), 1e-17);
  EXPECT_NEAR(0.0, Dot(r, v), 1e-17);
}

TEST(Kepler, OrientationTakesThePlaneToTheEcliptic) {
  const Mat3 p = OrbitOrientation(0.5, 0.3, 0.2);
  // The ascending node direction lies in the ecliptic at longitude node.
  Vec3 node = p * Vec3(std::cos(-0.2), std::sin(-0.2), 0.0);
  EXPECT_NEAR(0.5, node.Lon(), 1e-15);
  EXPECT_NEAR(0.0, node.Lat(), 1e-15);
  // The orbit normal is inclined by i.
  EXPECT_NEAR(std::cos(0.3), (p * Vec3(0, 0, 1)).z(), 1e-15);
}

// ---- Chebyshev series --------------------------------------------------------
class ConstantSource : public PositionSource {
 public:
  Vec3 Position(double) override { return Vec3(1.5, -2.0, 0.25); }
};
class LinearSource : public PositionSource {
 public:
  Vec3 Position(double t) override { return Vec3(2.0 * t - 1.0, -0.5 * t, 3.0); }
};

TEST(Chebyshev, ConstantAndLinearPositionsAreExact) {
  double cx[12], cy[12], cz[12];
  ConstantSource constant;
  ChebFit(&constant, 11, 10.0, 11.0, cx, cy, cz);
  EXPECT_NEAR(3.0, cx[0], 1e-14);
  EXPECT_NEAR(-4.0, cy[0], 1e-14);
  for (int i = 1; i <= 11; ++i) EXPECT_NEAR(0.0, cx[i], 1e-14);
  LinearSource linear;
  ChebFit(&linear, 11, 10.0, 11.0, cx, cy, cz);
  ZEDCheb cheb(nullptr, 11, cx, cy, cz, 10.0, 11.0);
  for (double t : {10.0, 10.123, 10.5, 10.999, 11.0}) {
    Vec3 v;
    ASSERT_EQ(0, cheb.Value1(t, &v));
    EXPECT_NEAR(2.0 * t - 1.0, v.x(), 1e-12);
    EXPECT_NEAR(-0.5 * t, v.y(), 1e-12);
    EXPECT_NEAR(3.0, v.z(), 1e-12);
  }
}

TEST(Chebyshev, DegreeZeroIsTheMidpointValue) {
  double cx[1], cy[1], cz[1];
  LinearSource linear;
  ChebFit(&linear, 0, 10.0, 12.0, cx, cy, cz);
  ZEDCheb cheb(nullptr, 0, cx, cy, cz, 10.0, 12.0);
  Vec3 v;
  ASSERT_EQ(0, cheb.Value1(10.0, &v));
  EXPECT_NEAR(21.0, v.x(), 1e-12);  // at t = 11
  ASSERT_EQ(0, cheb.Value1(12.0, &v));
  EXPECT_NEAR(21.0, v.x(), 1e-12);
}

TEST(Chebyshev, OutsideTheIntervalIsAnError) {
  const double c[3] = {1, 2, 3};
  ZEDCheb cheb(nullptr, 2, c, c, c, 5.0, 6.0);
  Vec3 v(7, 7, 7);
  CaptureStdout();
  EXPECT_EQ(1, cheb.Value1(4.999999, &v));
  EXPECT_EQ(1, cheb.Value1(6.000001, &v));
  EXPECT_EQ(
      "ERROR: ZEDModuleCheb: Wrong time interval.\nERROR: ZEDModuleCheb: Wrong time interval.\n",
      GetCapturedStdout());
  EXPECT_EQ(7.0, v.x());
  EXPECT_EQ(0, cheb.Value1(5.0, &v));
  EXPECT_EQ(0, cheb.Value1(6.0, &v));
}

}  // namespace

// ---- The Sun's relativity -----------------------------------------------------
// Mercury's orbit about the Sun alone, with and without the 1PN term: the
// perihelion, taken as the mean direction of the Laplace-Runge-Lenz vector over
// one revolution (which averages out its periodic part), advances by
// 6 pi GM / (c^2 a (1 - e^2)) a revolution: 43 arcseconds a century.
TEST(Relativity, PerihelionAdvanceIsTheAnalyticOne) {
  const double gm = kGaussK2, c = 173.1446326846693, a = 0.38709893, e = 0.20563069;
  const double period = 2 * M_PI * std::sqrt(a * a * a / gm);
  const int revolutions = 415;  // a century
  for (bool relativity : {false, true}) {
    AdamsSolver solver(
        [&](double, const double* y, double* dy) {
          const Vec3 r(y[1], y[2], y[3]), v(y[4], y[5], y[6]);
          const double rn = Norm(r);
          Vec3 acc = (-gm / (rn * rn * rn)) * r;
          if (relativity) acc = acc + RelativisticAcceleration(gm, c, r, v);
          dy[1] = y[4], dy[2] = y[5], dy[3] = y[6];
          dy[4] = acc.x(), dy[5] = acc.y(), dy[6] = acc.z();
        },
        6);
    OrbitForces unused;  // the forces are the solver's own
    unused.model.relative_error = 1e-13;
    // Inclined, so that no component is 0 (there the relative error has no scale).
    Vec3 r0, v0;
    EllipticOrbitState(gm, 0.0, a, e, &r0, &v0);
    const Mat3 tilt = OrbitOrientation(0.3, 0.1, 0.2);
    r0 = tilt * r0, v0 = tilt * v0;
    double y[7] = {0, r0.x(), r0.y(), r0.z(), v0.x(), v0.y(), v0.z()}, t = 0;
    auto mean_lrl = [&](double start) {
      Vec3 sum;
      const int samples = 2000;
      for (int k = 0; k < samples; ++k) {
        EXPECT_TRUE(IntegrateTo(&solver, &unused, y, t, start + period * k / samples).ok());
        const Vec3 r(y[1], y[2], y[3]), v(y[4], y[5], y[6]);
        sum = sum + Cross(v, Cross(r, v)) - (gm / Norm(r)) * r;
      }
      return sum;
    };
    const Vec3 first = mean_lrl(0.0), last = mean_lrl(revolutions * period);
    const Vec3 pole = Cross(r0, v0);
    const double advance_arcsec =
        std::atan2(Dot(Cross(first, last), pole) / Norm(pole), Dot(first, last)) * 180 / M_PI *
        3600;
    const double expected =
        relativity ? revolutions * 6 * M_PI * gm / (c * c * a * (1 - e * e)) * 180 / M_PI * 3600
                   : 0.0;
    std::printf("relativity %d: advance %.6f\" in a century, analytic %.6f\"\n", relativity,
                advance_arcsec, expected);
    // Measured: 0.000004" without relativity; 42.959604" against 42.959622".
    EXPECT_NEAR(expected, advance_arcsec, 0.00004);
    RecordProperty(relativity ? "advance_arcsec" : "newtonian_arcsec",
                   std::to_string(advance_arcsec));
  }
}
