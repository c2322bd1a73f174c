// Where an event's shadow falls: its ground path for maps and KML files, and
// the circumstances at one site.
#include "engine/ShadowPath.h"

#include <algorithm>
#include <cmath>

#include "astro/Constants.h"
#include "astro/Frames.h"
#include "engine/EphemerisGeometry.h"
#include "engine/ShadowGeometry.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"

namespace {

// The event's geocentric place (true km, J2000) at t, or false outside its span.
bool PlaceKm(ZEDCheb* cheb, double t_ut, Vec3* out) {
  Vec3 pos;
  if (cheb->Value1(std::min(std::max(t_ut, cheb->Begin()), cheb->End()), &pos) != 0) return false;
  *out = kAuKm * pos;
  return true;
}

// The shadow's velocity (km/s) at t, by a central difference of a second
// (one-sided at the ends of the span).
bool VelocityKmS(ZEDCheb* cheb, double t_ut, Vec3* out) {
  const double h = 1.0 / kSecondsPerDay;
  const double t1 = std::max(t_ut - h, cheb->Begin());
  const double t2 = std::min(t_ut + h, cheb->End());
  Vec3 a, b;
  if (!(t2 > t1) || !PlaceKm(cheb, t1, &a) || !PlaceKm(cheb, t2, &b)) return false;
  *out = (b - a) / ((t2 - t1) * kSecondsPerDay);
  return true;
}

Vec3 AcrossPlane(const Vec3& v, const Vec3& s) { return v - Dot(v, s) * s; }

}  // namespace

double GroundPathStep(double trace_step_days, double max_step_s) {
  const double parts = std::ceil(trace_step_days * kSecondsPerDay / max_step_s - 1e-9);
  return trace_step_days / std::max(parts, 1.0);
}

PathSample GroundLinesAt(JplEphemeris* ephemeris, double t_ut, double dt_seconds, const Vec3& a_km,
                         const Vec3& v_km, const Vec3& s, const Vec3& sun_geocentric,
                         double radius_km, double sigma_km, double max_sun_alt_deg) {
  PathSample sample;
  sample.t_ut = t_ut;
  const Vec3 across = Cross(s, AcrossPlane(v_km, s));
  const double across_norm = Norm(across);
  if (!(across_norm > 0.0)) return sample;  // no motion: no lines
  const Vec3 n = across / across_norm;      // left of the motion, on the fundamental plane
  const Vec3 s_stretched = Stretch(s) / Norm(Stretch(s));
  const double offsets[kPathLineCount] = {0.0,
                                          radius_km,
                                          -radius_km,
                                          radius_km + sigma_km,
                                          -(radius_km + sigma_km),
                                          radius_km + 3.0 * sigma_km,
                                          -(radius_km + 3.0 * sigma_km)};
  const Mat3 earth = EarthRotation(ephemeris, t_ut, dt_seconds);
  for (size_t line = 0; line < kPathLineCount; ++line) {
    const Vec3 b = Stretch(a_km + offsets[line] * n);
    if (!(AxisDistance(b, s_stretched) < kEarthRadiusKm)) continue;
    double lon, lat;
    GroundPositionIn(earth, ShadowPoint(b, s_stretched), &lon, &lat);
    const Vec3 zenith = GeodeticZenithDirection(earth, lon, lat);
    const double sun_alt_deg = AltitudeOf(zenith, sun_geocentric) * kRadToDeg;
    const double star_alt_rad = AltitudeOfUnit(zenith, s);
    const bool dark = sun_alt_deg <= max_sun_alt_deg;
    const bool star_up = star_alt_rad > 0.0;
    sample.sun_alt_deg[line] = sun_alt_deg;
    sample.star_alt_deg[line] = star_alt_rad * kRadToDeg;
    sample.on_earth[line] = true;
    sample.visible[line] = dark && star_up;
    sample.lon[line] = lon;
    sample.lat[line] = lat;
  }
  return sample;
}

void SetSubsolarPoint(JplEphemeris* ephemeris, double mid_ut, double dt_seconds, GroundPath* path) {
  path->mid_ut = mid_ut;
  const Vec3 sun = SunGeocentric(ephemeris, mid_ut + dt_seconds / kSecondsPerDay);
  const Vec3 sun_fixed = EarthRotation(ephemeris, mid_ut, dt_seconds) * sun;
  path->subsolar_lon = sun_fixed.Lon();
  if (path->subsolar_lon >= M_PI) path->subsolar_lon -= 2.0 * M_PI;
  path->subsolar_lat = sun_fixed.Lat();
}

