// The readers of what observers report: the observations CSV of this program
// and the networks' long-standing fixed-column text lists of timings.
//
// The observations CSV (RFC 4180; a header line naming the columns, in any
// order; lines starting with # are comments):
//   asteroid            number ("319" or "(319)") or name ("Leona")
//   date                the event's UT date, YYYY-MM-DD
//   observer            free text
//   longitude, latitude degrees, east positive, WGS84 geodetic
//   height_m            metres above the WGS84 ellipsoid
//   result              positive, miss, clouded or failed
//   disappear_utc       HH:MM:SS[.sss] on the date (a reappearance earlier in
//   reappear_utc        the day than its disappearance is on the next day), or
//                       a full YYYY-MM-DDTHH:MM:SS[.sss]; empty but for a positive
//   disappear_sigma_s,  the 1-sigma of each time in seconds; empty but for a
//   reappear_sigma_s    positive
//   method              free text (video, visual, drift scan, ...), may be empty
//   watched_from_utc,   optional: for a miss, the span the station watched,
//   watched_to_utc      as the times above
#pragma once

#include <string>
#include <vector>

#include "base/Status.h"
#include "catalogs/Observation.h"

/// Reads an observations CSV. Nothing is guessed: a row with a missing,
/// unreadable or impossible value is refused, the status naming the file, the
/// line and the column.
Status ReadObservationsCsv(const std::string& path, std::vector<Observation>* out);

/// Reads a text list of timings in the networks' historical fixed-column
/// layout (coordinates coded O, M or D; the event codes of that layout).
/// Refused as the CSV is.
Status ReadTimingList(const std::string& path, std::vector<Observation>* out);
