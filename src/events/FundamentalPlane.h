// An event's shadow axis on the fundamental plane, as observers' planning
// programs exchange it: the plane through the Earth's centre perpendicular to
// the star's direction of date, X east and Y north in Earth equatorial radii,
// each a cubic in UT hours about a reference time.
#pragma once

#include <cmath>

struct FundamentalPlaneElements {
  bool valid = false;
  double t0_ut = 0;              // MJD (UT): the reference time, the geocentric closest approach
  double x[4] = {}, y[4] = {};   // X, Y and their coefficients of t, t^2, t^3 (t in hours)
  double fit_residual_km = 0;    // the largest distance of the fit from the path over the event
  double star_ra_date_rad = 0;   // the star's apparent place of date (true equator and
  double star_dec_date_rad = 0;  //   equinox): the plane's normal
  double substar_lon_deg = 0;    // the point below the star at t0 (east longitude)
  double substar_lat_deg = 0;
  double subsolar_lon_deg = 0;  // the point below the Sun at t0
  double subsolar_lat_deg = 0;
  double distance_au = 0;            // the asteroid's distance from the Earth's centre at t0
  double ra_rate_s_per_h = 0;        // its motion: RA in seconds of time per hour,
  double dec_rate_arcsec_per_h = 0;  // Dec in arcseconds per hour
};

/// X (or Y) of the elements at t_ut (MJD, UT): the cubic in hours from t0.
inline double ElementAt(const double c[4], double t0_ut, double t_ut) {
  const double h = (t_ut - t0_ut) * 24.0;
  return c[0] + h * (c[1] + h * (c[2] + h * c[3]));
}

/// Where the observed shadow's centre stood against the predicted one: on the
/// fundamental plane at t_ut, the measured centre minus the predicted axis, x
/// east and y north in km, with its covariance (km^2). The profile fit gives it
/// and the astrometry of the event is made from it.
struct ShadowOffset {
  double t_ut = 0;  // MJD (UT)
  double x_km = 0, y_km = 0;
  double cov_xx = 0, cov_xy = 0, cov_yy = 0;
};
