// What an event's stored path says without a site: when the shadow's axis
// passes nearest the Earth's centre, and where its central line runs on the
// ground, for the exports and the event list.
#pragma once

#include <cmath>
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
/// `closest_ut`, when known (ClosestApproachUt's, for the event), is not
/// computed again.
enum class SummaryLine {
  kWhole,       // every `step_s`
  kEnds,        // its first and last points only (a row of a table)
  kEndsAnd10s,  // and the points at least 10 s after the one before (the SQLite table's)
};
EventSummary SummarizeEvent(JplEphemeris* ephemeris, const OccultationEvent& event,
                            double step_s = 10.0, double closest_ut = std::nan(""),
                            SummaryLine which = SummaryLine::kWhole);

/// The least distance (km) from a place (degrees) to the central line, between
/// its samples too, as `--near` measures it: on the plane tangent at the
/// place's latitude (longitudes scaled by its cosine), the line straight
/// between samples unless two samples lie over 2,000 km apart there.
double NearestKm(const std::vector<GroundPoint>& line, double lon_deg, double lat_deg);
