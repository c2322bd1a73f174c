// A star as the calculation holds it: its catalogue place at J2000 with yearly
// motions in the J2000 equator, its identity and what is known of its errors;
// in 52 bytes (44 in catalogs of version 2) it is also what a search of an
// indexed catalog reads of a star.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "starcat/PlaceUnits.h"
#include "starcat/StarId.h"

struct CatalogStar;

/// A star of the run: its place in 1e-7 degree (so that the 27-byte catalog's
/// places are kept exactly), its motion, its identity and what is known of its
/// errors.
struct StarRecord {
  int32_t RaUnits = 0;       // (RA - 180 degrees) / 1e-7 degree
  int32_t DecUnits = 0;      // Dec / 1e-7 degree
  float PmRaCoordRadYr = 0;  // of the RA coordinate (mu_alpha: no cos Dec factor)
  float PmDecRadYr = 0;
  float ParallaxRad = 0;           // 0 for none
  int16_t Mv = 0;                  // visual magnitude x 100
  int8_t BvFiftieths = kNoColour;  // B - V in 0.02 mag (-2.54 to 2.54)
  uint8_t Flags = 0;               // CatalogStarFlag bits (doubles, companions)
  StarId Id;
  // What the catalog says of the place's error, in small units (kNoSigma:
  // unknown): the 1-sigma of RA* at the error epoch in 0.1 mas, its growth in
  // 0.01 mas/yr, the epoch in 0.01 yr from J2000; the same of Dec; the
  // correlations of the two position errors and of the two motion errors in
  // 0.01. Catalogs of version 2 give the larger error for both, uncorrelated.
  uint16_t SigmaTenthMas = kNoSigma;
  uint16_t SigmaPmHundredthMasYr = 0;
  int16_t SigmaEpochHundredthYear = 0;
  uint16_t SigmaDecTenthMas = kNoSigma;
  uint16_t SigmaPmDecHundredthMasYr = 0;
  int8_t RaDecCorrHundredths = 0;
  int8_t PmCorrHundredths = 0;
  uint16_t Unused = 0;

  static constexpr uint16_t kNoSigma = UINT16_MAX;
  /// Stores the position errors of RA* and Dec (mas), their growth (mas/yr),
  /// their epoch (Julian year) and correlations; a NaN error leaves the place's
  /// error unknown, NaN motion errors and correlations count as 0, large ones
  /// are held at the units' ends.
  void SetSigma(double sigma_ra_mas, double sigma_dec_mas, double sigma_pm_ra_mas_yr,
                double sigma_pm_dec_mas_yr, double epoch_year, double ra_dec_corr = 0.0,
                double pm_corr = 0.0);

  /// BvFiftieths of a star without a colour.
  static constexpr int8_t kNoColour = INT8_MIN;
  /// B - V (mag), or NaN.
  double BMinusV() const;
  /// The stored form of a B - V: kNoColour outside -2.54 to 2.54 or not finite.
  static int8_t BvFiftiethsOf(double b_minus_v);

  double RA() const { return RaOfUnits(RaUnits); }     // rad
  double Dec() const { return DecOfUnits(DecUnits); }  // rad
  /// The units of a place in radians (rounded to 1e-7 degree).
  static int32_t RaUnitsOf(double ra_rad) { return ::RaUnitsOf(ra_rad); }
  static int32_t DecUnitsOf(double dec_rad) { return ::DecUnitsOf(dec_rad); }
};
static_assert(sizeof(StarRecord) == 48, "a star takes 48 bytes");

/// The covariance of a star's place at year t on the sky (mas^2: c[0] RA*-RA*,
/// c[1] RA*-Dec, c[2] Dec-Dec, RA* toward the east): the errors at their epoch
/// and the motion's errors times the years since. False when unknown.
bool StarSkyCovarianceAt(const StarRecord& star, double t_year, double c[3]);
/// The 1-sigma (mas) of a star's place at year t, the major axis of its error
/// ellipse, or NaN when unknown.
double StarSigmaAtMas(const StarRecord& star, double t_year);

/// A catalog star as the calculation holds it.
StarRecord StarRecordOf(const CatalogStar& star);

/// Whether a comes before b among the records that share one catalogue number
/// (the components of a double, named A, B, ... in this order): the brighter
/// first, then by place.
inline bool ComponentBefore(const StarRecord& a, const StarRecord& b) {
  if (a.Mv != b.Mv) return a.Mv < b.Mv;
  if (a.RaUnits != b.RaUnits) return a.RaUnits < b.RaUnits;
  return a.DecUnits < b.DecUnits;
}

/// The star and its V (for the magnitude limit, compared as the catalog gives
/// it) in 52 little-endian bytes, and back (also from the 44 bytes of version 2).
constexpr int kStarRecordEntryBytes = 52;
void EncodeStarRecordEntry(const StarRecord& star, float v,
                           unsigned char out[kStarRecordEntryBytes]);
StarRecord DecodeStarRecordEntry(const unsigned char* in, int entry_bytes = kStarRecordEntryBytes);
/// What makes a decoded entry no star (an id kind this program does not know, a
/// motion or parallax that is not finite), or "" for a sound one.
std::string CheckStarRecord(const StarRecord& star);
