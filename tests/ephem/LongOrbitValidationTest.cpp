// Orbits over eight and ten years under the full force model against an
// independent tight integration of the same forces (Runge-Kutta of order 4 at
// small fixed steps, the big asteroids integrated along), on real asteroids
// from the converted catalog and the whole DE405 file (tools/make-data.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "astro/Constants.h"
#include "catalogs/AsteroidCatalogReader.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/CatalogData.h"
#include "ephem/BigAsteroidFit.h"
#include "ephem/BigAsteroids.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "support/PlainViews.h"
#include "support/ReferenceOrbit.h"
#include "support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using umtest::InitialState;
using umtest::ReferenceForces;
using umtest::ReferenceOrbit;

struct Target {
  int32_t number;
  int steps_per_day;      // of the reference integration
  double eight_years_km;  // limits: about twice the measured difference
  double ten_years_km;
};

TEST(LongOrbit, EightAndTenYearsAgreeWithATightIndependentIntegration) {
  const std::string astorb = umtest::GeneratedData("astorb.dat");
  const std::string jpl = umtest::GeneratedData("unxp2000.405");
  if (astorb.empty() || jpl.empty()) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  static char names[kMaxEphemerisConstants][6];
  static double values[kMaxEphemerisConstants];
  JplEphemeris* e = OpenEphemeris(jpl.c_str(), names, values);
  ASSERT_NE(nullptr, e);
  const int ncon = e->ncon;
  umtest::PlainViews views;
  CatalogData store;
  AsteroidCatalogReader reader(&views.astorb, astorb.c_str());
  CaptureStdout();
  ASSERT_EQ(0, reader.Run(&store));
  GetCapturedStdout();
  auto find = [&](int32_t number) -> const AsteroidRecord* {
    for (int i = 0; i < store.Asteroids(0)->Count(); ++i)
      if (store.Asteroids(0)->Item(i)->ID == number) return store.Asteroids(0)->Item(i);
    return nullptr;
  };

  OrbitModel model = EphemerisModel(ForceModel::kFull, e, ncon, names, values);
  ReferenceForces forces = ReferenceForces::FromFile(e, ncon, names, values, true);
  std::vector<BigAsteroids::Body> bodies;
  for (int i = 0; i < 3; ++i) {
    const AsteroidRecord* a = find(kBigAsteroidConstants[i].number);
    ASSERT_NE(nullptr, a);
    const double gm = BigAsteroidGm(i, ncon, names, values);
    bodies.push_back({a->ID, gm, ElementsOf(*a)});
    forces.big.push_back({a->ID, gm, InitialState(*a)});
  }
  const double epoch = bodies[0].elements.epoch_et;
  BigAsteroids big;
  ASSERT_TRUE(FitBigAsteroids(&big, e, model, bodies, epoch - 60, epoch + 3720).empty());
  model.big_asteroids = &big;

  // Measured (km) after 8 and 10 years: Juno 0.0007, 0.0008; Hygiea 0.0007,
  // 0.0013; Ganymed 0.0007, 0.0005 (at the integrator's first relative error
  // of 1e-10, restarted at every output: 0.80 and 0.98 for Juno, 0.08 and 0.18
  // for Hygiea, 0.18 and 0.37 for Ganymed).
  const Target targets[] = {
      {3, 16, 0.0015, 0.0016},    // Juno
      {10, 16, 0.0015, 0.0026},   // Hygiea
      {1036, 32, 0.0015, 0.001},  // Ganymed, a Mars-crosser
  };
  for (const Target& target : targets) {
    const AsteroidRecord* a = find(target.number);
    ASSERT_NE(nullptr, a);
    ASSERT_EQ(epoch, a->ObservationEpoch) << "the reference integrates all from one epoch";
    UMAstOrbCalc calc(nullptr, e, model, a->ID, ElementsOf(*a), 69.184, 0.0, 0.0);
    forces.own_number = a->ID;
    const ReferenceOrbit reference(e, forces);
    ReferenceOrbit::System s = reference.Start(InitialState(*a), epoch);
    double t = epoch;
    for (int years : {8, 10}) {
      Vec3 ignored;
      ASSERT_EQ(0, calc.ProcessAsteroid(epoch + years * 365.25 - 69.184 / 86400, &ignored));
      const double t1 = calc.Time();
      s = reference.Propagate(s, t, t1, static_cast<int>((t1 - t) * target.steps_per_day));
      t = t1;
      double d = 0;
      for (int k = 0; k < 3; ++k)
        d += (calc.State()[k + 1] - s[0].r[k]) * (calc.State()[k + 1] - s[0].r[k]);
      const double km = std::sqrt(d) * kAuKmDe405;
      std::printf("(%d) %s after %d years: %.4f km\n", a->ID, TrimmedName(*a).c_str(), years, km);
      EXPECT_LT(km, years == 8 ? target.eight_years_km : target.ten_years_km)
          << a->ID << " after " << years << " years";
      RecordProperty("km_" + std::to_string(a->ID) + "_" + std::to_string(years),
                     std::to_string(km));
    }
  }
  CloseEphemeris(e);
}

