// The fixed-capacity store of the run's stars (the star itself: starcat/CalcStarRecord.h).
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "starcat/CalcStarRecord.h"
#include "starindex/StarKdTree.h"

/// The star store: allocated once at its capacity, so that records never move.
class StarStore {
 public:
  explicit StarStore(int capacity) : capacity_(capacity > 0 ? capacity : 0) {
    stars_.reserve(static_cast<size_t>(capacity_));
  }
  /// The stored star, or null when the store is full.
  /// ra_units, dec_units: 1e-7 degree, RA from 180 degrees (the file's units).
  StarRecord* AddStar(int32_t ra_units, float pm_ra, int32_t dec_units, float pm_dec,
                      float parallax, uint8_t catalogue, int32_t star_number, int16_t mv,
                      int8_t bv_fiftieths = StarRecord::kNoColour) {
    if (Count() >= capacity_) return nullptr;
    StarRecord s;
    s.RaUnits = ra_units;
    s.PmRaCoordRadYr = pm_ra;
    s.DecUnits = dec_units;
    s.PmDecRadYr = pm_dec;
    s.ParallaxRad = parallax;
    s.Id = LegacyStarId(catalogue, star_number);
    s.Mv = mv;
    s.BvFiftieths = bv_fiftieths;
    stars_.push_back(s);
    return &stars_.back();
  }
  /// The stored star, or null when the store is full.
  StarRecord* AddStar(const StarRecord& star) {
    if (Count() >= capacity_) return nullptr;
    stars_.push_back(star);
    return &stars_.back();
  }
  StarRecord* Item(int i) {
    return i >= 0 && i < Count() ? &stars_[static_cast<size_t>(i)] : nullptr;
  }
  int Count() const { return static_cast<int>(stars_.size()); }
  int Capacity() const { return capacity_; }

  /// The k-d tree over the stars, built once after reading; it puts the
  /// records in the tree's order (record i is node i + 1), so that a search
  /// reads them close together.
  void BuildTree();
  /// Puts record order[k] at k, for every k (order is used up).
  void Reorder(std::vector<uint32_t>* order) {
    std::vector<uint32_t>& o = *order;
    constexpr uint32_t kDone = 1u << 31;
    for (size_t start = 0; start < o.size(); ++start) {
      if (o[start] & kDone) continue;
      // Follow the cycle through start: k takes the record that o[k] names.
      StarRecord first = stars_[start];
      size_t k = start;
      for (;;) {
        const size_t from = o[k];
        o[k] |= kDone;
        if (from == start) {
          stars_[k] = first;
          break;
        }
        stars_[k] = stars_[from];
        k = from;
      }
    }
  }
  const StarKdTree& Tree() const { return tree_; }
  /// A sky searched where its file is mapped, in place of stars read into
  /// the store (which then stays empty).
  void SetMappedSky(std::unique_ptr<StarSky> sky) { mapped_ = std::move(sky); }
  const StarSky* MappedSky() const { return mapped_.get(); }
  /// What the calculation searches: the mapped sky, or the tree.
  const StarSky& Sky() const { return mapped_ ? *mapped_ : static_cast<const StarSky&>(tree_); }

 private:
  int capacity_;
  std::vector<StarRecord> stars_;
  StarKdTree tree_;
  std::unique_ptr<StarSky> mapped_;
};

/// Fills the list with the stars within 2 degrees in RA and Dec of the direction,
/// by a scan of the whole store (or a search of its mapped sky). A failure when
/// they do not fit the list or the sky cannot be read.
Status SelectStarsInBox(StarStore* stars, const Vec3& direction, CandidateList* list);
