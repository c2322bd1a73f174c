#include "engine/SkyCovariance.h"

#include <cmath>

#include "astro/Constants.h"
#include "astro/Vec3.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/OrbitUpdate.h"

OrbitalElements CovarianceNeighbour(const AsteroidRecord& asteroid, const OrbitCovariance& c, int k,
                                    double delta) {
  OrbitalElements el = ElementsOf(asteroid);
  double x[OrbitCovariance::kSize] = {c.e, c.q_au, c.tp_mjd, 0.0, 0.0, 0.0};
  x[k] += delta;
  // The mean anomaly at the epoch moves with the time of perihelion and the
  // mean motion: only its change is added, so that the nominal orbit is the
  // catalog's own whatever the database's rounding.
  auto mean_motion = [](double e, double q) {
    const double a = q / (1.0 - e);
    return std::sqrt(kGaussK2 / (a * a * a));  // rad/day
  };
  const double n0 = mean_motion(c.e, c.q_au), n = mean_motion(x[0], x[1]);
  el.mean_anomaly_rad += n * (el.epoch_et - x[2]) - n0 * (el.epoch_et - c.tp_mjd);
  el.semimajor_axis_au = x[1] / (1.0 - x[0]);
  el.eccentricity = x[0];
  el.node_rad += x[3] * kDegToRad;
  el.perihelion_arg_rad += x[4] * kDegToRad;
  el.inclination_rad += x[5] * kDegToRad;
  return el;
}

bool SkyCovarianceAt(ZEDModuleInterface* parent, JplEphemeris* ephemeris, const OrbitModel& model,
                     const AsteroidRecord& asteroid, double t_ut, double given_et_ut_seconds,
                     double ra_rad, double dec_rad, double out[3]) {
  const OrbitCovariance& c = *asteroid.Covariance;
  const Vec3 east(-std::sin(ra_rad), std::cos(ra_rad), 0.0);
  const Vec3 north(-std::sin(dec_rad) * std::cos(ra_rad), -std::sin(dec_rad) * std::sin(ra_rad),
                   std::cos(dec_rad));
  auto place = [&](const OrbitalElements& el, Vec3* p) {
    UMAstOrbCalc orbit(parent, ephemeris, model, asteroid.ID, el, given_et_ut_seconds, 0.0, 0.0);
    return orbit.ProcessAsteroid(t_ut, p) == 0;
  };
  Vec3 nominal;
  if (!place(ElementsOf(asteroid), &nominal)) return false;
  const double distance = Norm(nominal);
  // d(east, north) / d(element), rad per the element's unit.
  double j_east[OrbitCovariance::kSize] = {}, j_north[OrbitCovariance::kSize] = {};
  for (int k = 0; k < OrbitCovariance::kSize; ++k) {
    const double step = 0.1 * std::sqrt(c.matrix[k][k]);
    if (!(step > 0.0)) continue;
    Vec3 plus, minus;
    if (!place(CovarianceNeighbour(asteroid, c, k, step), &plus) ||
        !place(CovarianceNeighbour(asteroid, c, k, -step), &minus))
      return false;
    const Vec3 d = (plus - minus) / (2.0 * step * distance);
    j_east[k] = Dot(d, east);
    j_north[k] = Dot(d, north);
  }
  out[0] = out[1] = out[2] = 0.0;
  for (int r = 0; r < OrbitCovariance::kSize; ++r) {
    for (int s = 0; s < OrbitCovariance::kSize; ++s) {
      out[0] += j_east[r] * c.matrix[r][s] * j_east[s];
      out[1] += j_east[r] * c.matrix[r][s] * j_north[s];
      out[2] += j_north[r] * c.matrix[r][s] * j_north[s];
    }
  }
  return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}
