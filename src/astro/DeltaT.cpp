#include "astro/DeltaT.h"

#include <erfa.h>

#include <algorithm>
#include <cmath>

#include "astro/Constants.h"

namespace {

// From here the leap seconds give UTC within 0.9 s of UT1.
constexpr int kFirstLeapSecondYear = 1972;
// 1972 January 1, 0h UTC: the leap seconds' era begins.
constexpr double kMjdFirstLeapSecondEra = 41317.0;
// The held value of the last leap second is kept no further than this.
constexpr double kLastHeldYear = 2050.0;

// TT - UT1 (s) at the half years 1825.0, 1825.5, ... 1972.0: the U.S. Naval
// Observatory's "Historic Delta T and LOD values from McCarthy and Babcock
// (1986)" (maia.usno.navy.mil/ser7/historic_deltat.data), its TDT - UT1 column
// as published (to 0.01 s, from 1956 to 0.001 s). Against the yearly values of
// the Astronomical Almanac (1984, ndot = -26"/cy^2) the rows agree within
// 0.02 s from 1950, 0.25 s from 1880, and differ by up to 0.93 s before, where
// the two analyses of the old lunar occultations part.
constexpr double kPublishedFirstYear = 1825.0;
constexpr double kPublishedRowsPerYear = 2.0;
const double kPublishedTtMinusUt1[] = {
    9.72,   9.67,   9.66,   9.64,   9.51,   9.40,   9.21,   9.00,   8.60,   8.29,    // 1825
    7.95,   7.73,   7.59,   7.49,   7.36,   7.26,   7.10,   7.00,   6.89,   6.82,    // 1830
    6.73,   6.64,   6.39,   6.28,   6.25,   6.27,   6.25,   6.27,   6.22,   6.24,    // 1835
    6.22,   6.27,   6.30,   6.36,   6.35,   6.37,   6.32,   6.33,   6.33,   6.37,    // 1840
    6.37,   6.41,   6.40,   6.44,   6.46,   6.51,   6.48,   6.51,   6.53,   6.58,    // 1845
    6.55,   6.61,   6.69,   6.80,   6.84,   6.94,   7.03,   7.13,   7.15,   7.22,    // 1850
    7.26,   7.30,   7.23,   7.22,   7.21,   7.20,   6.99,   6.98,   7.19,   7.36,    // 1855
    7.35,   7.39,   7.41,   7.45,   7.36,   7.18,   6.95,   6.72,   6.45,   6.24,    // 1860
    5.92,   5.59,   5.15,   4.67,   4.11,   3.52,   2.94,   2.47,   1.97,   1.52,    // 1865
    1.04,   0.60,   0.11,   -0.34,  -0.82,  -1.25,  -1.70,  -2.08,  -2.48,  -2.82,   // 1870
    -3.19,  -3.50,  -3.84,  -4.14,  -4.43,  -4.59,  -4.79,  -4.92,  -5.09,  -5.24,   // 1875
    -5.36,  -5.34,  -5.37,  -5.32,  -5.34,  -5.33,  -5.40,  -5.47,  -5.58,  -5.66,   // 1880
    -5.74,  -5.68,  -5.69,  -5.65,  -5.67,  -5.68,  -5.73,  -5.72,  -5.78,  -5.79,   // 1885
    -5.86,  -5.89,  -6.01,  -6.13,  -6.28,  -6.41,  -6.53,  -6.49,  -6.50,  -6.45,   // 1890
    -6.41,  -6.26,  -6.11,  -5.90,  -5.63,  -5.13,  -4.68,  -4.19,  -3.72,  -3.21,   // 1895
    -2.70,  -2.09,  -1.48,  -0.75,  -0.08,  0.62,   1.26,   1.95,   2.59,   3.28,    // 1900
    3.92,   4.61,   5.20,   5.73,   6.29,   7.00,   7.68,   8.45,   9.13,   9.78,    // 1905
    10.38,  10.99,  11.64,  12.47,  13.23,  14.00,  14.69,  15.38,  16.00,  16.64,   // 1910
    17.19,  17.72,  18.19,  18.67,  19.13,  19.69,  20.14,  20.54,  20.86,  21.14,   // 1915
    21.41,  21.78,  22.06,  22.30,  22.51,  22.79,  23.01,  23.29,  23.46,  23.55,   // 1920
    23.63,  23.80,  23.95,  24.25,  24.39,  24.42,  24.34,  24.22,  24.10,  24.08,   // 1925
    24.02,  24.04,  23.98,  23.91,  23.89,  23.95,  23.93,  23.92,  23.88,  23.94,   // 1930
    23.91,  23.82,  23.76,  23.87,  23.91,  23.95,  23.96,  24.00,  24.04,  24.20,   // 1935
    24.35,  24.61,  24.82,  25.09,  25.30,  25.56,  25.77,  26.05,  26.27,  26.54,   // 1940
    26.76,  27.04,  27.27,  27.55,  27.77,  28.03,  28.25,  28.50,  28.70,  28.95,   // 1945
    29.15,  29.38,  29.57,  29.80,  29.97,  30.19,  30.36,  30.57,  30.72,  30.93,   // 1950
    31.07,  31.24,  31.349, 31.516, 31.677, 31.923, 32.166, 32.449, 32.671, 32.919,  // 1955
    33.150, 33.397, 33.584, 33.804, 33.992, 34.240, 34.466, 34.731, 35.030, 35.400,  // 1960
    35.738, 36.147, 36.546, 36.995, 37.429, 37.879, 38.291, 38.753, 39.204, 39.707,  // 1965
    40.182, 40.706, 41.170, 41.686, 42.227,                                          // 1970
};
constexpr int kPublishedRows = sizeof kPublishedTtMinusUt1 / sizeof kPublishedTtMinusUt1[0];
// Every half year of 1825.0 to 1972.0: a row lost or doubled would shift the rest.
static_assert(kPublishedRows == 295, "the published rows run 1825.0 to 1972.0");

double DecimalYear(double mjd) { return 2000.0 + (mjd - kMjdJ2000) / kDaysPerJulianYear; }

// TAI - UTC (s) at an MJD from 1972 on, from ERFA's leap-second table; *dubious
// past the years it vouches for (eraDat's status 1: a new leap second may come).
bool LeapSecondsAt(double mjd, double* tai_minus_utc, bool* dubious) {
  int iy, im, id, j;
  double fd;
  if (eraJd2cal(kJdMinusMjd, mjd, &iy, &im, &id, &fd) != 0) return false;
  if (iy < kFirstLeapSecondYear) return false;
  j = eraDat(iy, im, id, fd, tai_minus_utc);
  if (j < 0) return false;
  *dubious = j == 1;
  return true;
}

}  // namespace

