/*
 * Checks the text that AngleText and DateText write to a stream and the state they leave the
 * stream in. Each table row sets up a fresh string stream, writes one value and compares the
 * complete output, padding included. The rows concentrate on rounding that carries into larger
 * units, on signs and on style numbers without a layout. A separate test covers the number
 * notation that stays in force after an angle.
 */
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "astro/AngleText.h"

namespace {

struct AngleCase {
  double value;
  int style;
  int width;
  int precision;
  bool showpos;
  char fill;
  const char* expected;
};

class AngleLayout : public ::testing::TestWithParam<AngleCase> {};

// The fill goes back to a space even when the row had set another, while showpos must be left as
// the row set it. The test never sets right alignment itself, so finding it shows that writing the
// angle did.
TEST_P(AngleLayout, WritesTheFieldAndResetsFill) {
  const AngleCase& c = GetParam();
  std::ostringstream out;
  out << std::setprecision(c.precision) << std::setfill(c.fill);
  if (c.showpos) out << std::showpos;
  out << std::setw(c.width) << AngleText(c.value, c.style);
  EXPECT_EQ(c.expected, out.str());
  EXPECT_EQ(' ', out.fill());
  EXPECT_EQ(c.showpos, (out.flags() & std::ios::showpos) != 0);
  EXPECT_TRUE(out.flags() & std::ios::right);
}

// Rounding carries without wrapping: 359.99999 is 359 59 59.964 and becomes 360 00 00, not 0. The
// sign stands in front of the padded units, so -0.5 keeps its minus as "- 0 30". The Decimal row
// with showpos expects no plus. Styles 5 and -1 write nothing at all, not even the padding to
// width 9.
INSTANTIATE_TEST_SUITE_P(
    Table, AngleLayout,
    ::testing::Values(AngleCase{-12.5, DegMinSec, 9, 6, false, ' ', "-12 30 00"},
                      AngleCase{5.25, DegMinSec, 9, 6, false, ' ', "  5 15 00"},
                      AngleCase{5.25, DegMinSec, 9, 6, true, ' ', "+ 5 15 00"},
                      AngleCase{5.25, DegMinSec, 9, 6, false, '*', "**5 15 00"},
                      AngleCase{359.99999, DegMinSec, 10, 6, false, ' ', " 360 00 00"},
                      AngleCase{10.0 + 59.9999999 / 60.0, DegMin, 6, 6, false, ' ', " 11 00"},
                      AngleCase{-0.5, DegMin, 6, 6, false, ' ', "- 0 30"},
                      AngleCase{12.5, DegMinFrac, 9, 1, false, ' ', "  12 30.0"},
                      AngleCase{12.0 + 59.99 / 60.0, DegMinFrac, 9, 1, false, ' ', "  13 00.0"},
                      AngleCase{1.0 + 5.25 / 60.0, DegMinFrac, 9, 2, false, ' ', "  1 05.25"},
                      AngleCase{-12.5, DegMinSecFrac, 12, 2, false, ' ', "-12 30 00.00"},
                      AngleCase{1.0 + 2.0 / 60 + 3.456 / 3600, DegMinSecFrac, 12, 2, false, ' ',
                                "  1 02 03.46"},
                      AngleCase{23.0 + 59.0 / 60 + 59.996 / 3600, DegMinSecFrac, 12, 2, false, ' ',
                                " 24 00 00.00"},
                      AngleCase{12.5, Decimal, 8, 3, false, ' ', "  12.500"},
                      AngleCase{12.5, Decimal, 0, 3, true, ' ', "12.500"},
                      AngleCase{12.5, 5, 9, 3, true, ' ', ""},
                      AngleCase{12.5, -1, 9, 3, false, ' ', ""}));

// With precision 1 a stream in its default notation prints 2.0 as "2"; the "2.0" expected here
// shows that fixed is still set.
TEST(AngleText, KeepsFixedNotationForTheFractionalStyles) {
  std::ostringstream out;
  out << std::setprecision(1) << std::setw(9) << AngleText(12.5, DegMinFrac) << ' ' << 2.0;
  EXPECT_EQ("  12 30.0 2.0", out.str());
}

struct DateCase {
  double mjd;
  int style;
  int precision;
  const char* expected;
};

class DateLayout : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateLayout, WritesTheDateAndResetsFill) {
  const DateCase& c = GetParam();
  std::ostringstream out;
  out << std::setprecision(c.precision) << DateText(c.mjd, c.style);
  EXPECT_EQ(c.expected, out.str());
  EXPECT_EQ(' ', out.fill());
}

// MJD 53371 is 2005/01/01 at 0h. Rounding to the last unit shown may change the date: 0.3 s before
// midnight gives the new year, 0.6 s before still gives 23:59:59, and with minutes only, 29 s
// before already gives 00:00 of the next day.
INSTANTIATE_TEST_SUITE_P(
    Table, DateLayout,
    ::testing::Values(DateCase{53371.5, DateHourMinSec, 6, "2005/01/01 12:00:00"},
                      DateCase{53371.5, DateHoursFrac, 6, "2005/01/01 12.0"},
                      DateCase{53371.5, DateHourMin, 6, "2005/01/01 12:00"},
                      DateCase{53371.5, DateOnly, 6, "2005/01/01"},
                      DateCase{53371.5, DateDayFrac, 3, "2005/01/01.500"},
                      DateCase{53371.5 - 0.4 / 86400, DateHourMinSec, 6, "2005/01/01 12:00:00"},
                      DateCase{53371.0 - 0.3 / 86400, DateHourMinSec, 6, "2005/01/01 00:00:00"},
                      DateCase{53371.0 - 0.6 / 86400, DateHourMinSec, 6, "2004/12/31 23:59:59"},
                      DateCase{53371.0 - 29.0 / 86400, DateHourMin, 6, "2005/01/01 00:00"},
                      DateCase{53371.0 + 0.0625, DateHoursFrac, 6, "2005/01/01 01.5"},
                      DateCase{60309.770833333336, DateHourMinSec, 6, "2023/12/31 18:30:00"},
                      DateCase{53371.5, 9, 6, ""}));

}  // namespace
