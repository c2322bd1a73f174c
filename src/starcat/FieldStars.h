// The stars around a place, for a finder chart: read from a catalog that
// umbracast-stars wrote (an indexed one only where its cells cover the field)
// or from the 27-byte Tycho2.dat.
#pragma once

#include <string>
#include <vector>

#include "base/Status.h"
#include "starcat/StarId.h"

struct FieldStar {
  StarId Id;
  double RaDeg = 0, DecDeg = 0;  // at the epoch asked for
  double V = 0;
};

/// The stars of the catalog at `path` within radius_deg of ra_deg, dec_deg
/// (degrees, ICRS), moved to epoch_year, brightest first (ties in catalog
/// order). A failure names the file (and record) when it cannot be read or is
/// neither kind of catalog.
Status FieldStarsAround(const std::string& path, double ra_deg, double dec_deg, double radius_deg,
                        double epoch_year, std::vector<FieldStar>* out);
