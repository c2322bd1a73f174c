// Stellarium's default star catalog (Debian's stellarium-data): binary zone
// files stars_L_TvM_N.cat whose stars sit in the triangles of a subdivided
// icosahedron, each place an integer offset in the tangent plane of its
// triangle's centre, each motion likewise in 0.1 mas/yr; levels 0-2 hold 28-byte
// records with HIP numbers, parallax and B - V, level 3 10-byte Tycho-2 stars.
#pragma once

#include <string>
#include <vector>

#include "base/Status.h"
#include "starcat/StarSink.h"

/// Reads the zone files given (or every stars_*.cat of a folder given), with
/// the side files beside them: hip_plx_err.dat (parallax errors, used as the
/// Hipparcos position and motion errors), wds_hip_part.dat (doubles),
/// stars_hip_cids_0v0_0.cat (component letters). The HIP stars take their
/// motions from hip_pm.dat when it is there, after checking the decoded ones
/// against it (a note gives the differences).
Status ReadStellarium(const std::vector<std::string>& inputs, double max_v, const StarSink& sink,
                      ConversionStats* stats);

/// The names table (StarNames' format) of the HIP stars: HD, SAO and HR from
/// cross-id.dat, the Bayer or Flamsteed designation from name.fab and the
/// common name from the western sky culture's star_names.fab when found.
Status StellariumNamesTable(const std::string& folder, std::string* table);

/// The folder of the zone files named by the inputs.
std::string StellariumFolder(const std::vector<std::string>& inputs);

/// Every file a conversion of these inputs reads: the zone files and the side
/// files beside them (present or not).
std::vector<std::string> StellariumInputFiles(const std::vector<std::string>& inputs);
