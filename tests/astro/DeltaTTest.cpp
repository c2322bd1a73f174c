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
// (2004) as Espenak and Meeus (2006) list them. From 1972 the leap seconds
// leave UT1 - UTC out (within 0.9 s by their rule).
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
                             // 0.9 s). Measured: 1990 0.32 s (the old table's 0.30 s);
                             // 2005 0.51 s (the old table's continuation was 9.4 s off);
                             // then 0.33, 0.11, 0.46, 0.18 and 0.02 s.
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

// TT - UT1 at 0h on January 1 as the Astronomical Almanac tabulates it (1984
// edition, ndot = -26"/cy^2, for 1850 to 1970; the IERS / USNO observed values
// from 1972), an analysis apart from the USNO rows the program holds, and TT -
// UTC where the program's UT is UTC. Each tolerance is about twice the measured
// difference (beside it).
struct AlmanacCase {
  int year;
  double tt_minus_ut1;  // s
  double tolerance;     // s
  DeltaTSource source;
};

class DeltaTAlmanac : public ::testing::TestWithParam<AlmanacCase> {};

TEST_P(DeltaTAlmanac, AgreesWithinItsTolerance) {
  const AlmanacCase& c = GetParam();
  const DeltaT dt = DeltaTAt(MjdFromCalendar(c.year, 1, 1, 0, 0, 0.0), kNone);
  EXPECT_NEAR(c.tt_minus_ut1, dt.seconds, c.tolerance) << c.year;
  EXPECT_EQ(c.source, dt.source) << c.year;
  RecordProperty("error_s_" + std::to_string(c.year), std::to_string(dt.seconds - c.tt_minus_ut1));
}

INSTANTIATE_TEST_SUITE_P(Years, DeltaTAlmanac,
                         ::testing::Values(
                             // Where the old lunar occultations' analyses part: measured -0.55 s.
                             AlmanacCase{1850, 7.10, 1.1, DeltaTSource::kTable},
                             // Measured 0.022, 0.010, 0.000, -0.008 and 0.002 s.
                             AlmanacCase{1900, -2.72, 0.05, DeltaTSource::kTable},
                             AlmanacCase{1925, 23.62, 0.02, DeltaTSource::kTable},
                             AlmanacCase{1950, 29.15, 0.01, DeltaTSource::kTable},
                             AlmanacCase{1962, 34.00, 0.016, DeltaTSource::kTable},
                             AlmanacCase{1970, 40.18, 0.004, DeltaTSource::kTable},
                             // TT - UTC = 42.184 s against TT - UT1 = 42.23 s: measured -0.046 s.
                             AlmanacCase{1972, 42.23, 0.1, DeltaTSource::kLeapSeconds},
                             // 64.184 s, UT1 - UTC = +0.354 s then: measured 0.354 s.
                             AlmanacCase{2000, 63.83, 0.7, DeltaTSource::kLeapSeconds},
                             // 64.184 s against 64.57 s: measured -0.386 s.
                             AlmanacCase{2004, 64.57, 0.8, DeltaTSource::kLeapSeconds},
                             // 69.184 s against 69.20 s: measured -0.016 s.
                             AlmanacCase{2023, 69.20, 0.04, DeltaTSource::kLeapSeconds}));

TEST(DeltaT, FromNineteenSeventyTwoTheProgramsUtIsUtc) {
  // TT - UTC exactly, 32.184 s + TAI - UTC: 10 s at the start of 1972, 32 s
  // through 2000 to 2005, 37 s in 2023.
  EXPECT_EQ(32.184 + 10.0, DeltaTAt(MjdFromCalendar(1972, 1, 1, 0, 0, 0.0), kNone).seconds);
  EXPECT_EQ(32.184 + 32.0, DeltaTAt(MjdFromCalendar(2000, 6, 1, 0, 0, 0.0), kNone).seconds);
  EXPECT_EQ(32.184 + 32.0, DeltaTAt(MjdFromCalendar(2003, 11, 6, 0, 0, 0.0), kNone).seconds);
  EXPECT_EQ(32.184 + 32.0, DeltaTAt(MjdFromCalendar(2005, 12, 31, 12, 0, 0.0), kNone).seconds);
  EXPECT_EQ(32.184 + 33.0, DeltaTAt(MjdFromCalendar(2006, 1, 1, 0, 0, 0.0), kNone).seconds);
  EXPECT_EQ(69.184, DeltaTAt(MjdFromCalendar(2023, 12, 15, 0, 0, 0.0), kNone).seconds);
}

