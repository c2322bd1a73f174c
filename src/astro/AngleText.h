// Stream writers of angles and dates in the fixed layouts of the traces, the
// events listing and the reports.
//   out << std::setw(9) << AngleText(-12.5, DegMinSec)   writes "-12 30 00"
//   out << DateText(53371.5, DateHourMinSec)            writes "2005/01/01 12:00:00"
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

enum AngleStyle : int32_t {
  Decimal = 0,
  DegMin = 1,
  DegMinFrac = 2,
  DegMinSec = 3,
  DegMinSecFrac = 4,
};

enum DateStyle : int32_t {
  DateOnly = 0,
  DateDayFrac = 1,
  DateHoursFrac = 2,
  DateHourMin = 3,
  DateHourMinSec = 4,
};

/// An angle (degrees or hours) with its layout. The stream's width is the width
/// of the whole field and, for the fractional styles, its precision the number
/// of decimals of the last part.
struct AngleText {
  AngleText(double angle, int32_t form) : value(angle), style(form) {}
  double value;
  int32_t style;
};

/// An epoch (MJD, UT) with its layout; styles rounding to a unit round the
/// epoch to it first.
struct DateText {
  DateText(double mjd_ut, int32_t form) : mjd(mjd_ut), style(form) {}
  double mjd;
  int32_t style;
};

std::ostream& operator<<(std::ostream& out, const AngleText& angle);
std::ostream& operator<<(std::ostream& out, const DateText& date);
/// The same as a string ("2005/01/01 12:00:00" for DateHourMinSec).
std::string DateString(double mjd_ut, int32_t form);
/// The same in ISO 8601, UTC to the second: "2023-12-12T01:16:57Z".
std::string IsoDateTime(double mjd_ut);
