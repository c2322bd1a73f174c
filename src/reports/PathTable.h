// The path table of an event: where the central line, the shadow's edges and
// the 1- and 3-sigma limits cross each meridian of a fixed step (each parallel,
// where the path runs more north-south than east-west), with the time and the
// star's and the Sun's altitude there; from the ground path the maps draw.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/Status.h"
#include "events/GroundPath.h"

struct PathTableRow {
  double step_deg = 0;  // the meridian's longitude (or the parallel's latitude)
  int line = 0;         // PathLine
  double lon_deg = 0, lat_deg = 0;
  double t_ut = 0;  // MJD (UT)
  double star_alt_deg = 0, sun_alt_deg = 0;
};

struct PathTable {
  bool by_latitude = false;  // rows at parallels: the path runs north-south
  double step_deg = 1;
  std::vector<PathTableRow> rows;          // step by step along the track, north to south
  std::string line_names[kPathLineCount];  // PathLineName's
};

/// The most rows a path table may have (about 16 MB of text): a step so fine
/// that the path's lines would cross more steps is refused, never run (a step of
/// 1e-20 degree once never ended, one of 1e-6 ran out of memory).
constexpr size_t kMaxPathTableRows = 200000;

/// The table every step_deg of longitude, or of latitude where the central line
/// spans more of it (its east-west extent measured at its mean latitude).
/// step_km > 0 gives the step as a distance instead: degrees of latitude of
/// that length, or of longitude at the path's mean latitude. A kOutOfRange
/// failure, *table left empty, when the rows would be more than
/// kMaxPathTableRows: its cause gives their number and the finest step the
/// path allows ("... a step of at least 0.0123 deg (1.37 km)").
Status PathTableOf(const GroundPath& path, double step_deg, double step_km, PathTable* table);

/// The line's name in the table: "central line", "north limit" (the shadow's
/// edge), "north 1-sigma", "north 3-sigma" (south, or east and west where the
/// rows are parallels), by where the line lies of the central one.
inline const std::string& PathLineName(const PathTable& table, int line) {
  return table.line_names[line];
}

/// The table as text (a heading, then a line a row) and as CSV (RFC 4180, CR
/// LF, a header line: step_deg, line, lon, lat, utc, star_alt_deg, sun_alt_deg).
std::string PathTableText(const PathTable& table, const std::string& heading);
std::string PathTableCsv(const PathTable& table);