double DeltaTEspenakMeeus(double y) {
  if (y < -500.0 || y >= 2150.0) {
    const double u = (y - 1820.0) / 100.0;
    return -20.0 + 32.0 * u * u;
  }
  if (y < 500.0) {
    const double u = y / 100.0;
    return 10583.6 +
           u * (-1014.41 +
                u * (33.78311 +
                     u * (-5.952053 + u * (-0.1798452 + u * (0.022174192 + u * 0.0090316521)))));
  }
  if (y < 1600.0) {
    const double u = (y - 1000.0) / 100.0;
    return 1574.2 +
           u * (-556.01 +
                u * (71.23472 +
                     u * (0.319781 + u * (-0.8503463 + u * (-0.005050998 + u * 0.0083572073)))));
  }
  if (y < 1700.0) {
    const double t = y - 1600.0;
    return 120.0 + t * (-0.9808 + t * (-0.01532 + t / 7129.0));
  }
  if (y < 1800.0) {
    const double t = y - 1700.0;
    return 8.83 + t * (0.1603 + t * (-0.0059285 + t * (0.00013336 - t / 1174000.0)));
  }
  if (y < 1860.0) {
    const double t = y - 1800.0;
    return 13.72 +
           t * (-0.332447 +
                t * (0.0068612 +
                     t * (0.0041116 +
                          t * (-0.00037436 +
                               t * (0.0000121272 + t * (-0.0000001699 + t * 0.000000000875))))));
  }
  if (y < 1900.0) {
    const double t = y - 1860.0;
    return 7.62 +
           t * (0.5737 + t * (-0.251754 + t * (0.01680668 + t * (-0.0004473624 + t / 233174.0))));
  }
  if (y < 1920.0) {
    const double t = y - 1900.0;
    return -2.79 + t * (1.494119 + t * (-0.0598939 + t * (0.0061966 - t * 0.000197)));
  }
  if (y < 1941.0) {
    const double t = y - 1920.0;
    return 21.20 + t * (0.84493 + t * (-0.076100 + t * 0.0020936));
  }
  if (y < 1961.0) {
    const double t = y - 1950.0;
    return 29.07 + t * (0.407 + t * (-1.0 / 233.0 + t / 2547.0));
  }
  if (y < 1986.0) {
    const double t = y - 1975.0;
    return 45.45 + t * (1.067 + t * (-1.0 / 260.0 - t / 718.0));
  }
  if (y < 2005.0) {
    const double t = y - 2000.0;
    return 63.86 +
           t * (0.3345 + t * (-0.060374 + t * (0.0017275 + t * (0.000651814 + t * 0.00002373599))));
  }
  if (y < 2050.0) {
    const double t = y - 2000.0;
    return 62.92 + t * (0.32217 + t * 0.005589);
  }
  const double u = (y - 1820.0) / 100.0;
  return -20.0 + 32.0 * u * u - 0.5628 * (2150.0 - y);
}

