// The readers of what observers report: the observations CSV of this program
// and the networks' long-standing fixed-column text lists of timings
// (docs/file-formats.md has both layouts).
//
// The observations CSV (RFC 4180, CR LF or LF line ends; a header line naming
// the columns, in any order; lines starting with # and empty lines are
// skipped; a column the header names that is not one of these is refused, so
// that a misspelt column cannot drop its values unseen):
//   asteroid            number ("319" or "(319)"), name ("Leona") or both
//                       ("(319) Leona")
//   date                the event's UT date, YYYY-MM-DD
//   observer            free text, not empty
//   longitude, latitude degrees, east positive (-180 to 360, kept as -180 to
//                       180), WGS84 geodetic (-90 to 90)
//   height_m            metres above the WGS84 ellipsoid, -500 to 9000
//   result              positive, miss, clouded or failed
//   disappear_utc       HH:MM:SS[.sss] on the date (a reappearance earlier in
//   reappear_utc        the day than its disappearance is on the next day), or
//                       a full YYYY-MM-DDTHH:MM:SS[.sss][Z]; empty but for a
//                       positive, whose disappearance comes first
//   disappear_sigma_s,  the 1-sigma of each time in seconds, positive; empty
//   reappear_sigma_s    but for a positive
//   method              free text (video, visual, drift scan, ...), may be empty
//   watched_from_utc,   optional columns: for a miss, the span the station
//   watched_to_utc      watched, as the times above (both or neither)
//
// The text list of timings (IOTA's asteroidal occultation observation lists):
// two heading lines (the asteroid, the star), station lines (code O, M or D
// for the form of the coordinates; a station number in the 200s is a miss),
// then timing lines (a date, a UT, the star's place, an event code, the
// station's number), each field in its columns.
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
/// layout (coordinates coded O, M or D; the event codes of that layout whose
/// meaning is published: 1, 2, 11 and 12). One observation per station line.
/// The list gives no accuracy of a time (a positive's sigmas are NaN) and its
/// heights are above sea level (height_above_sea_level). Refused as the CSV
/// is, the column named by its field and columns: "event (38-39)".
Status ReadTimingList(const std::string& path, std::vector<Observation>* out);
