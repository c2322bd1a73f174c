// The one place where the frames meet the JPL ephemeris: Earth, Sun and Moon
// read from it, and the frame functions of astro/ given what they take from it
// (the Earth's barycentric place, the nutation angles). A failed query prints
// "JPL_ERR" to the run log and gives zeros, as the calculation has always been told.
#pragma once

#include "astro/Vec3.h"

struct JplEphemeris;

/// Earth relative to the solar-system barycentre, J2000 equatorial, AU, at t_et
/// (MJD, ET = TDB) from the ephemeris. Prints "JPL_ERR\n" and gives zero if the
/// ephemeris fails (or is null).
Vec3 EarthBarycentric(JplEphemeris* ephemeris, double t_et);
/// Sun relative to the Earth, J2000 equatorial, AU, at t_et (MJD, ET).
Vec3 SunGeocentric(JplEphemeris* ephemeris, double t_et);
/// Sun relative to the Earth, J2000 mean ecliptic, AU, at t_et (MJD, ET).
Vec3 SunGeocentricEcliptic(JplEphemeris* ephemeris, double t_et);
/// Moon relative to the Earth, J2000 equatorial, AU, at t_et (MJD, ET).
Vec3 MoonGeocentric(JplEphemeris* ephemeris, double t_et);

/// The nutation angles (rad) of the ephemeris at t_et (MJD, ET): false, and
/// zeros, when it has no nutation series (or is null).
bool EphemerisNutation(JplEphemeris* ephemeris, double t_et, double* dpsi, double* deps);

/// J2000 equatorial to Earth-fixed at t_ut (MJD, UT); precession and nutation (of
/// the ephemeris, none if it is null) at t_ut + dt_seconds / 86400 (ET).
Mat3 EarthRotation(JplEphemeris* ephemeris, double t_ut, double dt_seconds);

/// StarParallaxShift (astro/Frames.h) seen from the Earth of the ephemeris at t_et.
void StarParallaxShift(JplEphemeris* ephemeris, double ra_rad, double dec_rad, double t_et,
                       float parallax, double* ddec, double* dra);

/// ShadowGroundPoints (astro/Frames.h) at t1_ut (MJD, UT) with the Earth's
/// orientation of the ephemeris; dt_seconds: ET - UT.
void ShadowGroundPoints(JplEphemeris* ephemeris, double t1_ut, double t2_ut, const Vec3& v1,
                        const Vec3& v2, const Vec3& s, double c, double* lon1, double* lat1,
                        double* lon2, double* lat2, double dt_seconds);
