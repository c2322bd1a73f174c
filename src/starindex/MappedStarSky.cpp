#include "starindex/MappedStarSky.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "starcat/CalcStarRecord.h"
#include "starcat/PlaceUnits.h"
#include "starcat/StarCatalogIndex.h"

namespace {
// A cell is chosen from a star's place in the file, a match from its place
// rounded to the calculation's 1e-7 degree (8.7e-10 rad): the cells searched reach
// this much beyond the box so that no rounded place inside it is missed.
constexpr double kRoundingReachRad = 1e-8;
}  // namespace

MappedStarSky::MappedStarSky(std::unique_ptr<MappedStarCatalog> catalog, double max_v)
    : catalog_(std::move(catalog)), max_v_(max_v) {}

MappedStarSky::~MappedStarSky() = default;

template <typename Visit>
bool MappedStarSky::ForEachStarIn(const Box& box, Visit&& visit) const {
  if (!(box.ra1 < box.ra2 && box.dec1 < box.dec2)) return true;
  const SkyGrid& grid = catalog_->Grid();
  const uint32_t band1 = grid.BandOf(box.dec1 - kRoundingReachRad);
  const uint32_t band2 = grid.BandOf(box.dec2 + kRoundingReachRad);
  for (uint32_t band = band1; band <= band2; ++band) {
    uint32_t first_cell = 0, last_cell = 0;
    grid.CellsOfBand(band, box.ra1 - kRoundingReachRad, box.ra2 + kRoundingReachRad, &first_cell,
                     &last_cell);
    for (uint32_t cell = first_cell; cell <= last_cell; ++cell) {
      uint64_t first = 0, end = 0;
      if (!catalog_->CellRecords(cell, &first, &end)) return false;
      end = catalog_->BrightEnd(first, end, max_v_);
      for (uint64_t i = first; i < end; ++i) {
        // The place in the store's units, as the tree over read stars compares it.
        const double ra = RaOfUnits(catalog_->RaUnits(i)), dec = DecOfUnits(catalog_->DecUnits(i));
        if (box.ra1 < ra && ra < box.ra2 && box.dec1 < dec && dec < box.dec2 && !visit(i))
          return true;
      }
    }
  }
  return true;
}

int MappedStarSky::SearchBoxes(const Box* boxes, int box_count, CandidateList* list) const {
  list->count = 0;
  std::vector<uint64_t> found;
  for (int k = 0; k < box_count; ++k) {
    // A box's own stars are distinct: more of them than the list holds is enough.
    size_t in_box = 0;
    const bool sound = ForEachStarIn(boxes[k], [&](uint64_t i) {
      found.push_back(i);
      return ++in_box <= kCandidateCapacity;
    });
    if (!sound) return 2;
    if (in_box > kCandidateCapacity) return 1;
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  if (found.size() > kCandidateCapacity) return 1;
  list->decoded.resize(found.size());
  for (size_t k = 0; k < found.size(); ++k) {
    list->decoded[k] = DecodeStarRecordEntry(catalog_->Entry(found[k]), catalog_->EntryBytes());
    // An entry that is no star (a damaged file) is not searched with.
    if (!CheckStarRecord(list->decoded[k]).empty()) return 2;
    list->stars[k] = &list->decoded[k];
  }
  list->count = static_cast<uint32_t>(found.size());
  return 0;
}

bool MappedStarSky::AnyStarIn(const Box& box) const {
  bool any = false;
  const bool sound = ForEachStarIn(box, [&](uint64_t) {
    any = true;
    return false;
  });
  return any || !sound;
}

std::string MappedStarSky::FilePath() const { return catalog_->Path(); }