// The quick start's catalog with the whole DE405 file and the full model: the
// records, the ephemeris with its constants, and the big asteroids' bodies.
class QuickStartCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string astorb = umtest::GeneratedData("astorb.dat");
    const std::string jpl = umtest::GeneratedData("unxp2000.405");
    if (astorb.empty() || jpl.empty()) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
    e = OpenEphemeris(jpl.c_str(), names, values);
    ASSERT_NE(nullptr, e);
    ncon = e->ncon;
    AsteroidCatalogReader reader(&views.astorb, astorb.c_str());
    CaptureStdout();
    ASSERT_EQ(0, reader.Run(&store));
    GetCapturedStdout();
    model = EphemerisModel(ForceModel::kFull, e, ncon, names, values);
    forces = ReferenceForces::FromFile(e, ncon, names, values, true);
    for (int i = 0; i < 3; ++i) {
      const AsteroidRecord* a = Find(kBigAsteroidConstants[i].number);
      ASSERT_NE(nullptr, a);
      const double gm = BigAsteroidGm(i, ncon, names, values);
      bodies.push_back({a->ID, gm, ElementsOf(*a)});
      forces.big.push_back({a->ID, gm, InitialState(*a)});
    }
  }
  void TearDown() override { CloseEphemeris(e); }
  const AsteroidRecord* Find(int32_t number) {
    for (int i = 0; i < store.Asteroids(0)->Count(); ++i)
      if (store.Asteroids(0)->Item(i)->ID == number) return store.Asteroids(0)->Item(i);
    return nullptr;
  }
  static char names[kMaxEphemerisConstants][6];
  static double values[kMaxEphemerisConstants];
  JplEphemeris* e = nullptr;
  int ncon = 0;
  umtest::PlainViews views;
  CatalogData store;
  OrbitModel model;
  ReferenceForces forces;
  std::vector<BigAsteroids::Body> bodies;
};
char QuickStartCatalog::names[kMaxEphemerisConstants][6];
double QuickStartCatalog::values[kMaxEphemerisConstants];

