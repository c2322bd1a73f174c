/*
 * Puts the ephemeris behind calls that take MJD and return a Status. Query serves the Earth, Sun
 * and Moon positions, while EarthRotationAt gets its nutation angles from EphemerisNutationAt. The
 * outputs are written even on a failure, so a caller that needs to know whether they are real must
 * look at the status.
 */
#include "ephem/EphemerisFrames.h"

#include <erfa.h>

#include <string>

#include "astro/Constants.h"
#include "astro/EarthRotation.h"
#include "ephem/JplEphemeris.h"

namespace {

Status Query(JplEphemeris* e, double t_et, int target, int centre, Vec3* v) {
  // Zeros from the start, so that a null ephemeris yields a zero vector.
  double out[6] = {};
  const Status status =
      e == nullptr
          ? Status::Failure(StatusCode::kNoEphemeris, "no ephemeris")
          : EphemerisQueryStatus(EphemerisQuery(e, t_et + kJdMinusMjd, target, centre, out, 0));
  // The values the query left (zeros on a failure), as the calculation has
  // always gone on with.
  *v = Vec3(out[0], out[1], out[2]);
  return status;
}

}  // namespace

Status EphemerisQueryStatus(int query_result) {
  switch (query_result) {
    case 0: return Status();
    case -1:
    case -2: return Status::Failure(StatusCode::kEphemeris, "the ephemeris has no nutations");
    case -3:
    case -4: return Status::Failure(StatusCode::kEphemeris, "the ephemeris has no librations");
    case -6: return Status::Failure(StatusCode::kOutOfRange, "a body number outside 1 to 15");
    // Catches all other codes, including -5 and positive ones.
    default:
      return Status::Failure(StatusCode::kEphemeris,
                             "the time is outside the ephemeris (or its record cannot be read)");
  }
}

Status EarthBarycentricAt(JplEphemeris* ephemeris, double t_et, Vec3* earth_au) {
  return Query(ephemeris, t_et, kEarth, kSolarSystemBarycentre, earth_au);
}
Status SunGeocentricAt(JplEphemeris* ephemeris, double t_et, Vec3* sun_au) {
  return Query(ephemeris, t_et, kSun, kEarth, sun_au);
}
Status SunGeocentricEclipticAt(JplEphemeris* ephemeris, double t_et, Vec3* sun_au) {
  Vec3 equatorial;
  // The rotation is applied whatever the status; a zero vector from a failure stays zero.
  const Status status = SunGeocentricAt(ephemeris, t_et, &equatorial);
  *sun_au = RotX(kJ2000ObliquityDeg * kDegToRad) * equatorial;
  return status;
}
Status MoonGeocentricAt(JplEphemeris* ephemeris, double t_et, Vec3* moon_au) {
  return Query(ephemeris, t_et, kMoon, kEarth, moon_au);
}

Status EphemerisNutationAt(JplEphemeris* e, double t_et, double* dpsi, double* deps) {
  *dpsi = *deps = 0.0;
  // The angles are already 0 here, and they stay 0 on each failing return.
  if (e == nullptr) return Status::Failure(StatusCode::kNoEphemeris, "no ephemeris");
  double out[6];
  const int result = EphemerisQuery(e, t_et + kJdMinusMjd, kNutations, 0, out, 0);
  // Only -2 leads to the model; the other codes, -1 among them, are reported as failures. ERFA
  // accepts the date in two parts, so the MJD goes in unsummed and keeps its precision.
  if (result == -2) {
    // A file without nutation series (an SPK kernel): the IAU 2000B model
    // (within 1 mas of the full series 1995-2050; TDB taken as TT).
    eraNut00b(kJdMinusMjd, t_et, dpsi, deps);
    return Status();
  }
  if (result != 0) return EphemerisQueryStatus(result);
  *dpsi = out[0];
  *deps = out[1];
  return Status();
}

Status EarthRotationAt(JplEphemeris* ephemeris, double t_ut, double dt_seconds,
                       Mat3* to_earth_fixed) {
  // Nutation needs ET while the Earth's spin follows UT: 69.184 s adds about 0.0008 day.
  const double t_et = t_ut + dt_seconds / kSecondsPerDay;
  double dpsi, deps;
  // A failure leaves both angles at 0, so the matrix below is still built, without nutation.
  const Status status = EphemerisNutationAt(ephemeris, t_et, &dpsi, &deps);
  *to_earth_fixed = EarthRotationMatrix(t_ut, t_et, dpsi, deps);
  return status;
}