GroundPath SampleGroundPath(JplEphemeris* ephemeris, ZEDCheb* cheb, const OccultationEvent& e,
                            double step_days, double max_sun_alt_deg) {
  GroundPath path;
  path.max_sun_alt_deg = max_sun_alt_deg;
  SetSubsolarPoint(ephemeris, (e.BeginOccTime + e.EndOccTime) * 0.5, e.DeltaT, &path);
  // The Sun of the event's middle, as the trace block takes it.
  const Vec3 sun = SunGeocentric(ephemeris, path.mid_ut + e.DeltaT / kSecondsPerDay);
  const Vec3 s = Vec3(Polar(e.StarRA, e.StarDec));
  // The lines at t, or false when the path cannot be evaluated there.
  auto sample_at = [&](double t, PathSample* sample) {
    Vec3 a, v;
    if (!PlaceKm(cheb, t, &a) || !VelocityKmS(cheb, t, &v)) return false;
    *sample = GroundLinesAt(ephemeris, t, e.DeltaT, a, v, s, sun, e.Diameter / 2.0,
                            e.PathUncertainty, max_sun_alt_deg);
    return true;
  };
  const long count = StepCount(e.BeginOccTime, e.EndOccTime, step_days);
  for (long k = 0; k <= count; ++k) {
    double t = e.BeginOccTime + static_cast<double>(k) * step_days;
    if (t > e.EndOccTime) {
      // The end itself closes the path, once.
      if (!path.samples.empty() && path.samples.back().t_ut >= e.EndOccTime - step_days * 1e-6)
        break;
      t = e.EndOccTime;
    }
    PathSample sample;
    if (!sample_at(t, &sample)) break;
    path.samples.push_back(sample);
    if (t >= e.EndOccTime) break;
  }
  const double minute = 1.0 / kMinutesPerDay;
  const long minutes = StepCount(e.BeginOccTime, e.EndOccTime, minute);
  const double first = std::ceil(e.BeginOccTime / minute - 1e-9) * minute;
  for (long k = 0; k < minutes; ++k) {
    const double t = first + static_cast<double>(k) * minute;
    if (t > e.EndOccTime) break;
    PathSample sample;
    if (sample_at(t, &sample)) path.minutes.push_back(sample);
  }
  return path;
}

LocalCircumstances LocalCircumstancesAt(JplEphemeris* ephemeris, ZEDCheb* cheb, const Vec3& s_j2000,
                                        double dt_seconds, double lon_rad, double lat_rad,
                                        double height_km, double radius_km, double sigma_km,
                                        double guess_ut) {
  LocalCircumstances out;
  const Vec3 site_fixed = SiteVector(lon_rad, lat_rad, height_km);
  // The site relative to the shadow's axis, on the fundamental plane (km).
  auto offset = [&](double t, Vec3* p) {
    Vec3 a;
    if (!PlaceKm(cheb, t, &a)) return false;
    const Vec3 site = Transpose(EarthRotation(ephemeris, t, dt_seconds)) * site_fixed;
    *p = AcrossPlane(a - site, s_j2000);
    return true;
  };
  const double h = 0.5 / kSecondsPerDay;
  double t = guess_ut;
  Vec3 p, velocity;  // km, km/day
  // Newton's steps on the closest approach: the motion is nearly straight over
  // the seconds the guess is off.
  for (int iteration = 0; iteration < 6; ++iteration) {
    // One-sided at the ends of the span, where the place is held (a site whose
    // closest approach lies beyond the event's span would get half the speed).
    const double t1 = std::max(t - h, cheb->Begin()), t2 = std::min(t + h, cheb->End());
    Vec3 p1, p2;
    if (!(t2 > t1) || !offset(t1, &p1) || !offset(t2, &p2) || !offset(t, &p)) return out;
    velocity = (p2 - p1) / (t2 - t1);
    const double vv = Dot(velocity, velocity);
    if (!(vv > 0.0)) return out;
    const double dt = -Dot(p, velocity) / vv;
    t = std::min(std::max(t + dt, cheb->Begin()), cheb->End());
    if (std::fabs(dt) * kSecondsPerDay < 1e-4) break;
  }
  if (!offset(t, &p)) return out;
  const Vec3 v_km_s = velocity / kSecondsPerDay;
  const double speed = Norm(v_km_s);
  out.valid = true;
  out.closest_ut = t;
  out.distance_km = Norm(p);
  out.plane_speed_km_s = speed;
  // On the ground the shadow moves along the star's rays: the plane's velocity
  // pushed along s until it lies in the site's horizontal plane.
  const Vec3 zenith = ZenithDirection(EarthRotation(ephemeris, t, dt_seconds), lon_rad, lat_rad);
  const double sin_alt = Dot(zenith, s_j2000);
  if (sin_alt > 0.0) {
    out.ground_speed_km_s = Norm(v_km_s - (Dot(v_km_s, zenith) / sin_alt) * s_j2000);
  }
  const double half_chord =
      out.distance_km < radius_km
          ? std::sqrt(radius_km * radius_km - out.distance_km * out.distance_km)
          : 0.0;
  // With the star below the horizon the Earth stands between the site and the
  // shadow: the plane's projection of the site may lie in it, the site never does.
  out.inside = out.distance_km < radius_km && sin_alt > 0.0;
  const double day_speed = speed * kSecondsPerDay;  // km/day
  if (out.inside) {
    out.disappear_ut = t - half_chord / day_speed;
    out.reappear_ut = t + half_chord / day_speed;
  }
  out.window_begin_ut = t - (half_chord + sigma_km) / day_speed;
  out.window_end_ut = t + (half_chord + sigma_km) / day_speed;
  return out;
}
