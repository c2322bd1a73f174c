// Readers of the star catalogs observers use, each turning its published layout
// into CatalogStar records at the catalog's epoch (J2000.0), one file each:
//   stellarium  the star files of Stellarium's default catalog (stars_*.cat, with
//               cross-id.dat, hip_pm.dat, name.fab, wds_hip_part.dat beside them)
//   gaia-csv    Gaia DR3 gaia_source rows, CSV or ECSV, gzip or plain
//   tycho2      Tycho-2 catalog.dat and suppl_1.dat (fixed columns)
//   hip2        the Hipparcos new reduction hip2.dat (fixed columns)
//   ucac4       UCAC4 zone files z001 .. z900 (78-byte records)
//   tycho2dat   this program's own 27-byte Tycho2.dat
// Every reader streams: memory does not grow with the input.
#pragma once

#include <string>
#include <vector>

#include "base/Status.h"
#include "starcat/StarSink.h"

/// Names of the formats, in the order above (one table: starsources/StarSources.cpp).
const std::vector<std::string>& StarSourceFormats();
/// The names as the messages list them: "stellarium, gaia-csv, ...".
std::string StarSourceFormatList();

/// Every file a conversion of these inputs reads (a folder's files and side
/// files included), so that no output is written over one.
std::vector<std::string> StarSourceFiles(const std::string& format,
                                         const std::vector<std::string>& inputs);

/// Reads the inputs of a format, passing every star not fainter than max_v to
/// the sink. A damaged input's failure names the file and the line (or record)
/// and the column; an unknown format is a failure too.
Status ReadStarSource(const std::string& format, const std::vector<std::string>& inputs,
                      double max_v, const StarSink& sink, ConversionStats* stats);

/// Johnson V from Gaia G and BP - RP (Riello et al. 2021, A&A 649, A3, table C.2:
/// G - V = -0.02704 + 0.01424 x - 0.2156 x^2 + 0.01426 x^3, valid for
/// -0.5 < x < 5.0, sigma 0.03 mag); outside that range or without a colour V is
/// taken as G.
double VFromGaia(double g, double bp_rp);
/// Johnson V and B - V from Tycho-2 BT and VT (ESA 1997, vol. 1, sect. 1.3):
/// V = VT - 0.090 (BT - VT), B - V = 0.850 (BT - VT).
void VFromTycho(double bt, double vt, double* v, double* b_minus_v);
/// Johnson V from Hipparcos Hp and B - V, by Bessell's (2000, PASP 112, 961,
/// table 2) V - Hp against BT - VT, with BT - VT = (B - V) / 0.85.
double VFromHipparcos(double hp, double b_minus_v);
