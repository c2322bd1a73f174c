// What an event's stored path says without a site: when the shadow's axis
// passes nearest the Earth's centre, and where its central line runs on the
// ground, for the exports and the event list.
#pragma once

#include <vector>

struct JplEphemeris;
struct OccultationEvent;

struct GroundPoint {
  double t_ut = 0;     // MJD (UT)
  double lon_deg = 0;  // east longitude, -180 to 180
  double lat_deg = 0;  // geodetic latitude
};

struct EventSummary {
  double closest_ut = 0;             // MJD (UT): the axis nearest the geocentre
  double closest_km = 0;             // that distance, on the fundamental plane
  std::vector<GroundPoint> line;     // the central line every `step_s`, where it meets the Earth
  std::vector<GroundPoint> minutes;  // and at the whole minutes (UT)
};

/// The summary of a stored event. The Earth is turned with the nutation of the
/// ephemeris when one is given (without it the central line is off by the
/// nutation, under 0.6 km).
EventSummary SummarizeEvent(JplEphemeris* ephemeris, const OccultationEvent& event,
                            double step_s = 10.0);
