// The Minor Planet Center's orbit file MPCORB.DAT (one orbit a line, fixed
// columns, packed designations and epochs; the format of
// https://minorplanetcenter.net/iau/info/MPOrbitFormat.html), turned into the
// columns of a Lowell astorb.dat line so that one reader takes both.
#pragma once

#include <string>

#include "base/Status.h"

/// A packed number ("00001", "A0001" = 100001, "~0000" = 620000) as a number;
/// -1 when the field is a provisional designation or not a packed number.
long UnpackedMpcNumber(const std::string& packed);

/// A packed epoch ("K243V" = 2024 March 31): false when it is not one.
bool UnpackedMpcEpoch(const std::string& packed, int* year, int* month, int* day);

/// The sky uncertainty (arcsec, 1 sigma) taken for the uncertainty parameter U
/// (0 .. 9): U is the class of the orbit's in-track runoff over ten years,
/// RUNOFF < 648000^(U/9) arcsec; a tenth of that bound is taken (0.1" for U 0,
/// 0.44" for 1, 65" for 5, 64800" for 9). Letters and a blank (orbits the MPC
/// did not grade) count as 9.
double SkyUncertaintyOfU(char u);

/// Whether the line is an MPCORB orbit line (a data line, not a header line).
bool LooksLikeMpcorbLine(const std::string& line);

/// The astorb.dat line (268 columns) of an MPCORB line: number, name, H, G,
/// the number of observations, the epoch, the elements, the sky uncertainty of
/// U in the current-uncertainty column (its rate 0). A failure names the MPCORB
/// column (Text(): "column Epoch (21-25): 'K24?V' is not a packed date").
Status AstorbLineOfMpcorb(const std::string& line, std::string* astorb);
