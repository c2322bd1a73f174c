// The shadow geometry shared by the calculation, the traces and the per-site
// processing. Positions in km, geocentric, J2000 equator; the StretchedFrame
// multiplies z by kStretch so that the Earth ellipsoid becomes a sphere of
// radius kEarthRadiusKm. Everything here takes plain values: the forms that read
// the ephemeris or a star or asteroid record are in engine/EphemerisGeometry.h.
#pragma once

#include <cstdint>

#include "astro/Vec3.h"
#include "base/Status.h"

/// How many samples a walk from `begin` by `step` up to `end` takes at most (with
/// one to spare for rounding); 0 for an empty, reversed or non-finite span. A
/// bound for loops over time, so that no stored value can make them endless.
long StepCount(double begin_mjd, double end_mjd, double step_days);

/// ET - UT in seconds at an MJD (UT): DeltaTAt (astro/DeltaT), the clock the
/// orbits are integrated by too: the published TT - UT1 of 1825 to 1972, or
/// elsewhere `given_seconds` when finite (the project's ET_UT), or else the leap
/// seconds or the long-term expression.
double DeltaTFor(double mjd_ut, double given_seconds);

/// (x, y, z * kStretch).
Vec3 Stretch(const Vec3& v);

/// What the geometry takes of a star: its catalog place at J2000 and its motion.
struct StarCatalogPlace {
  double ra_rad = 0, dec_rad = 0;  // J2000 equator, at J2000
  double pm_ra_rad_per_year = 0;   // of the RA coordinate (no cos Dec factor)
  double pm_dec_rad_per_year = 0;
  float parallax_rad = 0;  // 0 for none
};

/// The star's place (rad, J2000 equator) at t_et (MJD, ET), moved by its proper
/// motion since J2000.
void StarPlaceAt(const StarCatalogPlace& star, double t_et, double* ra_rad, double* dec_rad);

/// The star's place (rad, J2000 equator) seen from the Earth at t_et (MJD, ET):
/// moved by its proper motion since J2000 and, where it has one, its annual
/// parallax seen from the Earth at earth_barycentric_au (J2000 equator, AU). The
/// place an event stores.
void StarPlaceFromEarth(const Vec3& earth_barycentric_au, const StarCatalogPlace& star, double t_et,
                        double* ra_rad, double* dec_rad);

/// Unit direction of (ra, dec) in the StretchedFrame, normalised.
Vec3 StretchedDirection(double ra, double dec);

/// Distance (km) of the shadow axis (the line through a, km in the
/// StretchedFrame, along the unit star direction s) from the geocentre; *w gets
/// a . s when not null.
double AxisDistance(const Vec3& a, const Vec3& s, double* w = nullptr);

/// The axis's meeting point with the Earth on the star's side (only when the
/// axis distance is below kEarthRadiusKm), in true geocentric km.
Vec3 ShadowPoint(const Vec3& a, const Vec3& s);
/// The same on the surface radius_km from the centre in the StretchedFrame: an
/// ellipsoid raised by radius_km - kEarthRadiusKm (to 10 m for 3 km), for the
/// central line at a site's height.
Vec3 ShadowPointAt(const Vec3& a, const Vec3& s, double radius_km);

/// The ground point of a geocentric point: GroundPositionIn (astro/Frames.h).

/// Seconds the shadow of a body of diameter d (km) needs to cross a point: from
/// the current and previous shadow points p and q (km), dt days apart.
/// Coincident points give 0 seconds and kDegenerate (the scans report it as
/// ReportCoincidentShadowPoints, engine/CalcMessages.h).
Status ShadowDuration(const Vec3& s, double d, const Vec3& p, const Vec3& q, double dt,
                      double* seconds);

/// The point below the star: east longitude in [-pi, pi) and geodetic latitude
/// (rad) where the unit star direction s (stretched frame) is at the zenith, the
/// Earth oriented by `earth` (J2000 to Earth-fixed).
void SubStarPoint(const Mat3& earth, const Vec3& s, double* lon, double* lat);

/// What an event's header prints besides its geometry.
struct EventCircumstances {
  double magnitude;   // the asteroid's apparent V magnitude
  double drop;        // magnitudes the light drops when the star disappears
  double moon_phase;  // illuminated percent of the Moon
  double sun_dist;    // rad from the star to the Sun
  double moon_dist;   // rad from the star to the Moon
};

/// The circumstances of an occultation of a star of magnitude star_mv_hundredths
/// (hundredths) by an asteroid of absolute magnitude h and slope g at
/// geocentric_au (J2000 equator, AU; stretched frame as the fitted paths hold
/// it), with the unit star direction s (stretched frame), the Sun and the Moon at
/// sun_au and moon_au (geocentric, J2000 equator, AU).
EventCircumstances CircumstancesFrom(const Vec3& sun_au, const Vec3& moon_au, double h, double g,
                                     int16_t star_mv_hundredths, const Vec3& geocentric_au,
                                     const Vec3& s);
/// The unit radius vector (the geocentric vertical) of a place at east longitude
/// lon and geodetic latitude lat (rad) in the J2000 equator, the Earth oriented
/// by `earth` (J2000 to Earth-fixed): the horizontal plane of the shadow's
/// ground speed. Altitudes take GeodeticZenithDirection.
Vec3 ZenithDirection(const Mat3& earth, double lon_rad, double lat_rad);
/// The observer's unit zenith at east longitude lon and geodetic latitude lat
/// (rad) in the J2000 equator, the Earth oriented by `earth`: the ellipsoid's
/// normal (astro/Horizon.h).
Vec3 GeodeticZenithDirection(const Mat3& earth, double lon_rad, double lat_rad);
/// Altitude (rad) above the horizon of the zenith `zenith` of a direction: a unit
/// vector, or any vector (divided by its length).
double AltitudeOfUnit(const Vec3& zenith, const Vec3& unit_direction);
double AltitudeOf(const Vec3& zenith, const Vec3& direction);

/// What a place sees at one instant (rad): the altitudes on its geodetic
/// vertical, the star's azimuth from north through east, [0, 2 pi), and the
/// Moon's distance from the star seen from there.
struct SiteSky {
  double star_alt_rad = 0, star_azimuth_rad = 0;
  double sun_alt_rad = 0;
  double moon_alt_rad = 0, moon_star_rad = 0;
};

/// The sky of a place at east longitude lon, geodetic latitude lat (rad) and
/// height_km, the Earth oriented by `earth`, of the star along the unit `star`
/// (J2000 equator, its geocentric place) and the Sun and the Moon at sun_au and
/// moon_au (geocentric, J2000 equator, AU). The Moon is seen from the place (its
/// parallax reaches a degree), the Sun from the geocentre (its parallax is 9
/// arcsec); the directions are geometric (the aberration's 20 arcsec left out).
SiteSky SkyOfSite(const Mat3& earth, double lon_rad, double lat_rad, double height_km,
                  const Vec3& star, const Vec3& sun_au, const Vec3& moon_au);

/// Great-circle distance (km, on the sphere of the Earth's equatorial radius)
/// between two places (rad). Never NaN: rounding that pushes the cosine past 1
/// for coincident places gives 0.
double GreatCircleDistanceKm(double lon1_rad, double lat1_rad, double lon2_rad, double lat2_rad);

/// Geocentric position (km) of a place at east longitude lon and geodetic
/// latitude lat (rad), height_km above the reference ellipsoid, Earth-fixed.
Vec3 SiteVector(double lon, double lat, double height_km = 0.0);
