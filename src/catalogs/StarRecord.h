// Stars of the run: catalogue positions at J2000 with yearly motions, in the
// J2000 equator, and the fixed-capacity store that holds them.
#pragma once

#include <cstdint>
#include <vector>

#include "starindex/StarKdTree.h"

struct StarRecord {
  double RA = 0;       // rad
  double Dec = 0;      // rad
  float pmRA = 0;      // rad/yr of the RA coordinate (no cos Dec factor)
  float pmDec = 0;     // rad/yr
  float Parallax = 0;  // rad; 0 for none
  int32_t StarNumber = 0;
  int16_t Mv = 0;  // visual magnitude x 100
  uint8_t Catalogue = 0;
};

/// The star store: allocated once at its capacity, so that records never move.
class StarStore {
 public:
  explicit StarStore(int capacity) : capacity_(capacity > 0 ? capacity : 0) {
    stars_.reserve(static_cast<size_t>(capacity_));
  }
  /// The stored star, or null when the store is full.
  StarRecord* AddStar(double ra, float pm_ra, double dec, float pm_dec, float parallax,
                      uint8_t catalogue, int32_t star_number, int16_t mv) {
    if (Count() >= capacity_) return nullptr;
    StarRecord s;
    s.RA = ra;
    s.pmRA = pm_ra;
    s.Dec = dec;
    s.pmDec = pm_dec;
    s.Parallax = parallax;
    s.Catalogue = catalogue;
    s.StarNumber = star_number;
    s.Mv = mv;
    stars_.push_back(s);
    return &stars_.back();
  }
  StarRecord* Item(int i) {
    return i >= 0 && i < Count() ? &stars_[static_cast<size_t>(i)] : nullptr;
  }
  int Count() const { return static_cast<int>(stars_.size()); }
  int Capacity() const { return capacity_; }

  /// The k-d tree over the stars, built once after reading.
  void BuildTree() { tree_.Build(this); }
  const StarKdTree& Tree() const { return tree_; }

 private:
  int capacity_;
  std::vector<StarRecord> stars_;
  StarKdTree tree_;
};

/// Name of a catalogue id, by its low byte: 0 UNKNOWN, 2 HIP, 130 UCAC2, else TYC.
const char* CatalogueName(int id);
