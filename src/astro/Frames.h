// Reference frames and apparent places: ecliptic precession, star parallax,
// asteroid magnitudes and the ground points of the shadow, from the vectors and
// matrices the caller supplies (the ephemeris is read in ephem/EphemerisFrames).
// Frames: J2000 mean equator (ephemeris, stars), J2000 mean ecliptic (orbits),
// and the rotating Earth reached by the sidereal time.
#pragma once

#include <cmath>

#include "astro/Vec3.h"

/// Mean obliquity of the ecliptic of date, radians; T Julian centuries from J2000.
double MeanObliquity(double t_et_centuries);

/// IAU 1976 precession: ecliptic coordinates of the equinox T1 to those of T2
/// (Julian centuries from J2000).
Mat3 EclipticPrecession(double t1_et_centuries, double t2_et_centuries);

/// Ecliptic to equatorial coordinates of the equinox T.
Mat3 EquatorFromEcliptic(double t_et_centuries);

/// Annual parallax of a star at (ra_rad, dec_rad), J2000 equator, seen from the
/// Earth at earth_barycentric_au (J2000 equatorial, AU): shifts of the
/// declination and of the right ascension coordinate, in the unit of
/// `parallax`. The right-ascension shift is left untouched at the poles (cos dec = 0).
void StarParallaxShift(const Vec3& earth_barycentric_au, double ra_rad, double dec_rad,
                       float parallax, double* ddec, double* dra);

/// Apparent visual magnitude in the IAU H, G system from absolute magnitude h,
/// slope g, and the vectors b and a (AU) of the two bodies seen from the
/// asteroid's observer: geocentric Sun and asteroid, or heliocentric Earth and
/// asteroid.
double AsteroidMagnitude(double h, double g, const Vec3& b, const Vec3& a);

/// Ground points of the shadow's two edges at the time of v1. earth_rotation:
/// J2000 equatorial to Earth-fixed at that time (astro/EarthRotation.h); v1, v2:
/// shadow-axis points at t1 < t2 in the fundamental plane, km, stretched frame;
/// s: unit star direction, stretched frame; c: half-width, km. Each edge's
/// longitude (east positive, [-pi, pi)) and geodetic latitude, radians, is
/// written only if the edge meets the Earth.
void ShadowGroundPoints(const Mat3& earth_rotation, const Vec3& v1, const Vec3& v2, const Vec3& s,
                        double c, double* lon1, double* lat1, double* lon2, double* lat2);

/// East longitude in [-pi, pi) and geodetic latitude (rad) of a geocentric point
/// (km, J2000 equator), the Earth oriented by `earth` (J2000 equator to Earth-fixed).
void GroundPositionIn(const Mat3& earth, const Vec3& p, double* lon, double* lat);

/// Geodetic latitude from the geocentric latitude, radians, by the program's
/// first-order correction.
double GeodeticLatitude(double geocentric_lat);

/// A star's apparent place of date (rad; RA from the true equinox, the
/// precession, nutation, aberration and light deflection of ERFA's
/// eraAtci13 at t_tt_mjd) from its geocentric astrometric place in the ICRS
/// (rad, proper motion and parallax already applied).
void ApparentPlaceOfDate(double ra_rad, double dec_rad, double t_tt_mjd, double* ra_of_date_rad,
                         double* dec_of_date_rad);

/// The magnitude of two sources' light together (a star and the asteroid
/// before the event, as a camera sees them).
double CombinedMagnitude(double mag1, double mag2);

/// The angle (rad) between two places on the sphere (RA, Dec in rad), accurate
/// at small angles as at large (Vincenty's form of the great-circle distance).
double AngularSeparation(double ra1, double dec1, double ra2, double dec2);
