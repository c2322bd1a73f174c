// The reduction of an event's reports: the chords on its plane, the fitted
// profile, and where the fitted centre stands against the prediction.
#pragma once

#include <string>
#include <vector>

#include "engine/Chords.h"
#include "engine/ProfileFit.h"
#include "events/FundamentalPlane.h"

/// The fit's input from the chords: each positive's two ends on their tracks,
/// each miss's track.
ProfileData ProfileDataOf(const ChordSet& chords);

/// The fitted centre against the predicted one: on the plane (the ShadowOffset
/// at the elements' reference time, the geocentric closest approach, with the
/// covariance of the Monte Carlo), across the path (km, positive to the north
/// of the path, to the east where it runs more north-south than east-west) and
/// along it (km, positive ahead of the prediction along the shadow's motion).
struct CentreOffset {
  ShadowOffset plane;
  double across_km = 0, along_km = 0;
  double across_sigma_km = 0, along_sigma_km = 0;
  double across_mas = 0, across_sigma_mas = 0;  // at the asteroid's distance
  double along_s = 0, along_sigma_s = 0;        // along / the shadow's plane speed
  double speed_km_s = 0;                        // the shadow's plane speed
  double ux = 0, uy = 0;                        // the unit direction of its motion
  double nx = 0, ny = 0;                        // the unit direction "across" above
};
CentreOffset CentreOffsetOf(const EventPlane& plane, const ProfileFit& fit);

/// The ShadowOffset alone, for the event's astrometry.
ShadowOffset ShadowOffsetOf(const EventPlane& plane, const ProfileFit& fit);
