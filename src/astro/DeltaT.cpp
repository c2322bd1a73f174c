#include "astro/DeltaT.h"

#include <erfa.h>

#include <cmath>

#include "astro/Calendar.h"
#include "astro/Constants.h"

namespace {

// From here the leap seconds give UTC within 0.9 s of UT1.
constexpr int kFirstLeapSecondYear = 1972;
// The held value of the last leap second is kept no further than this.
constexpr double kLastHeldYear = 2050.0;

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

DeltaT DeltaTAt(double mjd, double given) {
  DeltaT out;
  double table;
  unsigned char valid;
  const double centuries = (mjd - kMjdJ2000) / kDaysPerCentury;
  EtMinusUt(centuries, &table, &valid);
  // The table's 1975 cubic, continued past 2000, drifts 9 s off by 2005: from
  // 2000 on the leap seconds (or ET_UT) are far better.
  if (valid && centuries < 0.0) {
    out.seconds = table;
    return out;
  }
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
    case DeltaTSource::kTable: return "the built-in table";
    case DeltaTSource::kGiven: return "ET_UT";
    case DeltaTSource::kLeapSeconds: return "TT - UTC from the leap seconds, UT1 - UTC taken as 0";
    case DeltaTSource::kHeld: return "the last TT - UTC of the leap seconds, held: extrapolated";
    case DeltaTSource::kLongTerm: return "the long-term expression of Espenak and Meeus (2006)";
  }
  return "";
}
