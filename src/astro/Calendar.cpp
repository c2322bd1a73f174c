#include "astro/Calendar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "astro/Constants.h"

double FloorMod(double x, double y) { return y * (x / y - std::floor(x / y)); }

double SexagesimalToDecimal(int d, int m, double s) {
  double sign = (d < 0 || m < 0 || s < 0) ? -1.0 : 1.0;
  // Through double: the magnitude of INT_MIN does not fit an int.
  return sign * (std::fabs(static_cast<double>(d)) + std::fabs(static_cast<double>(m)) / 60.0 +
                 std::fabs(s) / 3600.0);
}

void DecimalToSexagesimal(double x, int* d, int* m, double* s) {
  double a = std::fabs(x);
  *d = static_cast<int>(a);
  a = (a - *d) * 60.0;
  *m = static_cast<int>(a);
  *s = (a - *m) * 60.0;
  if (x < 0) {
    if (*d != 0) {
      *d = -*d;
    } else if (*m != 0) {
      *m = -*m;
    } else {
      *s = -*s;
    }
  }
}

double IntPower(double x, int n) {
  // Work with the magnitude in unsigned so that n = INT_MIN is defined.
  unsigned k = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  double result = 1.0;
  double base = x;
  while (k) {
    if (k & 1u) result *= base;
    base *= base;
    k >>= 1;
  }
  return n < 0 ? 1.0 / result : result;
}

double MjdFromCalendar(int year, int month, int day, int hour, int minute, double second) {
  if (month <= 2) {
    month += 12;
    year -= 1;
  }
  int b;
  if ((year * 100L + month) * 100L + day > 15821004L) {
    b = year / 400 - year / 100 + year / 4;
  } else {
    b = (year + 4716) / 4 - 1181;
  }
  return 365.0 * year - 679004.0 + b + std::trunc(30.6001 * (month + 1)) + day +
         SexagesimalToDecimal(hour, minute, second) / 24.0;
}

void CalendarFromMjd(double mjd, int* year, int* month, int* day, double* hours) {
  long a = static_cast<long>(std::trunc(mjd + 2400001.0));
  if (a > 2299160L) {
    long b = static_cast<long>(std::trunc((a - 1867216.25) / 36524.25));
    a += b - b / 4 + 1525;
  } else {
    a += 1524;
  }
  long c = static_cast<long>(std::trunc((a - 122.1) / kDaysPerJulianYear));
  long dd = 365 * c + c / 4;
  long e = static_cast<long>(std::trunc((a - dd) / 30.6001));
  *day = static_cast<int>(a - dd - static_cast<long>(std::trunc(30.6001 * e)));
  e = e - 12 * (e / 14);
  *month = static_cast<int>(e - 1);
  *year = static_cast<int>(c - 4715 - (e + 6) / 10);
  *hours = 24.0 * (mjd - std::floor(mjd));
}

void CalendarTimeFromMjd(double mjd, int* year, int* month, int* day, int* hour, int* minute,
                         double* seconds) {
  double hours;
  CalendarFromMjd(mjd, year, month, day, &hours);
  DecimalToSexagesimal(hours, hour, minute, seconds);
}

SexagesimalParts RoundedSexagesimal(double x, int decimals) {
  SexagesimalParts p;
  const long long scale = static_cast<long long>(IntPower(10.0, decimals));
  // In units of the last printed place of the seconds; a value beyond some
  // 1e9 units is kept as it is (no angle or hour comes near it).
  const double scaled = std::fabs(x) * 3600.0 * static_cast<double>(scale);
  if (!(scaled < 9e18)) {
    DecimalToSexagesimal(std::fabs(x), &p.d, &p.m, &p.s);
    p.negative = x < 0;
    return p;
  }
  const long long units = std::llround(scaled);
  p.d = static_cast<int>(units / (3600 * scale));
  p.m = static_cast<int>(units % (3600 * scale) / (60 * scale));
  p.s = static_cast<double>(units % (60 * scale)) / static_cast<double>(scale);
  p.negative = x < 0 && units != 0;
  return p;
}

std::string SignedWhole(const SexagesimalParts& parts) {
  return (parts.negative ? "-" : "") + std::to_string(parts.d);
}

double GreenwichSiderealTime(double mjd_ut) {
  const double kTwoPi = 2.0 * M_PI;
  double mjd0 = std::floor(mjd_ut);
  double ut = kSecondsPerDay * (mjd_ut - mjd0);
  double t0 = (mjd0 - kMjdJ2000) / kDaysPerCentury;
  double t = (mjd_ut - kMjdJ2000) / kDaysPerCentury;
  double g =
      24110.54841 + 8640184.812866 * t0 + 1.0027379093 * ut + (0.093104 - 6.2e-6 * t) * t * t;
  return (kTwoPi / kSecondsPerDay) * FloorMod(g, kSecondsPerDay);
}

void EtMinusUt(double t, double* dt, unsigned char* valid) {
  // Rows k = -7 .. -1 (1825 .. 2000 in 25-year steps): a0, a1, a2, a3.
  static const double kCoefficients[7][4] = {
      {10.4, -80.8, 413.9, -572.3},  {6.6, 46.3, -358.4, 18.8}, {-3.9, -10.8, -166.2, 867.4},
      {-2.6, 114.1, 327.5, -1467.4}, {24.2, -6.3, -8.2, 483.4}, {29.3, 32.5, -3.8, 550.7},
      {45.3, 130.5, -570.5, 1516.7},
  };
  if (t < -1.75 || t > 0.05) {
    *valid = 0;
    *dt = 0.0;
    return;
  }
  *valid = 1;
  int k = static_cast<int>(std::floor(4.0 * t));
  double f = t - k / 4.0;
  if (k == 0) {  // 2000-2005: the 1975 polynomial continued
    k = -1;
    f += 0.25;
  }
  const double* a = kCoefficients[k + 7];
  *dt = a[0] + a[1] * f + a[2] * f * f + a[3] * f * f * f;
}

int DaysInMonth(int year, int month) {
  const int next_year = month == 12 ? year + 1 : year;
  const int next_month = month == 12 ? 1 : month + 1;
  return static_cast<int>(std::lround(MjdFromCalendar(next_year, next_month, 1, 0, 0, 0.0) -
                                      MjdFromCalendar(year, month, 1, 0, 0, 0.0)));
}

double JulianYearOfMjd(double mjd) { return 2000.0 + (mjd - kMjdJ2000) / kDaysPerJulianYear; }

bool ParseIsoDate(const char* text, double* mjd) {
  int y, m, d;
  char tail;
  if (std::sscanf(text, "%d-%d-%d%c", &y, &m, &d, &tail) != 3 || m < 1 || m > 12 || d < 1 ||
      d > DaysInMonth(y, m))
    return false;
  *mjd = MjdFromCalendar(y, m, d, 0, 0, 0.0);
  return true;
}

bool ParseIsoDateTime(const char* text, double* mjd) {
  int y, mo, d, h, mi, s = 0, used = 0;
  const int n = std::sscanf(text, "%d-%d-%dT%d:%d%n:%d%n", &y, &mo, &d, &h, &mi, &used, &s, &used);
  if (n < 5 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59)
    return false;
  const char* rest = text + used;
  if (*rest == 'Z') ++rest;
  if (*rest != '\0') return false;
  *mjd = MjdFromCalendar(y, mo, d, h, mi, static_cast<double>(s));
  return true;
}
