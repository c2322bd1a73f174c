/*
 * Converts places between radians and whole units of 1e-7 degree, wrapping right ascension into
 * one turn and clamping declination at the poles.
 */
#include "starcat/PlaceUnits.h"

#include <cmath>

#include "astro/Calendar.h"
#include "astro/Constants.h"

int32_t RaUnitsOf(double ra_rad) {
  // 0 .. 360 degrees, then from 180: within +-1.8e9 units.
  const double degrees = FloorMod(ra_rad * kRadToDeg, 360.0);
  // 270 degrees becomes 900000000; 360 degrees uncentred would overflow int32.
  return static_cast<int32_t>(std::lround((degrees - 180.0) * 1e7));
}

int32_t DecUnitsOf(double dec_rad) {
  const double degrees = std::fmax(-90.0, std::fmin(90.0, dec_rad * kRadToDeg));
  return static_cast<int32_t>(std::lround(degrees * 1e7));
}

double RaOfUnits(int32_t ra_units) { return (ra_units * 1e-7 + 180.0) * kDegToRad; }
double DecOfUnits(int32_t dec_units) { return dec_units * kDegToRad * 1e-7; }
