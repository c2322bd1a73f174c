#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "engine/CalcMessages.h"
#include "starindex/StarKdTree.h"
#include "starindex/StarStore.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A store of stars at the given (RA, Dec), numbered from 1.
std::unique_ptr<StarStore> Store(const std::vector<std::pair<double, double>>& places) {
  auto store = std::make_unique<StarStore>(static_cast<int>(places.size()));
  int n = 0;
  for (const auto& [ra, dec] : places)
    store->AddStar(StarRecord::RaUnitsOf(ra), 0, StarRecord::DecUnitsOf(dec), 0, 0, 1, ++n, 800);
  // Comes after the last AddStar: the tree is built over the stars present now, and from here on
  // an index into the store no longer tells the order of insertion.
  store->BuildTree();
  return store;
}

// The star numbered n (the tree puts the records in its own order).
const StarRecord* Numbered(StarStore& store, int n) {
  // A linear scan, good enough for small fixtures. The callers dereference the result at once, so
  // they must ask for a number that was stored.
  for (int i = 0; i < store.Count(); ++i)
    if (LegacyNumber(store.Item(i)->Id) == n) return store.Item(i);
  return nullptr;
}

// Returns count + 2 * (count / 10) places, so 5000 gives 6000. Declinations stop at 1.5, short of
// the pole at about 1.5708. The fixed seed makes a failure repeatable.
std::vector<std::pair<double, double>> RandomPlaces(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> ra(0.0, 2 * M_PI), dec(-1.5, 1.5);
  std::vector<std::pair<double, double>> places;
  for (int i = 0; i < count; ++i) places.emplace_back(ra(random), dec(random));
  // Some duplicates and stars sharing one coordinate.
  for (int i = 0; i < count / 10; ++i) places.push_back(places[static_cast<size_t>(i) * 3]);
  // Same RA as an earlier star but a new declination, so the order along RA has to be settled by
  // the second coordinate.
  for (int i = 0; i < count / 10; ++i) places.emplace_back(places[i].first, dec(random));
  return places;
}

// A multiset ignores the order of the results but keeps repeats, so a star returned twice makes a
// comparison fail.
std::multiset<int> Search(const StarStore& store, double ra1, double dec1, double ra2, double dec2,
                          int* result = nullptr) {
  std::vector<StarRecord*> out(kCandidateCapacity);
  // Goes in as the room in the array and comes back as the number of stars written to it.
  uint32_t length = kCandidateCapacity;
  int r = store.Tree().SearchBox(out.data(), &length, ra1, dec1, ra2, dec2);
  if (result) *result = r;
  std::multiset<int> numbers;
  for (uint32_t i = 0; i < length; ++i) numbers.insert(LegacyNumber(out[i]->Id));
  return numbers;
}

// The tree is an array numbered from 1 in which node b has its children at 2b and 2b + 1. Full
// balance means that nodes 1 to Count() are all in use.
TEST(StarKdTree, IsALeftBalancedKdTreeOfEveryStar) {
  auto places = RandomPlaces(5000, 1);
  auto store = Store(places);
  const StarKdTree& tree = store->Tree();
  ASSERT_EQ(static_cast<int>(places.size()), tree.Count());
  std::vector<int> seen(places.size(), 0);
  for (int b = 1; b <= tree.Count(); ++b) ++seen[tree.Node(b).star];
  for (int s : seen) EXPECT_EQ(1, s);  // every star exactly once, no empty node
  // Every subtree lies on its side of its root along the root's axis.
  auto coordinate = [](const KdNode& n, int k) { return k == 0 ? n.x : n.y; };
  // Orders two nodes by axis k and breaks a tie by the other axis. Two stars at the same place are
  // before each other in neither direction, so duplicates may lie on either side of a split.
  auto before = [&](const KdNode& p, const KdNode& q, int k) {
    return coordinate(p, k) < coordinate(q, k) ||
           (coordinate(p, k) == coordinate(q, k) && coordinate(p, 1 - k) < coordinate(q, 1 - k));
  };
  int internal = 0;
  for (int b = 1; b <= tree.Count(); ++b) {
    const KdNode& q = tree.Node(b);
    // An axis of -1 marks a leaf. With 6000 nodes, node 3000 still has the child 6000 and must not
    // be a leaf, while node 3001 would have its first child at 6002 and may be one.
    if (q.axis == -1) {
      EXPECT_GT(2 * b, tree.Count()) << "a leaf with children at " << b;
      continue;
    }
    ++internal;
    // Walks the whole left subtree and not just the child: a deeper node can be right for its
    // parent and still lie on the wrong side of q. Numbers past Count() are dropped when popped.
    std::vector<int> stack = {2 * b};
    while (!stack.empty()) {
      int c = stack.back();
      stack.pop_back();
      if (c > tree.Count()) continue;
      EXPECT_FALSE(before(q, tree.Node(c), q.axis)) << "left of node " << b;
      stack.push_back(2 * c);
      stack.push_back(2 * c + 1);
    }
    stack = {2 * b + 1};
    while (!stack.empty()) {
      int c = stack.back();
      stack.pop_back();
      if (c > tree.Count()) continue;
      EXPECT_FALSE(before(tree.Node(c), q, q.axis)) << "right of node " << b;
      stack.push_back(2 * c);
      stack.push_back(2 * c + 1);
    }
  }
  EXPECT_GT(internal, 0);
}

