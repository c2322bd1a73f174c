// Whether a merge takes two events for one occultation: one real event
// ((47) Aglaja, a span of 5.85 minutes) against copies moved in time, given
// other stars and asteroids, from the same input or another.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "astro/Constants.h"
#include "engine/EventSummary.h"
#include "engine/SameOccultation.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "starcat/StarId.h"
#include "support/EventFiles.h"

namespace {

// The event moved by `minutes`: its series hold the same path, so its
// closest approach moves by as much.
OccultationEvent Moved(const OccultationEvent& e, double minutes) {
  OccultationEvent out = e;
  out.BeginOccTime += minutes / kMinutesPerDay;
  out.EndOccTime += minutes / kMinutesPerDay;
  return out;
}

// The event with its star named by its J2000 place and moved north by `arcsec`.
OccultationEvent PlaceNamed(const OccultationEvent& e, double arcsec) {
  OccultationEvent out = e;
  out.StarDec += arcsec / kArcsecPerRadian;
  out.Star = StarIdOfPosition(out.StarRA * kRadToDeg, out.StarDec * kRadToDeg);
  return out;
}

TEST(SameOccultation, OneAsteroidOneStarAndOneTimeFromTwoSources) {
  UMRunData store;
  const OccultationEvent* found = umtest::LoadRealEvent(&store, 47);
  ASSERT_NE(nullptr, found);
  const OccultationEvent& e = *found;
  const double span_min = (e.EndOccTime - e.BeginOccTime) * kMinutesPerDay;
  ASSERT_NEAR(5.85, span_min, 0.01);
  // A copy moved by 10 minutes has its closest approach 10 minutes later (to
  // the golden-section search's 1e-4 s).
  EXPECT_NEAR(10.0, (ClosestApproachUt(Moved(e, 10.0)) - ClosestApproachUt(e)) * kMinutesPerDay,
              1e-5);
  OccultationEvent other_star = e;
  other_star.Star.Number += 1;
  OccultationEvent unnumbered = e, renamed = e;
  unnumbered.AsteroidID = renamed.AsteroidID = 0;
  renamed.AsteroidName = "2023 AB";
  OccultationEvent other_asteroid = e;
  other_asteroid.AsteroidID += 1;
  const double apart = span_min + 1.0;  // the spans do not meet
  const struct {
    const char* name;
    OccultationEvent kept, candidate;
    bool same_source, found;
  } kCases[] = {
      {"the same event", e, e, false, true},
      {"spans that overlap", e, Moved(e, span_min - 0.5), false, true},
      {"closest approaches 6.85 min apart", e, Moved(e, apart), false, true},
      {"closest approaches 10.5 min apart", e, Moved(e, 10.5), false, false},
      {"another star of the kind", e, other_star, false, false},
      {"another asteroid", e, other_asteroid, false, false},
      {"the star by its place, 20\" off", e, PlaceNamed(e, 20.0), false, true},
      {"the star by its place, 40\" off", e, PlaceNamed(e, 40.0), false, false},
      {"unnumbered, one name", unnumbered, unnumbered, false, true},
      {"unnumbered, two names", unnumbered, renamed, false, false},
      // One file's own events are its run's: a passage stored in two pieces
      // stays so, and only an event beginning within one kept is that one.
      {"one source, the same event", e, e, true, true},
      {"one source, begun within the span", e, Moved(e, span_min - 0.5), true, true},
      {"one source, begun before the span", Moved(e, span_min - 0.5), e, true, false},
      {"one source, 6.85 min apart", e, Moved(e, apart), true, false},
      {"one source, the star by its place", e, PlaceNamed(e, 0.0), true, false},
  };
  for (const auto& c : kCases) {
    OccultationEvent kept = c.kept;
    KeptOccultations index;
    index.Add(&kept, 0);
    EXPECT_EQ(c.found ? &kept : nullptr, index.Find(c.candidate, c.same_source ? 0 : 1)) << c.name;
  }
}

// Of two kept events a candidate could be, the one whose closest approach is
// nearest; a replaced event is the replacing source's from then on.
TEST(SameOccultation, TheNearestOfTwoAndAReplacedOnesSource) {
  UMRunData store;
  const OccultationEvent* e = umtest::LoadRealEvent(&store, 47);
  ASSERT_NE(nullptr, e);
  const double span_min = (e->EndOccTime - e->BeginOccTime) * kMinutesPerDay;
  OccultationEvent first = *e, second = Moved(*e, span_min + 2.0);
  KeptOccultations index;
  index.Add(&first, 0);
  index.Add(&second, 0);
  EXPECT_EQ(&second, index.Find(Moved(*e, span_min + 1.5), 1));
  EXPECT_EQ(&first, index.Find(Moved(*e, 1.0), 1));
  // `first` replaced by an event of input 1: an event of input 1 that merely
  // lies near it in time is another of that input's own.
  index.Replace(&first, Moved(*e, 0.1), 1);
  EXPECT_EQ(e->BeginOccTime + 0.1 / kMinutesPerDay, first.BeginOccTime);
  EXPECT_EQ(nullptr, index.Find(Moved(*e, -span_min + 0.05), 1));
  EXPECT_EQ(&first, index.Find(Moved(*e, -span_min + 0.05), 2));
}

}  // namespace
