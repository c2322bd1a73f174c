// Reference frames and apparent places: Earth, Sun and Moon from the ephemeris,
// ecliptic precession, star parallax, asteroid magnitudes and the ground points
// of the shadow. Frames: J2000 mean equator (ephemeris, stars), J2000 mean
// ecliptic (orbits), and the rotating Earth reached by the sidereal time.
#pragma once

#include <cmath>

#include "astro/Constants.h"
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

/// Mean obliquity of the ecliptic of date, radians; T Julian centuries from J2000.
double MeanObliquity(double t_et_centuries);

/// IAU 1976 precession: ecliptic coordinates of the equinox T1 to those of T2
/// (Julian centuries from J2000).
Mat3 EclipticPrecession(double t1_et_centuries, double t2_et_centuries);

/// Ecliptic to equatorial coordinates of the equinox T.
Mat3 EquatorFromEcliptic(double t_et_centuries);

/// Annual parallax of a star at (ra_rad, dec_rad), J2000 equator, at t_et (MJD,
/// ET): shifts of the declination and of the right ascension coordinate, in the
/// unit of `parallax`. The right-ascension shift is left untouched at the poles
/// (cos dec = 0).
void StarParallaxShift(JplEphemeris* ephemeris, double ra_rad, double dec_rad, double t_et,
                       float parallax, double* ddec, double* dra);

/// Apparent visual magnitude in the IAU H, G system from absolute magnitude h,
/// slope g, and the vectors b and a (AU) of the two bodies seen from the
/// asteroid's observer: geocentric Sun and asteroid, or heliocentric Earth and
/// asteroid.
double AsteroidMagnitude(double h, double g, const Vec3& b, const Vec3& a);

/// Ground points of the shadow's two edges at t1 (MJD, UT). v1, v2: shadow-axis
/// points at t1 < t2 in the fundamental plane, km, stretched frame; s: unit star
/// direction, stretched frame; c: half-width, km; dt_seconds: ET - UT for the
/// Earth's orientation. Each edge's longitude (east positive, [-pi, pi)) and
/// geodetic latitude, radians, is written only if the edge meets the Earth.
void ShadowGroundPoints(JplEphemeris* ephemeris, double t1_ut, double t2_ut, const Vec3& v1,
                        const Vec3& v2, const Vec3& s, double c, double* lon1, double* lat1,
                        double* lon2, double* lat2, double dt_seconds);

/// Geodetic latitude from the geocentric latitude, radians, by the program's
/// first-order correction.
double GeodeticLatitude(double geocentric_lat);
