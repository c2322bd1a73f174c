// Orbits over eight and ten years under the full force model against an
// independent tight integration of the same forces (Runge-Kutta of order 4 at
// small fixed steps, the big asteroids integrated along), on real asteroids
// from the converted catalog and the whole DE405 file (tools/make-data.sh).
#include <gtest/gtest.h>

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
  const int ncon = EphemerisHeaderInt(e, 24);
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

}  // namespace
