// The shadow geometry of engine/ShadowGeometry.h at a time: the one place where
// the ephemeris (the Earth, Sun and Moon, the Earth's orientation) and the star
// and asteroid records become the plain values it takes.
#pragma once

#include <cstdint>

#include "astro/Vec3.h"
#include "engine/ShadowGeometry.h"

struct AsteroidRecord;
struct JplEphemeris;
struct StarRecord;

/// The ephemeris' places for the engine's stages: each is the function of
/// ephem/EphemerisFrames.h of the same meaning, with a failed query reported
/// ("JPL_ERR") and the calculation going on with the zeros it gave, as it
/// always has. With no ephemeris (a null one) nothing is reported: the Earth,
/// Sun and Moon are zeros and the nutation none, which the callers leave out.
Vec3 EarthBarycentric(JplEphemeris* ephemeris, double t_et);
Vec3 SunGeocentric(JplEphemeris* ephemeris, double t_et);
Vec3 MoonGeocentric(JplEphemeris* ephemeris, double t_et);
/// false, and zeros, when there is no ephemeris or its query failed.
bool EphemerisNutation(JplEphemeris* ephemeris, double t_et, double* dpsi, double* deps);
Mat3 EarthRotation(JplEphemeris* ephemeris, double t_ut, double dt_seconds);

/// StarParallaxShift (astro/Frames.h) seen from the Earth of the ephemeris at t_et.
void StarParallaxShift(JplEphemeris* ephemeris, double ra_rad, double dec_rad, double t_et,
                       float parallax, double* ddec, double* dra);

/// ShadowGroundPoints (astro/Frames.h) at t1_ut (MJD, UT) with the Earth's
/// orientation of the ephemeris; dt_seconds: ET - UT.
void ShadowGroundPoints(JplEphemeris* ephemeris, double t1_ut, const Vec3& v1, const Vec3& v2,
                        const Vec3& s, double c, double* lon1, double* lat1, double* lon2,
                        double* lat2, double dt_seconds);

/// The star's catalog place and motion as plain values.
StarCatalogPlace StarCatalogPlaceOf(const StarRecord& star);

/// StarPlaceAt of the star's record.
void StarPlaceAt(const StarRecord& star, double t_et, double* ra_rad, double* dec_rad);

/// StarPlaceFromEarth with the Earth of the ephemeris at t_et (MJD, ET); the
/// ephemeris is read only for a star with a parallax.
void StarPlaceFromEarth(JplEphemeris* ephemeris, const StarRecord& star, double t_et,
                        double* ra_rad, double* dec_rad);

/// Unit direction of the star at t_et (MJD, ET), moved by its proper motion since
/// J2000 and, when asked and the star has one, its annual parallax (the Earth from
/// the ephemeris); in the StretchedFrame, normalised.
Vec3 StarDirection(JplEphemeris* ephemeris, const StarRecord& star, double t_et,
                   bool with_parallax);

/// East longitude in [-pi, pi) and geodetic latitude (rad) of a geocentric point
/// (km, J2000 equator) at t_ut (MJD, UT), the Earth oriented by precession,
/// nutation (of the ephemeris) and sidereal time (ET - UT dt_seconds).
void GroundPosition(JplEphemeris* ephemeris, const Vec3& p, double t_ut, double dt_seconds,
                    double* lon, double* lat);

/// SubStarPoint with the Earth oriented at t_ut (MJD, UT), ET - UT dt_seconds.
void SubStarPoint(JplEphemeris* ephemeris, const Vec3& s, double t_ut, double dt_seconds,
                  double* lon, double* lat);

/// CircumstancesFrom at t_et (MJD, ET) for a catalog asteroid, the Sun and Moon
/// from the ephemeris.
EventCircumstances CircumstancesAt(JplEphemeris* ephemeris, const AsteroidRecord& asteroid,
                                   int16_t star_mv_hundredths, const Vec3& geocentric_au,
                                   const Vec3& s, double t_et);
