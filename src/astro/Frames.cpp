#include "astro/Frames.h"

#include <erfa.h>

#include <cmath>

#include "astro/Calendar.h"
#include "astro/Constants.h"

double MeanObliquity(double t) {
  return (kJ2000ObliquityDeg - (46.815 * t + 0.00059 * t * t - 0.001813 * t * t * t) / 3600.0) *
         kDegToRad;
}

Mat3 EclipticPrecession(double t1, double t2) {
  const double dt = t2 - t1;
  const double big_pi =
      174.876383889 * kDegToRad +
      ((3289.4789 + 0.60622 * t1) * t1 + (-869.8089 - 0.50491 * t1 + 0.03536 * dt) * dt) /
          kArcsecPerRadian;
  const double small_pi = ((47.0029 - (0.06603 - 0.000598 * t1) * t1) +
                           ((-0.03302 + 0.000598 * t1) + 0.000060 * dt) * dt) *
                          dt / kArcsecPerRadian;
  const double p_a = ((5029.0966 + (2.22226 - 0.000042 * t1) * t1) +
                      ((1.11113 - 0.000042 * t1) - 0.000006 * dt) * dt) *
                     dt / kArcsecPerRadian;
  return RotZ(-(big_pi + p_a)) * RotX(small_pi) * RotZ(big_pi);
}

Mat3 EquatorFromEcliptic(double t) { return Transpose(RotX(MeanObliquity(t))); }

void StarParallaxShift(const Vec3& e, double ra, double dec, float parallax, double* ddec,
                       double* dra) {
  const double p = static_cast<double>(parallax);
  const double ca = std::cos(ra), sa = std::sin(ra), cd = std::cos(dec), sd = std::sin(dec);
  *ddec = p * ((e.x() * ca + e.y() * sa) * sd - e.z() * cd);
  if (cd != 0.0) *dra = p * (e.x() * sa - e.y() * ca) / cd;
}

double AsteroidMagnitude(double h, double g, const Vec3& b, const Vec3& a) {
  const double d1 = Norm(a), d2 = Norm(a - b), d3 = Norm(b);
  // Rounding can push the cosine just past +-1 at opposition or conjunction.
  double cos_beta = (d1 * d1 + d2 * d2 - d3 * d3) / (2.0 * d1 * d2);
  cos_beta = std::fmax(-1.0, std::fmin(1.0, cos_beta));
  const double beta = std::acos(cos_beta);
  const double u = std::tan(beta / 2.0);
  const double phi1 = std::exp(-3.33 * std::pow(u, 0.63));
  const double phi2 = std::exp(-1.87 * std::pow(u, 1.22));
  return h + 5.0 * std::log10(d1 * d2) - 2.5 * std::log10((1.0 - g) * phi1 + g * phi2);
}

void GroundPositionIn(const Mat3& earth, const Vec3& p, double* lon, double* lat) {
  const Vec3 r = earth * p;
  *lon = FloorMod(r.Lon() + M_PI, 2.0 * M_PI) - M_PI;
  *lat = GeodeticLatitude(r.Lat());
}

double GeodeticLatitude(double geocentric_lat) {
  return geocentric_lat + kGeodeticCorrectionDeg * kDegToRad * std::sin(2.0 * geocentric_lat);
}

void ShadowGroundPoints(const Mat3& earth, const Vec3& v1, const Vec3& v2, const Vec3& s, double c,
                        double* lon1, double* lat1, double* lon2, double* lat2) {
  const Vec3 cross = Cross(v2 - v1, s);
  const Vec3 n = cross / Norm(cross);
  auto ground = [&](const Vec3& p, double* lon, double* lat) {
    const double r = Norm(p);
    if (!(r < kEarthRadiusKm)) return;
    const Vec3 g = p + std::sqrt(kEarthRadiusKm2 - r * r) * s;
    GroundPositionIn(earth, Vec3(g.x(), g.y(), g.z() * kPolarAxisFactor), lon, lat);
  };
  ground(v1 + c * n, lon1, lat1);
  ground(v1 - c * n, lon2, lat2);
}

void ApparentPlaceOfDate(double ra_rad, double dec_rad, double t_tt_mjd, double* ra_of_date_rad,
                         double* dec_of_date_rad) {
  double ri, di, eo;
  eraAtci13(ra_rad, dec_rad, 0.0, 0.0, 0.0, 0.0, kJdMinusMjd, t_tt_mjd, &ri, &di, &eo);
  *ra_of_date_rad = eraAnp(ri - eo);
  *dec_of_date_rad = di;
}

double CombinedMagnitude(double mag1, double mag2) {
  return -2.5 * std::log10(std::pow(10.0, -0.4 * mag1) + std::pow(10.0, -0.4 * mag2));
}

double AngularSeparation(double ra1, double dec1, double ra2, double dec2) {
  const double dra = ra2 - ra1;
  const double c1 = std::cos(dec1), s1 = std::sin(dec1), c2 = std::cos(dec2), s2 = std::sin(dec2);
  const double x = c1 * s2 - s1 * c2 * std::cos(dra), y = c2 * std::sin(dra);
  return std::atan2(std::sqrt(x * x + y * y), s1 * s2 + c1 * c2 * std::cos(dra));
}
