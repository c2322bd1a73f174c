// The binary star catalog Tycho2.dat: 27-byte little-endian records
//   int32 (RA - 180 deg) x 1e7, float32 pmRA arcsec/yr, int32 Dec x 1e7 deg,
//   float32 pmDec arcsec/yr, int16 parallax in 0.1 mas, int16 Mv x 100,
//   int16 Mp x 100, uint8 catalogue, int32 star number.
#pragma once

#include <cstdint>
#include <string>

#include "base/FileBase.h"

constexpr int kStarRecordBytes = 27;

/// The fields of one catalog record, as stored.
struct TychoRecord {
  int32_t ra;                   // (RA - 180 deg) in 1e-7 deg
  float pm_ra_coord_arcsec_yr;  // the RA coordinate's rate (no cos Dec factor)
  int32_t dec;                  // 1e-7 deg
  float pm_dec_arcsec_yr;
  int16_t parallax_tenth_mas;
  int16_t mv_hundredths;  // V in 0.01 mag
  int16_t mp_hundredths;  // the second magnitude (B) in 0.01 mag
  uint8_t catalogue;
  int32_t star_number;
};

/// What is wrong with a record (RA outside 0 to 360 degrees, Dec outside -90 to
/// 90, a proper motion beyond any star's, a parallax beyond +-1000 mas, V outside
/// -2 to 25), or "" for a sound one.
std::string CheckTychoRecord(const TychoRecord& record);

/// Decodes a 27-byte little-endian record.
TychoRecord DecodeTychoRecord(const unsigned char bytes[kStarRecordBytes]);

/// The record's B - V (its second magnitude is B), or NaN when the second
/// magnitude is 0 or gives no star's colour (outside -0.5 to 2.5).
double TychoBMinusV(const TychoRecord& record);

struct CatalogStar;
/// The record as a catalog star (its id legacy, its motion as mu_alpha* in mas/yr).
CatalogStar CatalogStarOf(const TychoRecord& record);

class TychoFile {
 public:
  explicit TychoFile(const char* path) : file_(path) {}
  virtual ~TychoFile() = default;
  int Open() { return file_.Open(); }
  int Close() { return file_.Close(); }
  const FileBase& File() const { return file_; }
  /// count = length / 27; returns the remainder.
  uint64_t MeasureRecords(int* count) const;
  /// Reads the next record; non-zero when fewer than 27 bytes are left.
  int ReadRecord();
  /// The record read last; 1 (and nothing) before the first read.
  int GetRecord(TychoRecord* record) const;

 private:
  BinaryInputFile file_;
  unsigned char buffer_[kStarRecordBytes] = {};
  bool has_record_ = false;
};
