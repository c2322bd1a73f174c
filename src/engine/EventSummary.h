// What an event's stored path says without a site: when the shadow's axis
// passes nearest the Earth's centre, and where its central line runs on the
// ground, for the exports and the event list.
#pragma once

#include <vector>

#include "events/GroundPath.h"

struct JplEphemeris;
struct OccultationEvent;

/// When the stored event's shadow axis passes nearest the Earth's centre (MJD,
/// UT, within its span): the summary's closest_ut, without the ground track.
double ClosestApproachUt(const OccultationEvent& event);

/// The summary of a stored event. The Earth is turned with the nutation of the
/// ephemeris when one is given (without it the central line is off by the
/// nutation, under 0.6 km, and the Sun's altitude of its points is NaN).
EventSummary SummarizeEvent(JplEphemeris* ephemeris, const OccultationEvent& event,
                            double step_s = 10.0);

/// The least distance (km) from a place (degrees) to the central line, between
/// its samples too, as `--near` measures it: on the plane tangent at the
/// place's latitude (longitudes scaled by its cosine), the line straight
/// between samples unless two samples lie over 2,000 km apart there.
double NearestKm(const std::vector<GroundPoint>& line, double lon_deg, double lat_deg);
