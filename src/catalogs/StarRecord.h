// Stars of the run: catalogue positions at J2000 with yearly motions, in the
// J2000 equator, and the fixed-capacity store that holds them.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "astro/Constants.h"
#include "starcat/PlaceUnits.h"
#include "starcat/StarId.h"
#include "starindex/StarKdTree.h"

/// A star of the run: its place in 1e-7 degree (so that the 27-byte catalog's
/// places are kept exactly), its motion, its identity and what is known of its
/// errors.
struct StarRecord {
  int32_t RaUnits = 0;             // (RA - 180 degrees) / 1e-7 degree
  int32_t DecUnits = 0;            // Dec / 1e-7 degree
  float pmRA = 0;                  // rad/yr of the RA coordinate (no cos Dec factor)
  float pmDec = 0;                 // rad/yr
  float Parallax = 0;              // rad; 0 for none
  int16_t Mv = 0;                  // visual magnitude x 100
  int8_t BvFiftieths = kNoColour;  // B - V in 0.02 mag (-2.54 to 2.54)
  uint8_t Flags = 0;               // CatalogStarFlag bits (doubles, companions)
  StarId Id;
  // What the catalog says of the place's error, in small units (kNoSigma:
  // unknown): the 1-sigma of the larger of RA* and Dec at the error epoch in
  // 0.1 mas, its growth in 0.01 mas/yr, the epoch in 0.01 yr from J2000.
  uint16_t SigmaTenthMas = kNoSigma;
  uint16_t SigmaPmHundredthMasYr = 0;
  int16_t SigmaEpochHundredthYear = 0;

  static constexpr uint16_t kNoSigma = UINT16_MAX;
  /// Stores a position error (mas), its growth (mas/yr) and epoch (Julian
  /// year); NaN errors leave it unknown, large ones are held at the units' ends.
  void SetSigma(double sigma_mas, double sigma_pm_mas_yr, double epoch_year);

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
static_assert(sizeof(StarRecord) == 40, "a star takes 40 bytes");

/// The 1-sigma (mas) of a star's place at year t, or NaN when unknown.
double StarSigmaAtMas(const StarRecord& star, double t_year);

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
    s.pmRA = pm_ra;
    s.DecUnits = dec_units;
    s.pmDec = pm_dec;
    s.Parallax = parallax;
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
  void BuildTree() { tree_.Build(this); }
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