TEST(StarKdTree, SearchBoxFindsExactlyTheStarsStrictlyInside) {
  auto places = RandomPlaces(20000, 2);
  auto store = Store(places);
  std::mt19937 random(3);
  // The ranges reach past 0 to 2 pi and past the stars' declinations, so some boxes hang over the
  // edge or hold nothing.
  std::uniform_real_distribution<double> ra(-0.1, 6.4), dec(-1.6, 1.6), size(0.0, 0.3);
  for (int trial = 0; trial < 300; ++trial) {
    const double ra1 = ra(random), dec1 = dec(random);
    const double ra2 = ra1 + size(random), dec2 = dec1 + size(random);
    std::multiset<int> expected;
    for (int i = 0; i < store->Count(); ++i) {
      const StarRecord* s = store->Item(i);
      // Compares the coordinates the record gives back, not the ones passed in, because the
      // conversion to stored units can shift a star across an edge.
      if (ra1 < s->RA() && s->RA() < ra2 && dec1 < s->Dec() && s->Dec() < dec2)
        expected.insert(LegacyNumber(s->Id));
    }
    EXPECT_EQ(expected, Search(*store, ra1, dec1, ra2, dec2)) << trial;
  }
}

TEST(StarKdTree, RecordsAreInNodeOrderAndNoneIsLost) {
  auto places = RandomPlaces(3000, 4);
  auto store = Store(places);
  std::multiset<int> numbers;
  for (int i = 0; i < store->Count(); ++i) numbers.insert(LegacyNumber(store->Item(i)->Id));
  ASSERT_EQ(places.size(), numbers.size());
  EXPECT_EQ(1, *numbers.begin());
  EXPECT_EQ(static_cast<int>(places.size()), *numbers.rbegin());
  // With the checks above, this proves the numbers are 1 to 3600 with none repeated: 3600 values,
  // lowest 1, highest 3600, all distinct.
  EXPECT_EQ(places.size(), std::set<int>(numbers.begin(), numbers.end()).size());
  // Each record kept its own place.
  for (int i = 0; i < store->Count(); ++i) {
    const StarRecord* s = store->Item(i);
    const auto& [ra, dec] = places[static_cast<size_t>(LegacyNumber(s->Id) - 1)];
    EXPECT_EQ(StarRecord::RaUnitsOf(ra), s->RaUnits);
    EXPECT_EQ(StarRecord::DecUnitsOf(dec), s->DecUnits);
    // Node i + 1 refers to record i, since the records themselves were moved into node order.
    EXPECT_EQ(static_cast<uint32_t>(i), store->Tree().Node(i + 1).star);
  }
}

TEST(StarKdTree, BoundaryStarsAreNotFound) {
  // Stars 1 to 4 sit on the left, right, lower and upper edges of the box. Star 5 in the middle
  // shows that the search does find something.
  auto store = Store({{1.0, 0.5}, {1.2, 0.5}, {1.1, 0.4}, {1.1, 0.6}, {1.1, 0.5}});
  // The box's edges exactly on the first four stars as the store holds them.
  EXPECT_EQ(std::multiset<int>({5}),
            Search(*store, Numbered(*store, 1)->RA(), Numbered(*store, 3)->Dec(),
                   Numbered(*store, 2)->RA(), Numbered(*store, 4)->Dec()));
}

TEST(StarKdTree, IdenticalStarsAreAllFound) {
  auto store = Store({{2.0, -0.3}, {2.0, -0.3}, {2.0, -0.3}, {2.5, 0.0}});
  EXPECT_EQ(std::multiset<int>({1, 2, 3}), Search(*store, 1.9, -0.4, 2.1, -0.2));
}

