#include "engine/ShadowGeometry.h"

#include <algorithm>
#include <cmath>

#include "astro/Constants.h"
#include "astro/DeltaT.h"
#include "astro/Frames.h"
#include "astro/Horizon.h"

long StepCount(double begin, double end, double step) {
  const double n = (end - begin) / step;
  // Ten million samples: a day at 0.01 s; more than any track the program walks.
  constexpr double kMaxSamples = 1e7;
  if (!(n >= 0.0) || !(n <= kMaxSamples)) return 0;
  return static_cast<long>(n) + 2;
}

double DeltaTFor(double mjd, double given) { return DeltaTAt(mjd, given).seconds; }

Vec3 Stretch(const Vec3& v) { return Vec3(v.x(), v.y(), v.z() * kStretch); }

Vec3 StretchedDirection(double ra, double dec) {
  const Vec3 s = Stretch(Vec3(Polar(ra, dec, 1.0)));
  return s / Norm(s);
}

void StarPlaceAt(const StarCatalogPlace& star, double t_et, double* ra_rad, double* dec_rad) {
  const double years = (t_et - kMjdJ2000) / kDaysPerJulianYear;
  *ra_rad = star.ra_rad + star.pm_ra_rad_per_year * years;
  *dec_rad = star.dec_rad + star.pm_dec_rad_per_year * years;
}

void StarPlaceFromEarth(const Vec3& earth_barycentric_au, const StarCatalogPlace& star, double t_et,
                        double* ra_rad, double* dec_rad) {
  StarPlaceAt(star, t_et, ra_rad, dec_rad);
  if (star.parallax_rad != 0.0f) {
    double ddec = 0.0, dra = 0.0;
    StarParallaxShift(earth_barycentric_au, star.ra_rad, star.dec_rad, star.parallax_rad, &ddec,
                      &dra);
    *ra_rad += dra;
    *dec_rad += ddec;
  }
}

double AxisDistance(const Vec3& a, const Vec3& s, double* w_out) {
  const double w = Dot(a, s);
  if (w_out) *w_out = w;
  // An axis through the geocentre leaves a difference of squares that rounds
  // below zero (|a|^2 holds ~100 km^2 of rounding at 3 AU): such an axis is at
  // the centre, not nowhere (a NaN once cut central events in two).
  return std::sqrt(std::max(0.0, kEarthRadiusKm2 - ((w * w + kEarthRadiusKm2) - Dot(a, a))));
}

Vec3 ShadowPoint(const Vec3& a, const Vec3& s) { return ShadowPointAt(a, s, kEarthRadiusKm); }

Vec3 ShadowPointAt(const Vec3& a, const Vec3& s, double radius_km) {
  const double w = Dot(a, s);
  const double lambda = std::sqrt((w * w + radius_km * radius_km) - Dot(a, a)) - w;
  const Vec3 p = a + lambda * s;
  return Vec3(p.x(), p.y(), p.z() * kPolarAxisFactor);
}

Status ShadowDuration(const Vec3& s, double d, const Vec3& p, const Vec3& q, double dt,
                      double* seconds) {
  const double omega = 2.0 * M_PI * dt * kSiderealFactor;
  const Vec3 delta(q.x() - p.x() + p.y() * omega, q.y() - p.y() - p.x() * omega, q.z() - p.z());
  const Vec3 across = delta - Dot(delta, s) * s;
  const double drp = Norm(across);
  if (drp == 0.0) {
    *seconds = 0.0;
    return Status::Failure(StatusCode::kDegenerate, "the shadow points coincide");
  }
  *seconds = d / drp * dt * kSecondsPerDay;
  return Status();
}

Vec3 SiteVector(double lon, double lat, double height_km) {
  const double sl = std::sin(lat);
  const double n = kEarthRadiusKm / std::sqrt(1.0 - kSiteEccentricitySquared * sl * sl);
  return Vec3((n + height_km) * std::cos(lat) * std::cos(lon),
              (n + height_km) * std::cos(lat) * std::sin(lon),
              (n * kSiteOneMinusEccentricitySquared + height_km) * sl);
}

void SubStarPoint(const Mat3& earth, const Vec3& s, double* lon, double* lat) {
  GroundPositionIn(earth, Vec3(s.x(), s.y(), s.z() * kPolarAxisFactor), lon, lat);
}

EventCircumstances CircumstancesFrom(const Vec3& sun_au, const Vec3& moon_au, double h, double g,
                                     int16_t star_mv_hundredths, const Vec3& geocentric_au,
                                     const Vec3& s) {
  const Vec3& sun = sun_au;
  const Vec3& moon = moon_au;
  EventCircumstances c;
  c.magnitude = AsteroidMagnitude(h, g, sun, Stretch(geocentric_au));
  // The combined light of star and asteroid against the asteroid's alone.
  const double mv = star_mv_hundredths * 0.01;
  c.drop = std::log10(std::pow(2.512, mv) + std::pow(2.512, c.magnitude)) / std::log10(2.512) - mv;
  const Vec3 sun_from_moon = sun - moon;
  c.moon_phase = (Dot(-moon, sun_from_moon) / (Norm(moon) * Norm(sun_from_moon)) + 1.0) * 50.0;
  c.sun_dist = std::acos(Dot(s, sun) / Norm(sun));
  c.moon_dist = std::acos(Dot(s, moon) / Norm(moon));
  return c;
}

Vec3 ZenithDirection(const Mat3& earth, double lon_rad, double lat_rad) {
  const Vec3 zenith = Transpose(earth) * SiteVector(lon_rad, lat_rad);
  return zenith / Norm(zenith);
}

Vec3 GeodeticZenithDirection(const Mat3& earth, double lon_rad, double lat_rad) {
  return Transpose(earth) * GeodeticZenith(lon_rad, lat_rad);
}

SiteSky SkyOfSite(const Mat3& earth, double lon_rad, double lat_rad, double height_km,
                  const Vec3& star, const Vec3& sun_au, const Vec3& moon_au) {
  SiteSky sky;
  const Vec3 star_fixed = earth * star;
  const HorizonPlace star_place = HorizonPlaceOf(star_fixed, lon_rad, lat_rad);
  sky.star_alt_rad = star_place.altitude_rad;
  sky.star_azimuth_rad = star_place.azimuth_rad;
  sky.sun_alt_rad = HorizonPlaceOf(earth * sun_au, lon_rad, lat_rad).altitude_rad;
  const Vec3 moon_fixed = earth * moon_au - SiteVector(lon_rad, lat_rad, height_km) / kAuKm;
  sky.moon_alt_rad = HorizonPlaceOf(moon_fixed, lon_rad, lat_rad).altitude_rad;
  // The angle by its sine and cosine: the acos of a dot loses a Moon at the star.
  sky.moon_star_rad = std::atan2(Norm(Cross(moon_fixed, star_fixed)), Dot(moon_fixed, star_fixed));
  return sky;
}

double AltitudeOfUnit(const Vec3& zenith, const Vec3& unit_direction) {
  return std::asin(Dot(zenith, unit_direction));
}

double AltitudeOf(const Vec3& zenith, const Vec3& direction) {
  return std::asin(Dot(zenith, direction) / Norm(direction));
}

double GreatCircleDistanceKm(double lon1_rad, double lat1_rad, double lon2_rad, double lat2_rad) {
  const double c = std::cos(lon1_rad - lon2_rad) * std::cos(lat2_rad) * std::cos(lat1_rad) +
                   std::sin(lat2_rad) * std::sin(lat1_rad);
  return std::acos(std::fmax(-1.0, std::fmin(1.0, c))) * kEarthRadiusKm;
}
