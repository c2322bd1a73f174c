// The spatial index of a star catalog (version 2): the stars are stored cell by
// cell of a sky grid, brightest first within each cell, and the index after the
// records says where each cell's stars begin, so that a search reads only the
// cells of its box and, within them, only the stars bright enough:
//   index, at 128 + (88 + 52) x count (84 + 44 in version 2): "UMBRACAST-INDEX\n", uint32 band
//   count, uint32
//     cell count, uint32 CRC-32 of the two tables and "CRC1" (or 8 bytes 0 in
//     catalogs written before the checksum); uint32 first cell of each band and the cell count
//     (bands + 1); uint64 first record of each cell and the star count (cells + 1)
// The grid: declination bands of equal height from the south pole, each cut
// into equal cells of right ascension from 0 about as wide as they are high.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Status.h"
#include "starcat/StarCatalogFile.h"

/// About this many stars to a cell, on average over the sky.
constexpr double kStarsPerCell = 48.0;

class SkyGrid {
 public:
  /// The grid for a catalog of `stars` stars (18 to 5400 bands: 10 degrees to 2').
  static SkyGrid ForStars(uint64_t stars);
  /// The grid of an index; false when the band table is not one (not rising,
  /// a band without cells, a last entry other than the cell count).
  static bool FromTable(uint32_t bands, const uint32_t* first_cells, uint32_t cells, SkyGrid* grid);

  uint32_t Bands() const { return bands_; }
  uint32_t Cells() const { return first_cell_.back(); }
  const std::vector<uint32_t>& FirstCells() const { return first_cell_; }
  uint32_t BandOf(double dec_rad) const;
  uint32_t CellOf(double ra_rad, double dec_rad) const;
  /// The cells of band b that hold right ascensions ra1_rad to ra2_rad (taken
  /// within 0 to 2 pi): [*first, *last].
  void CellsOfBand(uint32_t band, double ra1_rad, double ra2_rad, uint32_t* first,
                   uint32_t* last) const;

 private:
  uint32_t bands_ = 0;
  std::vector<uint32_t> first_cell_;  // per band, then the cell count
};

/// The bytes of a version-2 catalog after its records for a grid and the first
/// record of each cell (cells + 1 entries, the last the star count).
std::string EncodeStarIndex(const SkyGrid& grid, const std::vector<uint64_t>& cell_starts);

/// Marks the index header's CRC-32 of its tables.
constexpr char kStarIndexCrcMark[4] = {'C', 'R', 'C', '1'};
/// The CRC-32 of an index's band and cell tables (`bytes` the whole index's size).
uint32_t IndexTablesCrc(const unsigned char* index, uint64_t bytes);

class MappedFile;

/// An indexed catalog (version 2 or 3) mapped read-only: opening reads the
/// header and the band table only, whatever the star count.
class MappedStarCatalog {
 public:
  MappedStarCatalog();
  ~MappedStarCatalog();
  MappedStarCatalog(const MappedStarCatalog&) = delete;
  MappedStarCatalog& operator=(const MappedStarCatalog&) = delete;

  /// False with Error() naming the file when it cannot be mapped, is not a
  /// catalog, is of version 1 (no index), or its header, index or size disagree.
  bool Open(const std::string& path);
  const StarCatalogHeader& Header() const { return header_; }
  const SkyGrid& Grid() const { return grid_; }
  uint64_t Count() const { return header_.Count; }
  const unsigned char* Record(uint64_t i) const;
  /// What a search reads of star i: the entry (starcat/CalcStarRecord.h), its
  /// place in the units of PlaceUnits.h and V.
  const unsigned char* Entry(uint64_t i) const { return search_ + i * entry_bytes_; }
  /// The bytes of a record and of an entry of this catalog's version.
  int RecordBytes() const { return static_cast<int>(record_bytes_); }
  int EntryBytes() const { return static_cast<int>(entry_bytes_); }
  int32_t RaUnits(uint64_t i) const;
  int32_t DecUnits(uint64_t i) const;
  float V(uint64_t i) const;
  /// The records of a cell, [*first, *end); false when the index says something
  /// impossible of it (the file is damaged).
  bool CellRecords(uint32_t cell, uint64_t* first, uint64_t* end) const;
  /// Within [first, end) of one cell, the end of the stars not fainter than max_v.
  uint64_t BrightEnd(uint64_t first, uint64_t end, double max_v) const;
  const std::string& Path() const { return path_; }
  /// Ok until opening failed.
  const Status& Error() const { return error_; }

 private:
  bool Fail(Status failure);
  bool Fail(const std::string& what) { return Fail(Status::Failure(StatusCode::kBadRecord, what)); }
  std::string path_;
  Status error_;
  StarCatalogHeader header_;
  SkyGrid grid_;
  std::unique_ptr<MappedFile> file_;
  const unsigned char* search_ = nullptr;  // count entries of entry_bytes_
  uint64_t record_bytes_ = kCatalogStarBytes, entry_bytes_ = kSearchEntryBytes;
  const unsigned char* cell_starts_ = nullptr;  // cells + 1 little-endian uint64
};
