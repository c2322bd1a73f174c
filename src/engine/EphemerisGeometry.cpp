#include "engine/EphemerisGeometry.h"

#include "astro/Frames.h"
#include "catalogs/AsteroidRecord.h"
#include "ephem/EphemerisFrames.h"
#include "ephem/EphemerisReport.h"
#include "starcat/CalcStarRecord.h"

namespace {

// Without an ephemeris its places are left out, as the commands that take one
// as an option document: only a failure of a given one is said.
void Report(const JplEphemeris* ephemeris, const Status& status) {
  if (!status.ok() && status.code != StatusCode::kNoEphemeris) ReportEphemerisFailure(ephemeris);
}

}  // namespace

Vec3 EarthBarycentric(JplEphemeris* ephemeris, double t_et) {
  Vec3 v;
  Report(ephemeris, EarthBarycentricAt(ephemeris, t_et, &v));
  return v;
}
Vec3 SunGeocentric(JplEphemeris* ephemeris, double t_et) {
  Vec3 v;
  Report(ephemeris, SunGeocentricAt(ephemeris, t_et, &v));
  return v;
}
Vec3 MoonGeocentric(JplEphemeris* ephemeris, double t_et) {
  Vec3 v;
  Report(ephemeris, MoonGeocentricAt(ephemeris, t_et, &v));
  return v;
}

bool EphemerisNutation(JplEphemeris* ephemeris, double t_et, double* dpsi, double* deps) {
  const Status status = EphemerisNutationAt(ephemeris, t_et, dpsi, deps);
  Report(ephemeris, status);
  return status.ok();
}

Mat3 EarthRotation(JplEphemeris* ephemeris, double t_ut, double dt_seconds) {
  Mat3 earth;
  Report(ephemeris, EarthRotationAt(ephemeris, t_ut, dt_seconds, &earth));
  return earth;
}

void StarParallaxShift(JplEphemeris* ephemeris, double ra_rad, double dec_rad, double t_et,
                       float parallax, double* ddec, double* dra) {
  StarParallaxShift(EarthBarycentric(ephemeris, t_et), ra_rad, dec_rad, parallax, ddec, dra);
}

void ShadowGroundPoints(JplEphemeris* ephemeris, double t1_ut, const Vec3& v1, const Vec3& v2,
                        const Vec3& s, double c, double* lon1, double* lat1, double* lon2,
                        double* lat2, double dt_seconds) {
  ShadowGroundPoints(EarthRotation(ephemeris, t1_ut, dt_seconds), v1, v2, s, c, lon1, lat1, lon2,
                     lat2);
}

StarCatalogPlace StarCatalogPlaceOf(const StarRecord& star) {
  StarCatalogPlace m;
  m.ra_rad = star.RA();
  m.dec_rad = star.Dec();
  m.pm_ra_rad_per_year = static_cast<double>(star.PmRaCoordRadYr);
  m.pm_dec_rad_per_year = static_cast<double>(star.PmDecRadYr);
  m.parallax_rad = star.ParallaxRad;
  return m;
}

void StarPlaceAt(const StarRecord& star, double t_et, double* ra_rad, double* dec_rad) {
  StarPlaceAt(StarCatalogPlaceOf(star), t_et, ra_rad, dec_rad);
}

void StarPlaceFromEarth(JplEphemeris* ephemeris, const StarRecord& star, double t_et,
                        double* ra_rad, double* dec_rad) {
  const StarCatalogPlace motion = StarCatalogPlaceOf(star);
  // A star without a parallax needs no Earth: no ephemeris read per star and step.
  const Vec3 earth = motion.parallax_rad != 0.0f ? EarthBarycentric(ephemeris, t_et) : Vec3();
  StarPlaceFromEarth(earth, motion, t_et, ra_rad, dec_rad);
}

Vec3 StarDirection(JplEphemeris* ephemeris, const StarRecord& star, double t_et,
                   bool with_parallax) {
  double ra, dec;
  if (with_parallax) {
    StarPlaceFromEarth(ephemeris, star, t_et, &ra, &dec);
  } else {
    StarPlaceAt(star, t_et, &ra, &dec);
  }
  return StretchedDirection(ra, dec);
}

void GroundPosition(JplEphemeris* ephemeris, const Vec3& p, double t_ut, double dt_seconds,
                    double* lon, double* lat) {
  GroundPositionIn(EarthRotation(ephemeris, t_ut, dt_seconds), p, lon, lat);
}

void SubStarPoint(JplEphemeris* ephemeris, const Vec3& s, double t_ut, double dt_seconds,
                  double* lon, double* lat) {
  SubStarPoint(EarthRotation(ephemeris, t_ut, dt_seconds), s, lon, lat);
}

EventCircumstances CircumstancesAt(JplEphemeris* ephemeris, const AsteroidRecord& asteroid,
                                   int16_t star_mv_hundredths, const Vec3& geocentric_au,
                                   const Vec3& s, double t_et) {
  return CircumstancesFrom(SunGeocentric(ephemeris, t_et), MoonGeocentric(ephemeris, t_et),
                           asteroid.Brightness, asteroid.Slope, star_mv_hundredths, geocentric_au,
                           s);
}
