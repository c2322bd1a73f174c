#include "starcat/StarMotion.h"

#include <erfa.h>

#include <cmath>

#include "astro/Constants.h"

namespace {
double JulianDateOfYear(double year) {
  return kMjdJ2000 + kJdMinusMjd + (year - 2000.0) * kDaysPerJulianYear;
}
double Or0(double x) { return std::isnan(x) ? 0.0 : x; }
}  // namespace

bool MoveStarPlace(double ra_deg, double dec_deg, double pm_ra_mas_yr, double pm_dec_mas_yr,
                   double parallax_mas, double rv_km_s, double epoch_from, double epoch_to,
                   double* ra_out_deg, double* dec_out_deg, double* pm_ra_out_mas_yr,
                   double* pm_dec_out_mas_yr) {
  const double dec = dec_deg * kDegToRad;
  const double cos_dec = std::cos(dec);
  // ERFA takes the rate of the RA coordinate.
  const double pmr = cos_dec > 0 ? Or0(pm_ra_mas_yr) * kMasToRad / cos_dec : 0.0;
  const double pmd = Or0(pm_dec_mas_yr) * kMasToRad;
  double ra2 = 0, dec2 = 0, pmr2 = 0, pmd2 = 0, px2 = 0, rv2 = 0;
  const int status =
      eraPmsafe(ra_deg * kDegToRad, dec, pmr, pmd, Or0(parallax_mas) / 1000.0, Or0(rv_km_s),
                JulianDateOfYear(epoch_from), 0.0, JulianDateOfYear(epoch_to), 0.0, &ra2, &dec2,
                &pmr2, &pmd2, &px2, &rv2);
  // 1..4 are warnings (a parallax made up for a star without one, etc.).
  if (status < 0) return false;
  *ra_out_deg = eraAnp(ra2) / kDegToRad;
  *dec_out_deg = dec2 / kDegToRad;
  if (pm_ra_out_mas_yr != nullptr) *pm_ra_out_mas_yr = pmr2 * std::cos(dec2) / kMasToRad;
  if (pm_dec_out_mas_yr != nullptr) *pm_dec_out_mas_yr = pmd2 / kMasToRad;
  return true;
}

double PositionSigmaAtMas(double sigma_mas, double sigma_pm_mas_yr, double error_epoch,
                          double t_year) {
  const double dt = std::isnan(error_epoch) ? 0.0 : t_year - error_epoch;
  const double s = Or0(sigma_mas), m = Or0(sigma_pm_mas_yr) * dt;
  return std::sqrt(s * s + m * m);
}
