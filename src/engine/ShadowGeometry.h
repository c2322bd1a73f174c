// The shadow geometry shared by the calculation, the traces and the per-site
// processing. Positions in km, geocentric, J2000 equator; the StretchedFrame
// multiplies z by kStretch so that the Earth ellipsoid becomes a sphere of
// radius kEarthRadius.
#pragma once

#include "astro/Vec3.h"

struct StarRecord;

namespace shadow {

constexpr double kAuKm = 149597870.0;
constexpr double kEarthRadius = 6378.137;             // km
constexpr double kEarthRadius2 = 40680631.59076899;   // km^2
constexpr double kStretch = 1.0033642804322895;       // z into the StretchedFrame
constexpr double kShrink = 0.996647;                  // z back to true km
constexpr double kSiderealFactor = 1.002738;            // turns of the Earth per solar day
constexpr double kRadToDeg = 57.29577951308232;

}  // namespace shadow

/// How many samples a walk from `begin` by `step` up to `end` takes at most (with
/// one to spare for rounding); 0 for an empty, reversed or non-finite span. A
/// bound for loops over time, so that no stored value can make them endless.
long StepCount(double begin, double end, double step);

/// ET - UT in seconds at an MJD (UT): the built-in estimate, or `fallback` where it has none.
double DeltaTFor(double mjd, double fallback);

/// (x, y, z * kStretch).
Vec3 Stretch(const Vec3& v);

/// Unit direction of the star at an epoch (MJD, ET), moved by its proper motion
/// since J2000 and, when asked and the star has one, its annual parallax; in the
/// StretchedFrame, normalised.
Vec3 StarDirection(const StarRecord& star, double epoch, bool with_parallax);

/// Unit direction of (ra, dec) in the StretchedFrame, normalised.
Vec3 StretchedDirection(double ra, double dec);

/// Distance (km) of the shadow axis (the line through a, km in the
/// StretchedFrame, along the unit star direction s) from the geocentre; *w gets
/// a . s when not null.
double AxisDistance(const Vec3& a, const Vec3& s, double* w = nullptr);

/// The axis's meeting point with the Earth on the star's side (only when the
/// axis distance is below kEarthRadius), in true geocentric km.
Vec3 ShadowPoint(const Vec3& a, const Vec3& s);

/// East longitude in [-pi, pi) and geodetic latitude (rad) of a geocentric point
/// (km, J2000 equator) at t (MJD, UT), the Earth oriented by precession, nutation
/// and sidereal time (ET - UT dt_seconds).
void GroundPosition(const Vec3& p, double t, double dt_seconds, double* lon, double* lat);

/// The same with the Earth's orientation given (J2000 equator to Earth-fixed).
void GroundPositionIn(const Mat3& earth, const Vec3& p, double* lon, double* lat);

/// Seconds the shadow of a body of diameter d (km) needs to cross a point: from
/// the current and previous shadow points p and q (km), dt days apart.
/// Coincident points print "WARNING: drp = 0\n" and give 0.
double ShadowDuration(const Vec3& s, double d, const Vec3& p, const Vec3& q, double dt);

/// Geocentric position (km) of a place at east longitude lon and geodetic
/// latitude lat (rad) on the reference ellipsoid, Earth-fixed.
Vec3 SiteVector(double lon, double lat);