TEST(StarKdTree, EmptyAndSingleStar) {
  auto empty = Store({});
  EXPECT_EQ(0, empty->Tree().Count());
  // Search passes in a length of full capacity, so SearchBox has to set it to 0 even for an empty
  // tree; otherwise the loop in Search would read null pointers.
  EXPECT_TRUE(Search(*empty, 0, -2, 7, 2).empty());
  auto one = Store({{0.5, 0.1}});
  ASSERT_EQ(1, one->Tree().Count());
  EXPECT_EQ(-1, one->Tree().Node(1).axis);
  EXPECT_EQ(std::multiset<int>({1}), Search(*one, 0.4, 0.0, 0.6, 0.2));
}

TEST(StarKdTree, MoreMatchesThanRoomIsSaid) {
  std::vector<std::pair<double, double>> places;
  // All 100050 stars fall within RA 1.0 to 1.010005 and Dec 0.2 to 0.200096, inside the box
  // searched below and 50 more than the list holds.
  for (int i = 0; i < 100050; ++i) places.emplace_back(1.0 + i * 1e-7, 0.2 + (i % 97) * 1e-6);
  auto store = Store(places);
  int result = 0;
  CaptureStdout();
  auto found = Search(*store, 0.9, 0.1, 1.1, 0.3, &result);
  EXPECT_EQ("", GetCapturedStdout());  // a search prints nothing: its caller says it
  EXPECT_EQ(1, result);
  EXPECT_EQ(100000u, found.size());
}

TEST(CandidateSelection, AlongAPathThatCrossesRightAscensionZero) {
  // Stars 1, 2 and 5 lie by the path on either side of RA 0; 3 and 4 lie far
  // from it in the band that a single box from RA 0.01 to 6.27 would hold.
  auto store = Store({{0.0002, 0.1}, {6.2830, 0.1}, {3.0, 0.1}, {0.5, 0.1}, {6.2831, 0.1005}});
  // The short way between these ends is about 0.023 rad, through RA 0.
  const Vec3 path[] = {Vec3(Polar(6.27, 0.09)), Vec3(Polar(0.01, 0.11))};
  CandidateList list;
  EXPECT_TRUE(SelectStarsAlongPath(store->Tree(), path, 2, &list).ok());
  std::vector<int> found;
  for (uint32_t i = 0; i < list.count; ++i) found.push_back(LegacyNumber(list.stars[i]->Id));
  // In the order one search of the whole band gives, less the far stars.
  std::vector<StarRecord*> band(10);
  uint32_t length = 10;
  ASSERT_EQ(0, store->Tree().SearchBox(band.data(), &length, -1.0, 0.0, 7.0, 0.2));
  std::vector<int> expected;
  for (uint32_t i = 0; i < length; ++i)
    if (LegacyNumber(band[i]->Id) != 3 && LegacyNumber(band[i]->Id) != 4)
      expected.push_back(LegacyNumber(band[i]->Id));
  EXPECT_EQ(expected, found);
  // The expected order came from the same tree, so the members are also checked against fixed
  // numbers.
  EXPECT_EQ(std::multiset<int>({1, 2, 5}), std::multiset<int>(found.begin(), found.end()));
}

TEST(CandidateSelection, AFullListIsAnErrorNotASilentLoss) {
  std::vector<std::pair<double, double>> places;
  for (int i = 0; i < 100050; ++i) places.emplace_back(1.0 + i * 1e-7, 0.2 + (i % 97) * 1e-6);
  auto store = Store(places);
  const Vec3 path[] = {Vec3(Polar(1.0, 0.2)), Vec3(Polar(1.02, 0.2001))};
  CandidateList list;
  CaptureStdout();
  const Status along = SelectStarsAlongPath(store->Tree(), path, 2, &list);
  EXPECT_EQ(StatusCode::kOutOfRange, along.code);
  EXPECT_EQ("more than 100000 stars along the path of one day: the candidate list cannot hold them",
            along.RunText());
  const Status box = SelectStarsInBox(store.get(), Vec3(Polar(1.0, 0.2)), &list);
  EXPECT_EQ("more than 100000 stars within two degrees: the candidate list cannot hold them",
            box.RunText());
  // Also ends the first capture, which must happen before the next CaptureStdout: gtest allows one
  // capture of stdout at a time.
  EXPECT_EQ("", GetCapturedStdout());
  // The engine prints them, in the lines runs have always printed.
  CaptureStdout();
  ReportSkySearchFailure(along);
  ReportSkySearchFailure(box);
  EXPECT_EQ(
      "ERROR: more than 100000 stars along the path of one day: the candidate list cannot hold "
      "them\n"
      "ERROR: more than 100000 stars within two degrees: the candidate list cannot hold them\n",
      GetCapturedStdout());
}

