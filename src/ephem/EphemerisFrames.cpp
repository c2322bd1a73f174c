#include "ephem/EphemerisFrames.h"

#include <erfa.h>

#include "astro/Constants.h"
#include "astro/EarthRotation.h"
#include "astro/Frames.h"
#include "base/RunLog.h"
#include "ephem/JplEphemeris.h"

namespace {

Vec3 Query(JplEphemeris* e, double t_et, int target, int centre) {
  double out[6] = {};
  if (e == nullptr || EphemerisQuery(e, t_et + kJdMinusMjd, target, centre, out, 0) != 0) {
    LogPrintf("JPL_ERR\n");
    LogFlush();
  }
  return Vec3(out[0], out[1], out[2]);
}

}  // namespace

Vec3 EarthBarycentric(JplEphemeris* ephemeris, double t_et) {
  return Query(ephemeris, t_et, kEarth, kSolarSystemBarycentre);
}
Vec3 SunGeocentric(JplEphemeris* ephemeris, double t_et) {
  return Query(ephemeris, t_et, kSun, kEarth);
}
Vec3 SunGeocentricEcliptic(JplEphemeris* ephemeris, double t_et) {
  return RotX(kJ2000ObliquityDeg * kDegToRad) * SunGeocentric(ephemeris, t_et);
}
Vec3 MoonGeocentric(JplEphemeris* ephemeris, double t_et) {
  return Query(ephemeris, t_et, kMoon, kEarth);
}

bool EphemerisNutation(JplEphemeris* e, double t_et, double* dpsi, double* deps) {
  *dpsi = *deps = 0.0;
  if (e == nullptr) return false;
  double out[6];
  const int result = EphemerisQuery(e, t_et + kJdMinusMjd, kNutations, 0, out, 0);
  if (result == -2) {
    // A file without nutation series (an SPK kernel): the IAU 2000B model
    // (within 1 mas of the full series 1995-2050; TDB taken as TT).
    eraNut00b(kJdMinusMjd, t_et, dpsi, deps);
    return true;
  }
  if (result != 0) {
    LogPrintf("JPL_ERR\n");
    LogFlush();
    return false;
  }
  *dpsi = out[0];
  *deps = out[1];
  return true;
}

Mat3 EarthRotation(JplEphemeris* ephemeris, double t_ut, double dt_seconds) {
  const double t_et = t_ut + dt_seconds / kSecondsPerDay;
  double dpsi, deps;
  EphemerisNutation(ephemeris, t_et, &dpsi, &deps);
  return EarthRotationMatrix(t_ut, t_et, dpsi, deps);
}

void StarParallaxShift(JplEphemeris* ephemeris, double ra_rad, double dec_rad, double t_et,
                       float parallax, double* ddec, double* dra) {
  StarParallaxShift(EarthBarycentric(ephemeris, t_et), ra_rad, dec_rad, parallax, ddec, dra);
}

void ShadowGroundPoints(JplEphemeris* ephemeris, double t1_ut, double /*t2_ut*/, const Vec3& v1,
                        const Vec3& v2, const Vec3& s, double c, double* lon1, double* lat1,
                        double* lon2, double* lat2, double dt_seconds) {
  ShadowGroundPoints(EarthRotation(ephemeris, t1_ut, dt_seconds), v1, v2, s, c, lon1, lat1, lon2,
                     lat2);
}
