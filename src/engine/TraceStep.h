// The geometry of one step of the one-asteroid trace, apart from its printing:
// where the star is, where the shadow's axis passes, where it meets the ground
// and where the shadow's edges fall. engine/TracePrinters prints what these give.
#pragma once

#include <cfloat>

#include "astro/Vec3.h"

struct JplEphemeris;
struct StarRecord;

/// A star's shadow at one step.
struct TraceStep {
  double t_et = 0, t_ut = 0;  // MJD
  double dt_seconds = 0;      // ET - UT
  double ra_rad = 0;          // the star's place moved by its proper motion
  double dec_rad = 0;         //   (J2000 equator)
  double dra_rad = 0;         // its annual parallax shift (0 for none)
  double ddec_rad = 0;
  Vec3 p_au;                    // the asteroid, geocentric, J2000 equator, AU
  Vec3 s;                       // the star's unit direction, StretchedFrame
  Vec3 a_km;                    // the asteroid, StretchedFrame, km
  double axis_distance_km = 0;  // the shadow's axis from the geocentre
  double w_km = 0;              // a . s: the asteroid's distance along the axis
  double sigma_km = 0;          // the path's uncertainty: w times the asteroid's (rad)

  /// The star's place seen from the Earth (rad).
  double SeenRa() const { return ra_rad + dra_rad; }
  double SeenDec() const { return dec_rad + ddec_rad; }
  /// The axis's point nearest the geocentre (StretchedFrame, km).
  Vec3 AxisPoint() const { return a_km - w_km * s; }
};

/// The step of a star at t_et and t_ut (MJD) for the asteroid at p_au (geocentric,
/// J2000 equator, AU) whose place is uncertain by uncertainty_rad; the Earth for
/// the star's parallax from the ephemeris.
TraceStep TraceStepAt(JplEphemeris* ephemeris, const StarRecord& star, const Vec3& p_au,
                      double t_et, double t_ut, double uncertainty_rad);

/// Where the axis of a step meets the ground (only when axis_distance_km <
/// kEarthRadiusKm).
struct TraceGround {
  Mat3 earth;               // J2000 to Earth-fixed at the step
  double lon_rad = 0;       // east, in [-pi, pi)
  double lat_rad = 0;       // geodetic
  double star_alt_rad = 0;  // the star's altitude there
  double sun_alt_rad = 0;   // the Sun's
};

/// The ground point of a step; the Earth's orientation and the Sun from the ephemeris.
TraceGround TraceGroundAt(JplEphemeris* ephemeris, const TraceStep& step);

/// The shadow's edges beside a step's centre: 1 and 2 the two sides of the
/// shadow, s the same widened by the path's uncertainty; DBL_MAX where unknown.
struct TraceEdges {
  double lon1 = DBL_MAX, lat1 = DBL_MAX, lon2 = DBL_MAX, lat2 = DBL_MAX;
  double lon1s = DBL_MAX, lat1s = DBL_MAX, lon2s = DBL_MAX, lat2s = DBL_MAX;
};

/// The edges of a step whose axis point previous_axis_point (StretchedFrame, km)
/// was at previous_t_ut, for a shadow of radius_km: taken from the step's axis
/// point, the motion back to the previous one giving the direction (reversed, so
/// the two sides trade places).
TraceEdges TraceEdgesAt(JplEphemeris* ephemeris, const TraceStep& step,
                        const Vec3& previous_axis_point, double previous_t_ut, double radius_km);
