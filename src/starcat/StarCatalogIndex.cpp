#include "starcat/StarCatalogIndex.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "base/LittleEndian.h"
#include "base/MappedFile.h"

namespace {
constexpr uint32_t kFewestBands = 18;
constexpr uint32_t kMostBands = 5400;
constexpr uint32_t kMostCells = 1u << 30;
}  // namespace

SkyGrid SkyGrid::ForStars(uint64_t stars) {
  // About 4 bands^2 / pi cells of about kStarsPerCell stars each.
  const double bands =
      std::round(std::sqrt(M_PI * static_cast<double>(stars) / (4.0 * kStarsPerCell)));
  SkyGrid grid;
  grid.bands_ = static_cast<uint32_t>(
      std::clamp(bands, static_cast<double>(kFewestBands), static_cast<double>(kMostBands)));
  const double height = M_PI / grid.bands_;
  grid.first_cell_.push_back(0);
  for (uint32_t b = 0; b < grid.bands_; ++b) {
    const double centre = -M_PI / 2 + (b + 0.5) * height;
    const double cells = std::max(1.0, std::round(2.0 * M_PI * std::cos(centre) / height));
    grid.first_cell_.push_back(grid.first_cell_.back() + static_cast<uint32_t>(cells));
  }
  return grid;
}

bool SkyGrid::FromTable(uint32_t bands, const uint32_t* first_cells, uint32_t cells,
                        SkyGrid* grid) {
  if (bands < 1 || bands > kMostBands || cells > kMostCells || first_cells[0] != 0 ||
      first_cells[bands] != cells)
    return false;
  for (uint32_t b = 0; b < bands; ++b)
    if (first_cells[b + 1] <= first_cells[b]) return false;
  grid->bands_ = bands;
  grid->first_cell_.assign(first_cells, first_cells + bands + 1);
  return true;
}

uint32_t SkyGrid::BandOf(double dec_rad) const {
  const double b = std::floor((dec_rad + M_PI / 2) / (M_PI / bands_));
  if (!(b > 0.0)) return 0;
  return b >= bands_ ? bands_ - 1 : static_cast<uint32_t>(b);
}

void SkyGrid::CellsOfBand(uint32_t band, double ra1_rad, double ra2_rad, uint32_t* first,
                          uint32_t* last) const {
  const uint32_t n = first_cell_[band + 1] - first_cell_[band];
  const double width = 2.0 * M_PI / n;
  auto column = [&](double ra) -> uint32_t {
    const double k = std::floor(ra / width);
    if (!(k > 0.0)) return 0;
    return k >= n ? n - 1 : static_cast<uint32_t>(k);
  };
  *first = first_cell_[band] + column(ra1_rad);
  *last = first_cell_[band] + column(ra2_rad);
}

uint32_t SkyGrid::CellOf(double ra_rad, double dec_rad) const {
  uint32_t first = 0, last = 0;
  CellsOfBand(BandOf(dec_rad), ra_rad, ra_rad, &first, &last);
  return first;
}

