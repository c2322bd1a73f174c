#include "engine/Reduction.h"

#include <cmath>

#include "astro/Constants.h"

ProfileData ProfileDataOf(const ChordSet& chords) {
  ProfileData data;
  for (const StationChord& c : chords.positives) {
    for (const ChordEnd* end : {&c.d, &c.r}) {
      ProfileData::End e;
      e.x = end->at.x_km;
      e.y = end->at.y_km;
      const double speed = end->at.Speed();
      e.ux = end->at.vx_km_s / speed;
      e.uy = end->at.vy_km_s / speed;
      e.sigma_km = end->sigma_km;
      e.disappear = end == &c.d;
      data.ends.push_back(e);
    }
  }
  for (const StationChord& c : chords.misses) {
    ProfileData::Miss m;
    m.x = c.nearest.x_km;
    m.y = c.nearest.y_km;
    const double speed = c.nearest.Speed();
    m.ux = c.nearest.vx_km_s / speed;
    m.uy = c.nearest.vy_km_s / speed;
    m.from_km = c.along_from_km;
    m.to_km = c.along_to_km;
    data.misses.push_back(m);
  }
  return data;
}

CentreOffset CentreOffsetOf(const EventPlane& plane, const ProfileFit& fit) {
  CentreOffset out;
  // The offset is the same at every instant of the frame that moves with
  // the asteroid; the reference time is the elements'.
  out.plane.t_ut = plane.Elements().t0_ut;
  out.plane.x_km = fit.best.x;
  out.plane.y_km = fit.best.y;
  const double sx = fit.sigma[0], sy = fit.sigma[1], rho = fit.correlation[0][1];
  out.plane.cov_xx = sx * sx;
  out.plane.cov_yy = sy * sy;
  out.plane.cov_xy = rho * sx * sy;
  out.speed_km_s = std::hypot(plane.ShadowVx(), plane.ShadowVy());
  out.ux = plane.ShadowVx() / out.speed_km_s;
  out.uy = plane.ShadowVy() / out.speed_km_s;
  // Across: the side of the motion that lies north (east for a path that
  // runs more north-south than east-west).
  out.nx = -out.uy;
  out.ny = out.ux;
  const bool east_west = std::fabs(out.ux) >= std::fabs(out.uy);
  if ((east_west && out.ny < 0) || (!east_west && out.nx < 0)) out.nx = -out.nx, out.ny = -out.ny;
  auto project = [&](double ax, double ay, double* value, double* sigma) {
    *value = ax * fit.best.x + ay * fit.best.y;
    const double var =
        ax * ax * out.plane.cov_xx + 2 * ax * ay * out.plane.cov_xy + ay * ay * out.plane.cov_yy;
    *sigma = std::sqrt(std::max(0.0, var));
  };
  project(out.nx, out.ny, &out.across_km, &out.across_sigma_km);
  project(out.ux, out.uy, &out.along_km, &out.along_sigma_km);
  const double distance = plane.DistanceKm();
  out.across_mas = out.across_km / distance * kMasPerRadian;
  out.across_sigma_mas = out.across_sigma_km / distance * kMasPerRadian;
  out.along_s = out.along_km / out.speed_km_s;
  out.along_sigma_s = out.along_sigma_km / out.speed_km_s;
  return out;
}

ShadowOffset ShadowOffsetOf(const EventPlane& plane, const ProfileFit& fit) {
  return CentreOffsetOf(plane, fit).plane;
}
