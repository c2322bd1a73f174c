// The one place where the frames meet the JPL ephemeris: Earth, Sun and Moon
// read from it, and the frame functions of astro/ given what they take from it
// (the Earth's barycentric place, the nutation angles). A failed query is a
// Status with zeros for the values; these functions print nothing (the stages
// that call them report it, engine/EphemerisGeometry.h).
#pragma once

#include "astro/Vec3.h"
#include "base/Status.h"

struct JplEphemeris;

/// The Status of an EphemerisQuery result (0 ok; the negative codes failed).
Status EphemerisQueryStatus(int query_result);

/// Earth relative to the solar-system barycentre, J2000 equatorial, AU, at t_et
/// (MJD, ET = TDB). On a failed query (or no ephemeris) *earth_au is zero.
Status EarthBarycentricAt(JplEphemeris* ephemeris, double t_et, Vec3* earth_au);
/// Sun relative to the Earth, J2000 equatorial, AU, at t_et (MJD, ET).
Status SunGeocentricAt(JplEphemeris* ephemeris, double t_et, Vec3* sun_au);
/// Sun relative to the Earth, J2000 mean ecliptic, AU, at t_et (MJD, ET).
Status SunGeocentricEclipticAt(JplEphemeris* ephemeris, double t_et, Vec3* sun_au);
/// Moon relative to the Earth, J2000 equatorial, AU, at t_et (MJD, ET).
Status MoonGeocentricAt(JplEphemeris* ephemeris, double t_et, Vec3* moon_au);

/// The nutation angles (rad) of the ephemeris at t_et (MJD, ET); a file
/// without nutation series (an SPK kernel) gives the IAU 2000B model. Zeros
/// and kNoEphemeris when there is no ephemeris, zeros and kEphemeris when its
/// query fails.
Status EphemerisNutationAt(JplEphemeris* ephemeris, double t_et, double* dpsi_rad,
                           double* deps_rad);

/// J2000 equatorial to Earth-fixed at t_ut (MJD, UT); precession and nutation (of
/// the ephemeris, none if it is null or fails) at t_ut + dt_seconds / 86400 (ET).
/// The status is the nutation's.
Status EarthRotationAt(JplEphemeris* ephemeris, double t_ut, double dt_seconds,
                       Mat3* to_earth_fixed);
