// The astrometry of an observed occultation: where the asteroid stood on the
// sky at an instant of the event, from the star's place and the measured
// shadow's offset from the predicted one (events/FundamentalPlane.h).
#pragma once

#include "astro/Vec3.h"
#include "base/Status.h"
#include "events/FundamentalPlane.h"

struct JplEphemeris;
struct OccultationEvent;

/// The asteroid's geocentric astrometric place (ICRS, the J2000 equator the
/// event's path and star are in) at an instant of its event, and how it stands
/// against the prediction.
struct OccultationPlace {
  double t_ut = 0, t_et = 0;                           // MJD
  double ra_rad = 0, dec_rad = 0;                      // the observed place
  double predicted_ra_rad = 0, predicted_dec_rad = 0;  // the event's path at t_ut
  double star_ra_rad = 0, star_dec_rad = 0;  // the star's place the event holds (with its motion)
  double distance_au = 0;                    // the asteroid's distance along the star's direction
  Vec3 predicted_au;                         // the event's path at t_ut (geocentric, J2000, AU)
  // Observed minus predicted (mas): east is dRA cos Dec.
  double offset_east_mas = 0, offset_north_mas = 0;
  // The light deflection by the Sun bends the star's light more than the
  // nearer asteroid's; both are seen together, so the asteroid's astrometric
  // place lies this much (mas, east and north) beyond the star's.
  double deflection_east_mas = 0, deflection_north_mas = 0;
  // The place's 1-sigma (mas; RA as RA cos Dec) and the correlation of the
  // two: the offset's covariance and the star's position sigma together.
  double sigma_ra_mas = 0, sigma_dec_mas = 0, correlation = 0;
  bool star_sigma_known = false;  // the event holds the star's sigma (else 0 is taken)
};

/// The place from the event and the offset. The offset is on the event's
/// fundamental plane (east and north of the star's apparent place of date, as
/// ElementsOfEvent measures it), so it is turned into the J2000 equator by the
/// precession and nutation of t_et first. The shadow moves on the plane as the
/// asteroid does seen from the Earth: the measured centre east of the
/// predicted one puts the asteroid east of its predicted place by offset /
/// distance. Fails when t_ut lies outside the event's span or its path cannot
/// be read. With no ephemeris the deflection and the nutation are left out.
Status AstrometryOfEvent(JplEphemeris* ephemeris, const OccultationEvent& e,
                         const ShadowOffset& offset, OccultationPlace* out);

/// The unit direction p of a body seen by an observer bent by the Sun's
/// gravity: q the unit direction from the Sun to the body, e the unit
/// direction from the Sun to the observer, em the observer's distance from
/// the Sun (AU). For a star q is p.
Vec3 SunDeflected(const Vec3& p, const Vec3& q, const Vec3& e, double em);
