// The scan's shortcut against the full sampling on real data: a day whose path
// box the bound says holds no star must give no candidate when the day is
// sampled 1440 times, as the calculation first did (the converted catalogs,
// December 2023, tools/make-data.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogs/AsteroidCatalogReader.h"
#include "catalogs/StarCatalogReader.h"
#include "engine/CloseApproachSearch.h"
#include "engine/OccultationEngine.h"
#include "ephem/BigAsteroidFit.h"
#include "ephem/BigAsteroids.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "ephem/ZEDCheb.h"
#include "events/UMRunData.h"
#include "starindex/StarKdTree.h"
#include "support/PlainViews.h"
#include "support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Loads both catalogs into one store, builds the star tree, then fits one Chebyshev series to each
// chosen asteroid's path over each day. That series feeds both sides of the check: the bound works
// from its coefficients, the full search from positions evaluated along it, so a disagreement
// cannot come from two different paths. Without the generated catalogs the test is skipped.
TEST(ScanValidation, EmptySkyBoundNeverHidesAStarOverAMonthOfRealData) {
  const auto [astorb, tycho, jpl, present] = umtest::FindGeneratedCatalogs();
  if (!present) GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  static char names[kMaxEphemerisConstants][6];
  static double values[kMaxEphemerisConstants];
  JplEphemeris* e = OpenEphemeris(jpl.c_str(), names, values);
  ASSERT_NE(nullptr, e);
  const int ncon = e->ncon;
  umtest::PlainViews views;
  UMRunData store;
  AsteroidCatalogReader asteroids(&views.astorb, astorb.c_str());
  StarCatalogReader stars(&views.tycho, tycho.c_str());
  CaptureStdout();
  ASSERT_EQ(0, asteroids.Run(&store));
  ASSERT_EQ(0, stars.Run(&store));
  // The tree is built from the stars just read, so this has to follow the star reader and come
  // before the tree is used.
  ASSERT_EQ(0, store.BuildStarTree());
  GetCapturedStdout();
  const StarKdTree& tree = store.Stars(0)->Tree();

  OrbitModel model = EphemerisModel(ForceModel::kFull, e, ncon, names, values);
  double gm[3];
  for (int i = 0; i < 3; ++i) gm[i] = BigAsteroidGm(i, ncon, names, values);
  const std::vector<BigAsteroids::Body> bodies = BigAsteroidBodies(*store.BigAsteroidRecords(), gm);
  BigAsteroids big;
  // The fit runs with a model that does not yet point to the big asteroids; the pointer is set
  // only afterwards. The fitted span, MJD 59700 to 60400, encloses all the days scanned below.
  ASSERT_TRUE(FitBigAsteroids(&big, e, model, bodies, 59700, 60400).empty());
  model.big_asteroids = &big;

  // Every 8th asteroid of the catalog, every day of December 2023.
  constexpr int kSamples = 1440, kDegree = 11;
  std::vector<Vec3> samples(kSamples);
  CandidateList candidates;
  long days = 0, skipped = 0, with_stars = 0;
  for (int i = 0; i < store.Asteroids(0)->Count(); i += 8) {
    const AsteroidRecord& a = *store.Asteroids(0)->Item(i);
    if (a.ID == 134340) continue;  // Pluto, a body of the ephemeris
    AsteroidPositionSource source(nullptr, e, model, a.ID, ElementsOf(a), 69.2, 0.0, 0.0);
    // MJD 60279 to 60309, 31 days; whole-day steps are exact in a double.
    for (double t = 60279.0; t < 60310.0; t += 1.0) {
      double cx[kDegree + 1], cy[kDegree + 1], cz[kDegree + 1];
      ChebFit(&source, kDegree, t, t + 1.0, cx, cy, cz);
      ASSERT_FALSE(source.Failed()) << a.ID;
      ZEDCheb cheb(nullptr, kDegree, cx, cy, cz, t, t + 1.0);
      double ts = t;
      // One sample a minute, from t to t + 1439/1440; the day's end is the next day's first
      // sample.
      for (int k = 0; k < kSamples; ++k, ts += 1.0 / kSamples) cheb.Value1(ts, &samples[k]);
      ASSERT_TRUE(SelectStarsAlongPath(tree, samples.data(), kSamples, &candidates).ok());
      const bool may = PathMayMeetStars(tree, kDegree, cx, cy, cz, t, t + 1.0);
      ++days;
      if (!may) ++skipped;
      if (candidates.count > 0) ++with_stars;
      // The check runs one way: a day the bound lets through may hold no candidate, which costs
      // only time, but a skipped day with a candidate is a lost star.
      EXPECT_TRUE(may || candidates.count == 0)
          << a.ID << " on MJD " << t << ": " << candidates.count << " stars hidden";
    }
  }
  std::printf("%ld asteroid-days: %ld skipped by the bound, %ld with stars in the box\n", days,
              skipped, with_stars);
  RecordProperty("days", std::to_string(days));
  RecordProperty("skipped", std::to_string(skipped));
  RecordProperty("with_stars", std::to_string(with_stars));
  // Guards against passing on a nearly empty catalog: at 31 days each, at least 323 asteroids must
  // be scanned (323 x 31 = 10013).
  EXPECT_GT(days, 10000);
  CloseEphemeris(e);
}

}  // namespace
