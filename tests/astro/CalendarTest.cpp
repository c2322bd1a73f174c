#include <erfa.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "astro/Calendar.h"
#include "astro/Constants.h"

namespace {

struct CalendarCase {
  int year, month, day, hour, minute;
  double second;
  double mjd;
};

class CalendarDates : public ::testing::TestWithParam<CalendarCase> {};

TEST_P(CalendarDates, ConvertBothWays) {
  const CalendarCase& c = GetParam();
  EXPECT_DOUBLE_EQ(c.mjd, MjdFromCalendar(c.year, c.month, c.day, c.hour, c.minute, c.second));
  int y, m, d, h, mi;
  double s;
  // The split of the time of day is checked on whole-second instants only.
  CalendarTimeFromMjd(c.mjd + 1e-9, &y, &m, &d, &h, &mi, &s);
  EXPECT_EQ(c.year, y);
  EXPECT_EQ(c.month, m);
  EXPECT_EQ(c.day, d);
  EXPECT_EQ(c.hour, h);
  EXPECT_EQ(c.minute, mi);
  EXPECT_NEAR(c.second, s, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CalendarDates,
    ::testing::Values(CalendarCase{2000, 1, 1, 12, 0, 0, 51544.5},
                      CalendarCase{1858, 11, 17, 0, 0, 0, 0.0},
                      CalendarCase{1582, 10, 15, 0, 0, 0, -100840.0},  // first Gregorian day
                      CalendarCase{1582, 10, 4, 0, 0, 0, -100841.0},   // last Julian day
                      CalendarCase{2005, 1, 1, 12, 0, 0, 53371.5},
                      CalendarCase{2000, 2, 29, 0, 0, 0, 51603.0},
                      CalendarCase{1900, 3, 1, 0, 0, 0, 15079.0},
                      CalendarCase{2023, 12, 31, 18, 30, 0, 60309.770833333336},
                      CalendarCase{-4712, 1, 1, 12, 0, 0, -2400000.5}));

TEST(Calendar, AgreesWithErfaOverFourCenturies) {
  // eraCal2jd is an independent Gregorian implementation (dates from 1600 on).
  for (double mjd = -94000.0; mjd < 110000.0; mjd += 97.0) {
    int y, m, d;
    double hours;
    CalendarFromMjd(mjd, &y, &m, &d, &hours);
    double djm0, djm;
    ASSERT_EQ(0, eraCal2jd(y, m, d, &djm0, &djm));
    EXPECT_EQ(mjd, djm) << y << "/" << m << "/" << d;
    EXPECT_EQ(0.0, hours);
    EXPECT_EQ(mjd, MjdFromCalendar(y, m, d, 0, 0, 0.0));
  }
}

TEST(Calendar, HoursOfDay) {
  int y, m, d;
  double hours;
  CalendarFromMjd(51544.75, &y, &m, &d, &hours);
  EXPECT_EQ(2000, y);
  EXPECT_EQ(1, m);
  EXPECT_EQ(1, d);
  EXPECT_DOUBLE_EQ(18.0, hours);
  CalendarFromMjd(-100841.25, &y, &m, &d, &hours);  // before the switch: Julian calendar
  EXPECT_EQ(1582, y);
  EXPECT_EQ(10, m);
  EXPECT_EQ(3, d);
  EXPECT_DOUBLE_EQ(18.0, hours);
}

struct SexagesimalCase {
  double x;
  int d, m;
  double s;
};

class Sexagesimal : public ::testing::TestWithParam<SexagesimalCase> {};

TEST_P(Sexagesimal, SplitsAndJoins) {
  const SexagesimalCase& c = GetParam();
  int d, m;
  double s;
  DecimalToSexagesimal(c.x, &d, &m, &s);
  EXPECT_EQ(c.d, d);
  EXPECT_EQ(c.m, m);
  EXPECT_NEAR(c.s, s, 1e-9);
  EXPECT_NEAR(c.x, SexagesimalToDecimal(c.d, c.m, c.s), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sexagesimal,
    ::testing::Values(SexagesimalCase{-0.5, 0, -30, 0.0}, SexagesimalCase{-1.5, -1, 30, 0.0},
                      SexagesimalCase{12.5, 12, 30, 0.0}, SexagesimalCase{-0.001, 0, 0, -3.6},
                      SexagesimalCase{0.0, 0, 0, 0.0}, SexagesimalCase{23.7625, 23, 45, 45.0}));

// The extreme integers a configuration file can give convert without overflow
// (the sanitizer build fails on an int magnitude of INT_MIN).
TEST(Sexagesimal, ExtremeIntegersJoin) {
  EXPECT_EQ(-2147483648.0, SexagesimalToDecimal(INT_MIN, 0, 0.0));
  EXPECT_EQ(-2147483648.0 / 60.0, SexagesimalToDecimal(0, INT_MIN, 0.0));
  EXPECT_EQ(2147483647.0, SexagesimalToDecimal(INT_MAX, 0, 0.0));
}

TEST(Arithmetic, FloorModAndIntPower) {
  EXPECT_DOUBLE_EQ(359.0, FloorMod(-1.0, 360.0));
  EXPECT_NEAR(5.0, FloorMod(725.0, 360.0), 1e-12);
  EXPECT_EQ(0.0, FloorMod(0.0, 360.0));
  EXPECT_EQ(1024.0, IntPower(2.0, 10));
  EXPECT_EQ(0.25, IntPower(2.0, -2));
  EXPECT_EQ(1.0, IntPower(7.0, 0));
  EXPECT_EQ(1000.0, IntPower(10.0, 3));
  EXPECT_EQ(-8.0, IntPower(-2.0, 3));
}

TEST(SiderealTime, AgreesWithErfaGmst82) {
  // ERFA's IAU 1982 GMST is an independent implementation of the same expression;
  // 1e-9 rad is 0.2 milliarcseconds, far below anything the program resolves.
  constexpr double kMaxErrorRad = 1e-9;
  const double instants[] = {51544.5, 0.0, 36934.25, 60288.9375, 73000.123, 45000.999};
  for (double mjd : instants) {
    double gmst = GreenwichSiderealTime(mjd);
    double reference = eraGmst82(2400000.5, mjd);
    double diff = std::remainder(gmst - reference, 2.0 * M_PI);
    EXPECT_LT(std::fabs(diff), kMaxErrorRad) << "MJD " << mjd;
  }
}

TEST(SiderealTime, StaysInRangeFarFromJ2000) {
  for (double mjd = -700000.0; mjd < 700000.0; mjd += 12345.678) {
    double g = GreenwichSiderealTime(mjd);
    EXPECT_GE(g, 0.0) << mjd;
    EXPECT_LT(g, 2.0 * M_PI) << mjd;
  }
}

struct DeltaTCase {
  double t;
  unsigned char valid;
  double dt;
};

class EtMinusUtTable : public ::testing::TestWithParam<DeltaTCase> {};

TEST_P(EtMinusUtTable, PolynomialRowsAndRange) {
  const DeltaTCase& c = GetParam();
  double dt = -99.0;
  unsigned char valid = 9;
  EtMinusUt(c.t, &dt, &valid);
  EXPECT_EQ(c.valid, valid) << c.t;
  EXPECT_NEAR(c.dt, dt, 1e-9) << c.t;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EtMinusUtTable,
    ::testing::Values(
        // 2005.0: the 1975 polynomial at f = 0.3
        DeltaTCase{0.05, 1, 45.3 + 130.5 * 0.3 - 570.5 * 0.09 + 1516.7 * 0.027},
        DeltaTCase{0.0500001, 0, 0.0}, DeltaTCase{-1.75, 1, 10.4},  // 1825.0: row -7 at f = 0
        DeltaTCase{-1.7500001, 0, 0.0}, DeltaTCase{-1.0, 1, -2.6},  // 1900.0
        DeltaTCase{-0.5, 1, 29.3},                                  // 1950.0
        DeltaTCase{0.0, 1, 45.3 + 130.5 * 0.25 - 570.5 * 0.0625 + 1516.7 * 0.015625}));

TEST(EtMinusUt, FollowsTheObservedValuesWithinTwoAndAHalfSeconds) {
  // Observed ET - UT (TT - UT1) in seconds at the start of years, from the
  // published IERS / Astronomical Almanac tables. After 2000 the continued 1975
  // polynomial drifts away (72 s in 2004 against 64.6 s observed); projects of
  // those years set ET_UT instead.
  const struct {
    int year;
    double dt;
  } kObserved[] = {{1900, -2.72}, {1925, 23.62}, {1950, 29.07}, {1962, 34.03},
                   {1975, 45.48}, {1990, 56.86}, {2000, 63.83}};
  for (const auto& o : kObserved) {
    double t = (MjdFromCalendar(o.year, 1, 1, 0, 0, 0.0) - kMjdJ2000) / kDaysPerCentury;
    double dt;
    unsigned char valid;
    EtMinusUt(t, &dt, &valid);
    ASSERT_EQ(1, valid) << o.year;
    EXPECT_NEAR(o.dt, dt, 2.5) << o.year;
  }
}

}  // namespace

// Printed angles: the sign stands before the whole units even when they are 0,
// and seconds that round up to 60 carry into the minutes (and on into the units).
TEST(RoundedSexagesimal, SignOnTheUnitsAndTheRoundingCarried) {
  struct Case {
    double x;
    int decimals;
    const char* whole;
    int m;
    double s;
  };
  const Case cases[] = {
      {-(44 + 48.9 / 60) / 60, 1, "-0", 44, 48.9},        // was printed 0o-44'48.9"
      {40 + 27 / 60.0 + 59.96 / 3600, 1, "40", 28, 0.0},  // was 40o27'60.0"
      {-(47 + 19 / 60.0 + 59.98 / 3600), 1, "-47", 20, 0.0},
      {-(59 / 60.0 + 59.99 / 3600), 1, "-1", 0, 0.0},  // carried into the units
      {12.5, 3, "12", 30, 0.0},
      {-0.0001, 1, "-0", 0, 0.4},  // -0.36" is -0o00'00.4"
      {-0.00001, 1, "0", 0, 0.0},  // -0.036" rounds to nothing: no sign
      {0.0, 0, "0", 0, 0.0},
      {359.99999999, 0, "360", 0, 0.0},
  };
  for (const Case& c : cases) {
    const SexagesimalParts p = RoundedSexagesimal(c.x, c.decimals);
    EXPECT_EQ(c.whole, SignedWhole(p)) << c.x;
    EXPECT_EQ(c.m, p.m) << c.x;
    EXPECT_NEAR(c.s, p.s, 1e-9) << c.x;
    EXPECT_LT(p.s, 60.0);
  }
}