bool PublishedTtMinusUt1(double mjd, double* seconds) {
  const double x = (DecimalYear(mjd) - kPublishedFirstYear) * kPublishedRowsPerYear;
  if (!(x >= 0.0) || !(mjd < kMjdFirstLeapSecondEra)) return false;
  // The last row is 1972.0 (Julian), half a day after the era's end.
  const int i = std::min(static_cast<int>(x), kPublishedRows - 2);
  const double f = x - i;
  *seconds = kPublishedTtMinusUt1[i] + f * (kPublishedTtMinusUt1[i + 1] - kPublishedTtMinusUt1[i]);
  return true;
}

DeltaT DeltaTAt(double mjd, double given) {
  DeltaT out;
  // Where the Earth's rotation was measured before UTC kept step with it, the
  // measured TT - UT1 is the value; no project's value replaces it.
  if (PublishedTtMinusUt1(mjd, &out.seconds)) return out;
  if (std::isfinite(given)) {
    out.seconds = given;
    out.source = DeltaTSource::kGiven;
    return out;
  }
  const double year = DecimalYear(mjd);
  double tai_minus_utc = 0;
  bool dubious = false;
  if (year < kLastHeldYear && LeapSecondsAt(mjd, &tai_minus_utc, &dubious)) {
    out.seconds = kTtMinusTaiSeconds + tai_minus_utc;
    out.source = dubious ? DeltaTSource::kHeld : DeltaTSource::kLeapSeconds;
    out.extrapolated = dubious;
    return out;
  }
  out.seconds = DeltaTEspenakMeeus(year);
  out.source = DeltaTSource::kLongTerm;
  out.extrapolated = year > 2000.0;
  return out;
}

const char* DeltaTSourceText(DeltaTSource source) {
  switch (source) {
    case DeltaTSource::kTable: return "the published TT - UT1 (USNO, McCarthy and Babcock 1986)";
    case DeltaTSource::kGiven: return "ET_UT";
    case DeltaTSource::kLeapSeconds: return "TT - UTC from the leap seconds, UT1 - UTC taken as 0";
    case DeltaTSource::kHeld: return "the last TT - UTC of the leap seconds, held: extrapolated";
    case DeltaTSource::kLongTerm: return "the long-term expression of Espenak and Meeus (2006)";
  }
  return "";
}
