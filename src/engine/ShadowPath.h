// Where an event's shadow falls: its ground path for maps and KML files, and
// the circumstances at one site (disappearance, reappearance, ground speed).
#pragma once

#include "astro/Vec3.h"
#include "events/GroundPath.h"

class ZEDCheb;
struct JplEphemeris;
struct OccultationEvent;

/// The sampling step (days) of a ground path: the largest whole fraction of
/// trace_step_days that is at most max_step_s seconds, so that every trace row's
/// instant is also a sample.
double GroundPathStep(double trace_step_days, double max_step_s);

/// The five lines of a shadow on the ground at t_ut (MJD, UT; ET - UT
/// dt_seconds): the shadow's axis through a_km (geocentric, J2000, km) along the
/// star's unit direction s, moving by v_km (any unit; only its direction across
/// s counts), of radius radius_km and path uncertainty sigma_km; a point is
/// visible where the Sun (geocentric, J2000) is no higher than max_sun_alt_deg
/// and the star is up.
PathSample GroundLinesAt(JplEphemeris* ephemeris, double t_ut, double dt_seconds, const Vec3& a_km,
                         const Vec3& v_km, const Vec3& s, const Vec3& sun_geocentric,
                         double radius_km, double sigma_km, double max_sun_alt_deg);

/// Sets the path's middle instant and the point below the Sun then.
void SetSubsolarPoint(JplEphemeris* ephemeris, double mid_ut, double dt_seconds, GroundPath* path);

/// The event's lines on the ground every step_days from its begin (and at its
/// end), from its stored Chebyshev path; the Sun's place at the event's middle
/// decides which points are dark enough (altitude <= max_sun_alt_deg), as the
/// trace block does. `cheb` evaluates the event's path.
GroundPath SampleGroundPath(JplEphemeris* ephemeris, ZEDCheb* cheb, const OccultationEvent& event,
                            double step_days, double max_sun_alt_deg);

/// The circumstances of an event at one site.
struct LocalCircumstances {
  bool valid = false;            // false when the site's closest approach was not found
  double closest_ut = 0;         // MJD (UT), the site nearest the shadow's axis
  double distance_km = 0;        // km, on the fundamental plane, from the central line
  double plane_speed_km_s = 0;   // the shadow's speed on the fundamental plane
  double ground_speed_km_s = 0;  // its speed over the site's horizontal plane; 0 when the
                                 //   star is below the site's horizon
  bool inside = false;           // the site lies within the shadow (never with the star down)
  double disappear_ut = 0;       // MJD (UT); only when inside
  double reappear_ut = 0;        // MJD (UT); only when inside
  double window_begin_ut = 0;    // MJD (UT): the shadow's chord at the site widened by
  double window_end_ut = 0;      //   one path uncertainty either way along the track
};

/// The circumstances at the site at east longitude lon_rad, geodetic latitude
/// lat_rad and height_km above the ellipsoid of a shadow of radius_km with path uncertainty
/// sigma_km along its motion (it widens the site's window), searched from guess_ut (MJD, UT) within
/// the event; s_j2000 is the star's unit direction.
LocalCircumstances LocalCircumstancesAt(JplEphemeris* ephemeris, ZEDCheb* cheb, const Vec3& s_j2000,
                                        double dt_seconds, double lon_rad, double lat_rad,
                                        double height_km, double radius_km, double sigma_km,
                                        double guess_ut);