TEST(CandidateSelection, AlongAPathWidenedByOneArcminute) {
  const double arcmin = 0.0002908882086657216;
  auto store =
      Store({{1.0 - 0.9 * arcmin, 0.2}, {1.0 - 1.1 * arcmin, 0.2}, {1.05, 0.2 + 0.9 * arcmin}});
  // Star 1 lies 0.9 arcminutes before the start and star 3 lies 0.9 above the end, both within the
  // margin; star 2 at 1.1 is outside it.
  const Vec3 path[] = {Vec3(Polar(1.0, 0.2)), Vec3(Polar(1.05, 0.2))};
  CandidateList list;
  SelectStarsAlongPath(store->Tree(), path, 2, &list);
  std::multiset<int> found;
  for (uint32_t i = 0; i < list.count; ++i) found.insert(LegacyNumber(list.stars[i]->Id));
  EXPECT_EQ(std::multiset<int>({1, 3}), found);
}

TEST(CandidateSelection, InABoxOfTwoDegreesByAScan) {
  const double deg = M_PI / 180;
  // Star 2 is near a corner, about 2.7 degrees away on the sky, yet counts because the region is a
  // box and not a circle. Stars 3 and 4 are each just past one side.
  auto store = Store({{1.0, 0.2},
                      {1.0 + 1.9 * deg, 0.2 - 1.9 * deg},
                      {1.0 + 2.1 * deg, 0.2},
                      {1.0, 0.2 + 2.01 * deg}});
  CandidateList list;
  SelectStarsInBox(store.get(), Vec3(Polar(1.0, 0.2)), &list);
  ASSERT_EQ(2u, list.count);
  EXPECT_EQ(std::multiset<int>({1, 2}),
            std::multiset<int>({LegacyNumber(list.stars[0]->Id), LegacyNumber(list.stars[1]->Id)}));
}

}  // namespace

// The extent measured from the points that may hold an extreme must be the
// one every point gives, to the bit: the candidate lists (and so the events)
// depend on it. Paths of a day as the search samples them: moving, turning
// (a stationary point), near RA 0 and pi, near a pole, fast and close.
TEST(CandidateSelection, TheExtentOfAPathIsEveryPointsToTheBit) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  struct Case {
    double ra, dec, motion_rad, turning;  // centre, the day's motion, curvature share
    int samples;
  };
  const Case cases[] = {
      {1.0, 0.2, 0.004, 0.0, 1440},
      {1.0, 0.2, 0.004, 1.0, 1440},  // moving, at a stationary point
      {0.001, -0.3, 0.004, 0.2, 1440},
      {6.2825, 0.1, 0.004, 0.2, 1440},  // across RA 0
      {M_PI, 0.0, 0.004, 0.2, 1440},
      {2.0, 1.45, 0.004, 0.2, 1440},  // at pi, near a pole
      {4.0, -0.5, 0.05, 0.3, 1440},
      {3.0, 0.7, 0.0004, 0.5, 1440},  // a close one, a slow one
      {5.0, 0.3, 0.004, 0.3, 64},
      {5.0, 0.3, 0.004, 0.3, 63},  // few samples
  };
  int measured = 0;
  for (const Case& c : cases) {
    for (int trial = 0; trial < 40; ++trial) {
      const double distance_au = 0.5 + 3.0 * std::fabs(unit(random));
      const Vec3 centre = Vec3(Polar(c.ra + 0.002 * unit(random), c.dec, distance_au));
      // Scaled by the distance, so the angular motion stays near motion_rad whether the body is at
      // 0.5 or 3.5 au.
      const Vec3 velocity =
          c.motion_rad * distance_au * Vec3(unit(random), unit(random), unit(random));
      const Vec3 bend =
          c.turning * c.motion_rad * distance_au * Vec3(unit(random), unit(random), unit(random));
      std::vector<Vec3> path;
      for (int i = 0; i < c.samples; ++i) {
        const double tau = 2.0 * i / c.samples - 1.0;
        // Along one component the path turns where 0.5 * velocity + 2 * tau * bend is 0. With
        // equal velocity and bend that is tau = -0.25, inside the day, so an extreme can fall
        // between the end points.
        path.push_back(centre + (0.5 * tau) * velocity + (tau * tau) * bend);
      }
      // Each function gets its own array, so nothing done to the points by one call can reach the
      // other.
      std::vector<Vec3> copy = path;
      const PathExtent fast = PathExtentOf(path.data(), c.samples);
      const PathExtent every = PathExtentPointByPoint(copy.data(), c.samples);
      SCOPED_TRACE(testing::Message() << "ra " << c.ra << " dec " << c.dec << " trial " << trial);
      EXPECT_EQ(fast.min_ra, every.min_ra);
      EXPECT_EQ(fast.max_ra, every.max_ra);
      EXPECT_EQ(fast.min_dec, every.min_dec);
      EXPECT_EQ(fast.max_dec, every.max_dec);
      EXPECT_EQ(fast.finite, every.finite);
      // A day's path covers far less than half a turn, so a spread above pi means RA jumped at 0,
      // as from 6.282 to 0.001. The inner limits of the two pieces are compared in that case
      // alone.
      if (every.max_ra - every.min_ra > M_PI) {
        EXPECT_EQ(fast.max_low_ra, every.max_low_ra);
        EXPECT_EQ(fast.min_high_ra, every.min_high_ra);
      }
      ++measured;
    }
  }
  // Ten cases of 40 trials each, which shows that no case was skipped.
  EXPECT_EQ(400, measured);
}

