#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "astro/Calendar.h"
#include "astro/DeltaT.h"

namespace {

const double kNone = std::numeric_limits<double>::quiet_NaN();

// The MJD of a decimal year (Julian years from J2000.0).
double MjdOfYear(double year) { return 51544.5 + (year - 2000.0) * 365.25; }

struct PublishedCase {
  double year;
  double seconds;    // published ET - UT (TT - UT1)
  double tolerance;  // s
};

// Observed values at the start of the year (IERS Rapid Service / USNO tables of
// TT - UT1) and the historical values tabulated by Morrison and Stephenson
// (2004) as Espenak and Meeus (2006) list them. Away from the table of 1825 to
// 2005 the leap seconds leave UT1 - UTC out (within 0.9 s by their rule).
class DeltaTPublished : public ::testing::TestWithParam<PublishedCase> {};

TEST_P(DeltaTPublished, WithinItsTolerance) {
  const PublishedCase& c = GetParam();
  const DeltaT dt = DeltaTAt(MjdOfYear(c.year), kNone);
  EXPECT_NEAR(c.seconds, dt.seconds, c.tolerance) << DeltaTSourceText(dt.source);
  RecordProperty("error_s", std::to_string(dt.seconds - c.seconds));
  EXPECT_FALSE(dt.extrapolated);
}

INSTANTIATE_TEST_SUITE_P(Years, DeltaTPublished,
                         ::testing::Values(
                             // The tolerance is the leap seconds' own (UT1 - UTC within
                             // 0.9 s). Measured: 1990 (table) 0.30 s; 2005 0.51 s (the
                             // table's continuation was 9.4 s off); then 0.33, 0.11,
                             // 0.46, 0.18 and 0.02 s.
                             PublishedCase{1990, 56.86, 1.0}, PublishedCase{2005, 64.69, 1.0},
                             PublishedCase{2006, 64.85, 1.0}, PublishedCase{2010, 66.07, 1.0},
                             PublishedCase{2015, 67.64, 1.0}, PublishedCase{2020, 69.36, 1.0},
                             PublishedCase{2023, 69.20, 1.0},
                             // Historical (Morrison and Stephenson's tabulated values,
                             // rounded there to 10 s before 1600 and 1 s after).
                             // Measured: 4.2, 1.7, 0.17, 0.37, 0.28 s.
                             PublishedCase{1000, 1570, 10}, PublishedCase{1500, 200, 10},
                             PublishedCase{1700, 9, 1}, PublishedCase{1750, 13, 1},
                             PublishedCase{1800, 14, 1}));

TEST(DeltaT, TheTableWinsThenTheGivenValueThenTheLeapSeconds) {
  // Inside the table the project's value is not used, as always.
  EXPECT_EQ(DeltaTSource::kTable, DeltaTAt(MjdOfYear(1990), 50.0).source);
  const DeltaT given = DeltaTAt(MjdOfYear(2023), 50.0);
  EXPECT_EQ(DeltaTSource::kGiven, given.source);
  EXPECT_EQ(50.0, given.seconds);
  const DeltaT leap = DeltaTAt(MjdOfYear(2023) + 100, kNone);
  EXPECT_EQ(DeltaTSource::kLeapSeconds, leap.source);
  EXPECT_EQ(32.184 + 37.0, leap.seconds);  // TAI - UTC has been 37 s since 2017
  // Before the last leap second of 2016: 36 s.
  EXPECT_EQ(32.184 + 36.0, DeltaTAt(MjdFromCalendar(2016, 12, 31, 12, 0, 0.0), kNone).seconds);
}

TEST(DeltaT, BeyondTheLeapSecondsItIsExtrapolatedAndSaysSo) {
  // ERFA vouches for its leap seconds to five years after its release.
  const DeltaT held = DeltaTAt(MjdOfYear(2035), kNone);
  EXPECT_EQ(DeltaTSource::kHeld, held.source);
  EXPECT_TRUE(held.extrapolated);
  EXPECT_EQ(69.184, held.seconds);
  const DeltaT far = DeltaTAt(MjdOfYear(2055), kNone);
  EXPECT_EQ(DeltaTSource::kLongTerm, far.source);
  EXPECT_TRUE(far.extrapolated);
  EXPECT_NEAR(DeltaTEspenakMeeus(2055.0), far.seconds, 0.01);
  const DeltaT ancient = DeltaTAt(MjdOfYear(1500), kNone);
  EXPECT_EQ(DeltaTSource::kLongTerm, ancient.source);
  EXPECT_FALSE(ancient.extrapolated);
}

}  // namespace