std::string EncodeStarIndex(const SkyGrid& grid, const std::vector<uint64_t>& cell_starts) {
  std::string out(kStarIndexHeaderBytes + 4 * (grid.Bands() + 1) + 8 * cell_starts.size(), '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  std::copy_n(kStarIndexMagic, 16, p);
  PutLittleEndian<uint32_t>(p + 16, grid.Bands());
  PutLittleEndian<uint32_t>(p + 20, grid.Cells());
  p += kStarIndexHeaderBytes;
  for (uint32_t first : grid.FirstCells()) {
    PutLittleEndian<uint32_t>(p, first);
    p += 4;
  }
  for (uint64_t start : cell_starts) {
    PutLittleEndian<uint64_t>(p, start);
    p += 8;
  }
  // The tables' checksum in the header's spare bytes, with its mark (catalogs
  // written before it hold zeros there).
  auto* head = reinterpret_cast<unsigned char*>(out.data());
  PutLittleEndian<uint32_t>(head + 24, IndexTablesCrc(head, out.size()));
  std::copy_n(kStarIndexCrcMark, 4, head + 28);
  return out;
}

uint32_t IndexTablesCrc(const unsigned char* index, uint64_t bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const unsigned char* p = index + kStarIndexHeaderBytes;
  uint64_t left = bytes - kStarIndexHeaderBytes;
  while (left > 0) {
    const auto n = static_cast<uInt>(std::min<uint64_t>(left, 1u << 30));
    crc = crc32(crc, p, n);
    p += n;
    left -= n;
  }
  return static_cast<uint32_t>(crc);
}

MappedStarCatalog::MappedStarCatalog() = default;
MappedStarCatalog::~MappedStarCatalog() = default;

bool MappedStarCatalog::Fail(Status failure) {
  error_ = std::move(failure);
  error_.file = path_;
  return false;
}

bool MappedStarCatalog::Open(const std::string& path) {
  path_ = path;
  file_ = std::make_unique<MappedFile>();
  if (!file_->Open(path)) return Fail(Status::Failure(StatusCode::kCannotOpen, file_->Error()));
  const unsigned char* data = file_->Data();
  const uint64_t size = file_->Size();
  if (size < kStarCatalogHeaderBytes)
    return Fail("header: the file is shorter than a catalog's header");
  if (Status decoded = DecodeStarCatalogHeader(data, &header_); !decoded.ok())
    return Fail(std::move(decoded));
  if (header_.Version < 2) return Fail("header: version 1 holds no index");
  record_bytes_ = static_cast<uint64_t>(header_.RecordBytes);
  entry_bytes_ = static_cast<uint64_t>(header_.EntryBytes());
  if (header_.Count > (size - kStarCatalogHeaderBytes) / (record_bytes_ + entry_bytes_) ||
      size - StarIndexOffset(header_) < kStarIndexHeaderBytes)
    return Fail(CatalogSizeMismatch(header_.Count, size));
  const unsigned char* index = data + StarIndexOffset(header_);
  if (Status checked = CheckStarIndexSize(index, size, header_); !checked.ok())
    return Fail(std::move(checked));
  const uint32_t bands = GetLittleEndian<uint32_t>(index + 16);
  const uint32_t cells = GetLittleEndian<uint32_t>(index + 20);
  std::vector<uint32_t> first_cells(bands + 1);
  for (uint32_t b = 0; b <= bands; ++b)
    first_cells[b] =
        GetLittleEndian<uint32_t>(index + kStarIndexHeaderBytes + 4 * static_cast<size_t>(b));
  if (!SkyGrid::FromTable(bands, first_cells.data(), cells, &grid_))
    return Fail("index: the table of bands is damaged");
  search_ = data + StarSearchOffset(header_);
  cell_starts_ = index + kStarIndexHeaderBytes + 4 * (static_cast<uint64_t>(bands) + 1);
  // A changed table could hide stars and still look whole: its checksum, then
  // every cell's range (8 bytes a cell: 16 MB at 10^8 stars).
  if (std::equal(kStarIndexCrcMark, kStarIndexCrcMark + 4, index + 28) &&
      GetLittleEndian<uint32_t>(index + 24) !=
          IndexTablesCrc(index, size - StarIndexOffset(header_)))
    return Fail("index: the checksum of its tables does not match (the file is damaged)");
  uint64_t previous = 0;
  for (uint32_t c = 0; c <= cells; ++c) {
    const uint64_t start = GetLittleEndian<uint64_t>(cell_starts_ + 8 * static_cast<uint64_t>(c));
    if (start < previous || start > header_.Count || (c == 0 && start != 0) ||
        (c == cells && start != header_.Count))
      return Fail("index: cell " + std::to_string(c) + " starts at record " +
                  std::to_string(start) + ", out of order (the file is damaged)");
    previous = start;
  }
  return true;
}

const unsigned char* MappedStarCatalog::Record(uint64_t i) const {
  return file_->Data() + kStarCatalogHeaderBytes + i * record_bytes_;
}

int32_t MappedStarCatalog::RaUnits(uint64_t i) const {
  return GetLittleEndian<int32_t>(search_ + i * entry_bytes_);
}
int32_t MappedStarCatalog::DecUnits(uint64_t i) const {
  return GetLittleEndian<int32_t>(search_ + i * entry_bytes_ + 4);
}
float MappedStarCatalog::V(uint64_t i) const {
  return GetLittleEndian<float>(search_ + i * entry_bytes_ + 40);
}

bool MappedStarCatalog::CellRecords(uint32_t cell, uint64_t* first, uint64_t* end) const {
  *first = GetLittleEndian<uint64_t>(cell_starts_ + 8 * static_cast<uint64_t>(cell));
  *end = GetLittleEndian<uint64_t>(cell_starts_ + 8 * (static_cast<uint64_t>(cell) + 1));
  if (*first <= *end && *end <= header_.Count) return true;
  *first = *end = 0;
  return false;
}

uint64_t MappedStarCatalog::BrightEnd(uint64_t first, uint64_t end, double max_v) const {
  // The cell's stars rise in V: the first fainter than max_v ends them.
  while (first < end) {
    const uint64_t mid = first + (end - first) / 2;
    if (static_cast<double>(V(mid)) <= max_v)
      first = mid + 1;
    else
      end = mid;
  }
  return first;
}