// The stretches passed over are those the neighbours' largest distance s
// proves free of an extreme. A path that drifts slowly but for two plateaus
// 6 s either side, reached by steps of s, and, in another stretch between two
// points measured first, a tent that climbs by s a step to 8 s, a third beyond
// a plateau (north, south, east or west): the tent's peak is the extreme, as far out as
// s allows, and the extent must still be every point's. A bound a third
// tighter than the true one passes over the tent and finds the plateau.
TEST(CandidateSelection, AStretchThatTurnsAsFarAsItsStepAllowsIsMeasured) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int measured = 0;
  for (const double dec : {0.0, 0.6, -1.2}) {
    for (int side = 0; side < 4; ++side) {
      for (int trial = 0; trial < 10; ++trial) {
        const double distance_au = 0.5 + 3.0 * std::fabs(unit(random));
        const double ra = 1.0 + 0.5 * unit(random);
        const Vec3 centre = Vec3(Polar(ra, dec, distance_au));
        // North or east of the centre, either way.
        const Vec3 north(-std::sin(dec) * std::cos(ra), -std::sin(dec) * std::sin(ra),
                         std::cos(dec));
        const Vec3 east(-std::sin(ra), std::cos(ra), 0.0);
        const double sign = side % 2 == 0 ? 1.0 : -1.0;
        const Vec3 step = sign * (1e-6 * distance_au) * (side < 2 ? north : east);
        const Vec3 drift = (1e-6 * distance_au) * (side < 2 ? east : north);
        const int plateau = 16 * static_cast<int>(2 + 20 * std::fabs(unit(random)));
        const int tent = 16 * static_cast<int>(30 + 50 * std::fabs(unit(random)));
        const int low = 16 * 86;
        std::vector<Vec3> path;
        for (int i = 0; i < 1440; ++i) {
          double h = 0.0;
          if (i > plateau - 6 && i < plateau + 22)
            h = std::min(
                {6.0, static_cast<double>(i - plateau + 6), static_cast<double>(plateau + 22 - i)});
          if (i > low - 6 && i < low + 22)
            h = -std::min(
                {6.0, static_cast<double>(i - low + 6), static_cast<double>(low + 22 - i)});
          if (i > tent && i < tent + 16) h = 8.0 - std::abs(i - tent - 8);
          // The day's slow motion across the kick, so that every stretch
          // lies well inside the extremes the other way.
          path.push_back(centre + h * step + (0.05 * (i - 720)) * drift);
        }
        std::vector<Vec3> copy = path;
        const PathExtent fast = PathExtentOf(path.data(), 1440);
        const PathExtent every = PathExtentPointByPoint(copy.data(), 1440);
        SCOPED_TRACE(testing::Message() << "dec " << dec << " side " << side << " trial " << trial);
        EXPECT_EQ(fast.min_ra, every.min_ra);
        EXPECT_EQ(fast.max_ra, every.max_ra);
        EXPECT_EQ(fast.min_dec, every.min_dec);
        EXPECT_EQ(fast.max_dec, every.max_dec);
        ++measured;
      }
    }
  }
  EXPECT_EQ(120, measured);
}
