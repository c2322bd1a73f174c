// Time and angle arithmetic: calendar dates and Modified Julian Dates
// (MJD = JD - 2400000.5), sexagesimal values, Greenwich mean sidereal time and
// the first ET - UT estimate (the program's clock is astro/DeltaT).
#pragma once

#include <string>

/// y * (x/y - floor(x/y)): the remainder in [0, y) for y > 0.
double FloorMod(double x, double y);

/// sign * (|d| + |m|/60 + |s|/3600), negative when any part is negative.
double SexagesimalToDecimal(int d, int m, double s);

/// Splits |x| into whole units, whole sixtieths and the rest; the sign of a
/// negative x goes on the first non-zero part: -0.5 gives (0, -30, 0).
void DecimalToSexagesimal(double x, int* d, int* m, double* s);

/// A value (degrees or hours) as sign, whole units, minutes and seconds, the
/// seconds rounded to `decimals` places and the rounding carried into the
/// minutes and units: never 60 seconds or 60 minutes.
struct SexagesimalParts {
  bool negative = false;
  int d = 0, m = 0;
  double s = 0;
};
SexagesimalParts RoundedSexagesimal(double x, int decimals);
/// The whole units with the value's sign in front: "-0" for -0o44', "12".
std::string SignedWhole(const SexagesimalParts& parts);

/// x to the power n by repeated squaring; the reciprocal for n < 0.
double IntPower(double x, int n);

/// MJD of a calendar date and time; Julian calendar up to 1582 October 4,
/// Gregorian after.
/// The Julian year (2000.0 at J2000) of an MJD.
double JulianYearOfMjd(double mjd);

double MjdFromCalendar(int year, int month, int day, int hour, int minute, double second);

/// Calendar date of an MJD and the hours of that day.
void CalendarFromMjd(double mjd_any_scale, int* year, int* month, int* day, double* hours);

/// Calendar date and time of day of an MJD.
void CalendarTimeFromMjd(double mjd_any_scale, int* year, int* month, int* day, int* hour,
                         int* minute, double* seconds);

/// Days in a month (1 to 12) of a year of the calendar MjdFromCalendar uses.
int DaysInMonth(int year, int month);

/// Greenwich mean sidereal time (IAU 1982) at an MJD in UT; radians in [0, 2 pi).
double GreenwichSiderealTime(double mjd_ut);

/// ET - UT in seconds for T Julian centuries since J2000.0, by 25-year cubic
/// polynomials for 1825.0 to 2005.0. Outside that range *valid is 0 and *dt 0.
/// The program's first estimate, kept for comparison: it is nobody's clock now
/// (2.4 s above TT - UTC in mid-2000, 8.9 s in mid-2004); ET - UT is DeltaTAt
/// (astro/DeltaT.h) everywhere.
void EtMinusUt(double t_ut_centuries, double* dt_seconds, unsigned char* valid);

/// A day written YYYY-MM-DD as the MJD of its 0h; false for anything else.
bool ParseIsoDate(const char* text, double* mjd);
/// An instant written YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS (UT, an optional
/// trailing Z) as an MJD; false for anything else.
bool ParseIsoDateTime(const char* text, double* mjd);
