// The orientation of the rotating Earth: from the J2000 mean equator to the
// Earth-fixed frame of date, RotZ(GAST) * N * P, with the IAU 1976 precession P,
// the IAU 1980 nutation N from the angles (dpsi, deps) the caller gives (the
// JPL ephemeris's: ephem/EphemerisFrames) and the apparent sidereal time
// GAST = GMST + dpsi cos(eps). Without nutation angles (zeros), N is the
// identity and GAST = GMST.
#pragma once

#include "astro/Vec3.h"

/// IAU 1976 precession matrix from the J2000 mean equator and equinox to those of
/// date; t_et: MJD (ET).
Mat3 PrecessionMatrix(double t_et);

/// Nutation matrix (true equator of date from mean equator of date) from the
/// nutation in longitude dpsi and in obliquity deps (rad) at t_et (MJD, ET).
Mat3 NutationMatrix(double t_et, double dpsi, double deps);

/// Greenwich apparent sidereal time (rad, [0, 2 pi)) at t_ut (MJD, UT) from the
/// nutation angles at the matching ephemeris time.
double ApparentSiderealTime(double t_ut, double t_et, double dpsi, double deps);

/// J2000 equatorial to Earth-fixed at t_ut (MJD, UT), with precession and the
/// nutation angles dpsi, deps (rad) at t_et (MJD, ET).
Mat3 EarthRotationMatrix(double t_ut, double t_et, double dpsi, double deps);