TEST(DeltaT, ThePublishedRowsInterpolatedAndTheirEnds) {
  double s = -1;
  // The rows themselves: 1825.0, 1900.0, 1962.0 and the last, 1972.0.
  ASSERT_TRUE(PublishedTtMinusUt1(MjdOfYear(1825.0), &s));
  EXPECT_NEAR(9.72, s, 1e-9);
  ASSERT_TRUE(PublishedTtMinusUt1(MjdOfYear(1900.0), &s));
  EXPECT_NEAR(-2.70, s, 1e-9);
  ASSERT_TRUE(PublishedTtMinusUt1(MjdOfYear(1962.0), &s));
  EXPECT_NEAR(33.992, s, 1e-9);
  // Halfway between 1971.5 (41.686 s) and 1972.0 (42.227 s).
  ASSERT_TRUE(PublishedTtMinusUt1(MjdOfYear(1971.75), &s));
  EXPECT_NEAR((41.686 + 42.227) / 2, s, 1e-9);
  // Before 1825.0 and from 1972 January 1 on, no row: untouched.
  s = -1;
  EXPECT_FALSE(PublishedTtMinusUt1(MjdOfYear(1824.999), &s));
  EXPECT_FALSE(PublishedTtMinusUt1(MjdFromCalendar(1972, 1, 1, 0, 0, 0.0), &s));
  EXPECT_FALSE(PublishedTtMinusUt1(std::nan(""), &s));
  EXPECT_EQ(-1, s);
  // The joins: 0.28 s to the long-term expression at 1825, and a step of
  // 0.042 s to TT - UTC at 1972 January 1 (UT1 - UTC was -0.04 s then).
  const double before = DeltaTAt(MjdFromCalendar(1971, 12, 31, 23, 59, 0.0), kNone).seconds;
  const double after = DeltaTAt(MjdFromCalendar(1972, 1, 1, 0, 0, 0.0), kNone).seconds;
  EXPECT_NEAR(0.042, before - after, 0.005);
  EXPECT_NEAR(0.28, DeltaTAt(MjdOfYear(1824.9999), kNone).seconds - 9.72, 0.01);
}

TEST(DeltaT, NeverTheOldTablesDriftAfterTwoThousand) {
  // The old 1975 polynomial, continued, gave 72.2 s at 2004.0 and 74.1 s at
  // 2005.0 (TT - UT1 was 64.6 s): no date of 2000 to 2005 may come near it.
  for (double year = 2000.0; year < 2006.0; year += 0.05) {
    const DeltaT dt = DeltaTAt(MjdOfYear(year), kNone);
    EXPECT_NE(DeltaTSource::kTable, dt.source) << year;
    EXPECT_NEAR(64.4, dt.seconds, 1.0) << year;
  }
}

TEST(DeltaT, TheTableWinsThenTheGivenValueThenTheLeapSeconds) {
  // Inside the published table the project's value is not used, as always.
  EXPECT_EQ(DeltaTSource::kTable, DeltaTAt(MjdOfYear(1960), 50.0).source);
  // From 1972 the leap seconds are what ET_UT replaces (the old table, which
  // reached 2000, is gone).
  EXPECT_EQ(DeltaTSource::kGiven, DeltaTAt(MjdOfYear(1990), 50.0).source);
  EXPECT_EQ(DeltaTSource::kLeapSeconds, DeltaTAt(MjdOfYear(1990), kNone).source);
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
