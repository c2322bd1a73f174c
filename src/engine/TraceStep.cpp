#include "engine/TraceStep.h"

#include "astro/Constants.h"
#include "astro/Frames.h"
#include "engine/EphemerisGeometry.h"
#include "engine/ShadowGeometry.h"
#include "starcat/CalcStarRecord.h"

TraceStep TraceStepAt(JplEphemeris* ephemeris, const StarRecord& star, const Vec3& p_au,
                      double t_et, double t_ut, double uncertainty_rad) {
  TraceStep step;
  step.t_et = t_et;
  step.t_ut = t_ut;
  step.dt_seconds = (t_et - t_ut) * kSecondsPerDay;
  if (star.ParallaxRad != 0.0f)
    StarParallaxShift(ephemeris, star.RA(), star.Dec(), t_et, star.ParallaxRad, &step.ddec_rad,
                      &step.dra_rad);
  StarPlaceAt(star, t_et, &step.ra_rad, &step.dec_rad);
  step.p_au = p_au;
  step.s = StretchedDirection(step.SeenRa(), step.SeenDec());
  step.a_km = kAuKm * Stretch(p_au);
  step.axis_distance_km = AxisDistance(step.a_km, step.s, &step.w_km);
  step.sigma_km = step.w_km * uncertainty_rad;
  return step;
}

TraceGround TraceGroundAt(JplEphemeris* ephemeris, const TraceStep& step) {
  TraceGround ground;
  ground.earth = EarthRotation(ephemeris, step.t_ut, step.dt_seconds);
  GroundPositionIn(ground.earth, ShadowPoint(step.a_km, step.s), &ground.lon_rad, &ground.lat_rad);
  const Vec3 zenith = GeodeticZenithDirection(ground.earth, ground.lon_rad, ground.lat_rad);
  // The star's true direction: the stretched s leans up to 0.1 deg.
  ground.star_alt_rad = AltitudeOfUnit(zenith, Vec3(Polar(step.SeenRa(), step.SeenDec())));
  ground.sun_alt_rad = AltitudeOf(zenith, SunGeocentric(ephemeris, step.t_et));
  return ground;
}

TraceEdges TraceEdgesAt(JplEphemeris* ephemeris, const TraceStep& step,
                        const Vec3& previous_axis_point, double /*previous_t_ut*/,
                        double radius_km) {
  TraceEdges e;
  const Vec3 axis_point = step.AxisPoint();
  ShadowGroundPoints(ephemeris, step.t_ut, axis_point, previous_axis_point, step.s, radius_km,
                     &e.lon2, &e.lat2, &e.lon1, &e.lat1, step.dt_seconds);
  ShadowGroundPoints(ephemeris, step.t_ut, axis_point, previous_axis_point, step.s,
                     radius_km + step.sigma_km, &e.lon2s, &e.lat2s, &e.lon1s, &e.lat1s,
                     step.dt_seconds);
  return e;
}