// Ceres, Pallas and Vesta tabulated over a run's span, on the run's grid and 4
// days off it (a piece's middle node then falls on the bodies' epoch, MJD
// 59800: the tables once failed there, silently, and the runs went without the
// three), against a tight integration of each from its elements.
TEST_F(QuickStartCatalog, BigAsteroidTablesAgreeWithATightIntegrationWhateverTheirAlignment) {
  const double epoch = bodies[0].elements.epoch_et;
  ASSERT_EQ(59800.0, epoch);
  const double spans[2][2] = {{epoch - 5864, epoch + 64}, {epoch - 5860, epoch + 60}};
  for (const auto& span : spans) {
    SCOPED_TRACE("tables from MJD " + std::to_string(span[0]));
    BigAsteroids tables;
    ASSERT_TRUE(FitBigAsteroids(&tables, e, model, bodies, span[0], span[1]).empty());
    for (int i = 0; i < 3; ++i) {
      ReferenceForces alone = forces;
      alone.big.clear();
      alone.own_number = bodies[static_cast<size_t>(i)].number;
      const ReferenceOrbit reference(e, alone);
      ReferenceOrbit::System s =
          reference.Start(forces.big[static_cast<size_t>(i)].heliocentric, epoch);
      double t = epoch, worst_km = 0;
      for (double t1 : {epoch + 50, epoch - 10, epoch - 800, epoch - 3064, epoch - 5850}) {
        if (t1 < t && t > epoch) {
          s = reference.Start(forces.big[static_cast<size_t>(i)].heliocentric, epoch);
          t = epoch;
        }
        s = reference.Propagate(s, t, t1, static_cast<int>(std::fabs(t1 - t) * 16));
        t = t1;
        Vec3 p;
        ASSERT_TRUE(tables.Position(i, t, &p));
        const double km =
            std::hypot(p.x() - s[0].r[0], std::hypot(p.y() - s[0].r[1], p.z() - s[0].r[2])) *
            kAuKmDe405;
        worst_km = std::max(worst_km, km);
      }
      // Measured 0.0020 km at most (Vesta, 16 years before its epoch).
      EXPECT_LT(worst_km, 0.004) << bodies[static_cast<size_t>(i)].number;
    }
  }
}

// (163) Erigone at its occultation of Regulus, 2014 March 20, eight years
// before its orbit's epoch: the program's orbit with the big asteroids' tables
// against the independent integration with the three integrated along. With
// and without the three the orbit differs by 11.7 km there (the event's shadow
// moves 6.4 km across the track and 2.6 s along it): a run that lost the
// tables would be found here.
TEST_F(QuickStartCatalog, AnOrbitEightYearsBeforeItsEpochAgreesWithATightIntegration) {
  const AsteroidRecord* erigone = Find(163);
  ASSERT_NE(nullptr, erigone);
  const double epoch = erigone->ObservationEpoch;
  // The run's span on its grid, as the calculation tabulates it.
  BigAsteroids tables;
  ASSERT_TRUE(FitBigAsteroids(&tables, e, model, bodies, epoch - 5864, epoch + 64).empty());
  double km[2] = {};
  Vec3 position[2];
  for (int with_big : {1, 0}) {
    OrbitModel m = model;
    m.big_asteroids = with_big ? &tables : nullptr;
    ReferenceForces f = forces;
    if (!with_big) f.big.clear();
    f.own_number = erigone->ID;
    UMAstOrbCalc calc(nullptr, e, m, erigone->ID, ElementsOf(*erigone), 67.6, 0.0, 0.0);
    const ReferenceOrbit reference(e, f);
    Vec3 ignored;
    ASSERT_EQ(0, calc.ProcessAsteroid(56736.25, &ignored));
    const double t1 = calc.Time();
    const ReferenceOrbit::System s =
        reference.Propagate(reference.Start(InitialState(*erigone), epoch), epoch, t1,
                            static_cast<int>((epoch - t1) * 32));
    double d = 0;
    for (int k = 0; k < 3; ++k)
      d += (calc.State()[k + 1] - s[0].r[k]) * (calc.State()[k + 1] - s[0].r[k]);
    km[with_big] = std::sqrt(d) * kAuKmDe405;
    position[with_big] = Vec3(calc.State()[1], calc.State()[2], calc.State()[3]);
  }
  // Measured 0.0019 km with the three, 0.0032 km without.
  EXPECT_LT(km[1], 0.004);
  EXPECT_LT(km[0], 0.007);
  const Vec3 d = position[1] - position[0];
  EXPECT_NEAR(11.66, std::hypot(d.x(), std::hypot(d.y(), d.z())) * kAuKmDe405, 0.05);
}

}  // namespace
