#include <gtest/gtest.h>

#include "events/EventsFile.h"
#include "events/OccultationEvent.h"

namespace {

OccultationEvent Event(int asteroid, uint8_t catalogue, int star, double begin, double end) {
  OccultationEvent e;
  e.AsteroidID = asteroid;
  e.Star = LegacyStarId(catalogue, star);
  e.BeginOccTime = begin;
  e.EndOccTime = end;
  return e;
}

const auto kAnyPlace = [](const OccultationEvent&) { return true; };

TEST(EventList, FindEventMatchesAsteroidStarAndSpan) {
  EventList list;
  list.Add(Event(1, 1, 100, 60000.10, 60000.20));
  list.Add(Event(1, 2, 100, 60000.10, 60000.20));
  EXPECT_EQ(1, list.FindEvent(1, LegacyStarId(1, 100), 60000.10, kAnyPlace)->Star.Catalogue);
  EXPECT_EQ(2, list.FindEvent(1, LegacyStarId(2, 100), 60000.20, kAnyPlace)->Star.Catalogue);
  EXPECT_EQ(nullptr, list.FindEvent(1, LegacyStarId(1, 100), 60000.21, kAnyPlace));
  EXPECT_EQ(nullptr, list.FindEvent(2, LegacyStarId(1, 100), 60000.15, kAnyPlace));
  EXPECT_EQ(nullptr, list.FindEvent(1, LegacyStarId(1, 101), 60000.15, kAnyPlace));
  EXPECT_EQ(nullptr, list.FindEvent(1, LegacyStarId(3, 100), 60000.15, kAnyPlace));
}

// Two records that share a catalogue number are two stars: the event of one is
// never the other's, whichever component the event was named.
TEST(EventList, FindEventTellsComponentsOfOneNumberApart) {
  EventList list;
  OccultationEvent b = Event(7, 0, 0, 60000.10, 60000.20);
  b.Star = WithStarComponent(HipStarId(7558), 2);
  b.StarRA = 1.0;
  list.Add(b);
  const auto at = [](double ra) {
    return [ra](const OccultationEvent& e) { return e.StarRA == ra; };
  };
  ASSERT_NE(nullptr, list.FindEvent(7, HipStarId(7558), 60000.15, at(1.0)));
  EXPECT_EQ(nullptr, list.FindEvent(7, HipStarId(7558), 60000.15, at(2.0)));
  EXPECT_EQ(nullptr, list.FindEvent(7, HipStarId(7559), 60000.15, at(1.0)));
}

TEST(EventList, FreezeGivesTheNewestFirst) {
  EventList list;
  EXPECT_EQ(0, list.Count());
  EXPECT_FALSE(list.IsFrozen());
  for (int i = 1; i <= 3; ++i) list.Add(Event(i, 1, 1, 0, 1));
  EXPECT_EQ(0, list.Count());  // nothing is indexed before freezing
  list.FreezeEvents();
  EXPECT_TRUE(list.IsFrozen());
  ASSERT_EQ(3, list.Count());
  EXPECT_EQ(3, list.Item(0)->AsteroidID);
  EXPECT_EQ(1, list.Item(2)->AsteroidID);
  EXPECT_EQ(nullptr, list.Item(3));
  EXPECT_EQ(nullptr, list.Item(-1));
  EXPECT_EQ(nullptr, list.FindEvent(3, LegacyStarId(1, 1), 0.5, kAnyPlace));  // only while building
}

struct FilterCase {
  double begin, end;
  bool kept;
};

class DateFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DateFilter, TouchingTheRangeCounts) {
  const FilterCase& c = GetParam();
  EXPECT_EQ(c.kept, EventDateFilter(60000.0, 60031.0, c.begin, c.end)) << c.begin << " " << c.end;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DateFilter,
    ::testing::Values(FilterCase{59999.9, 60000.0, true}, FilterCase{60031.0, 60031.1, true},
                      FilterCase{59999.8, 59999.9, false}, FilterCase{60031.0001, 60031.1, false},
                      FilterCase{59990.0, 60040.0, true}, FilterCase{60010.0, 60010.1, true}));

}  // namespace
