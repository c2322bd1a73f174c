// The units a star's place is held in during a calculation: 1e-7 degree (0.36
// mas), right ascension counted from 180 degrees, so that the 27-byte catalog's
// places are kept exactly and a place fits in two int32.
#pragma once

#include <cstdint>

/// The units of a right ascension (any angle, taken within 0 to 360 degrees).
int32_t RaUnitsOf(double ra_rad);
/// The units of a declination (held within -90 to 90 degrees).
int32_t DecUnitsOf(double dec_rad);
double RaOfUnits(int32_t ra_units);    // rad, 0 to 2 pi
double DecOfUnits(int32_t dec_units);  // rad
