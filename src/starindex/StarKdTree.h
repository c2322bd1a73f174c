// Two-dimensional k-d tree over the star positions (right ascension, declination),
// left-balanced and implicit (the children of node b at 2b and 2b + 1), and the
// candidate-star selections of the calculation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "astro/Vec3.h"
#include "starindex/PathExtent.h"
#include "starindex/StarSky.h"

struct StarRecord;

/// A node of the tree as the search sees it (the tree itself keeps only the
/// star's index and the axis: 4 bytes a star).
struct KdNode {
  float x = 0;        // RA, rad
  float y = 0;        // Dec, rad
  uint32_t star = 0;  // index in the star store
  int16_t axis = -1;  // 0 RA, 1 Dec, -1 leaf
};

class StarKdTree : public StarSky {
 public:
  /// Most stars a tree holds (the index shares its 32 bits with the axis).
  static constexpr uint32_t kMaxStars = (1u << 30) - 1;

  /// Builds the tree over `count` records (at most kMaxStars) and gives the
  /// order to put them in: record order[k] to place k, node k + 1 (StarStore
  /// does it). Once so ordered the records must stay in place: the tree reads
  /// them where they are.
  std::vector<uint32_t> Build(StarRecord* records, uint32_t count);
  int Count() const { return static_cast<int>(nodes_.size()) - 1; }
  KdNode Node(int b) const;

  /// Stars with ra1 < RA < ra2 and dec1 < Dec < dec2 (radians), in search order,
  /// into out (room for *length); *length becomes the count. 1 when more matched
  /// than there was room, else 0.
  int SearchBox(StarRecord** out, uint32_t* length, double ra1, double dec1, double ra2,
                double dec2) const;

  /// The stars of several disjoint boxes in the order one search of a box holding
  /// them all would give (the tree's pre-order), into out (room for *length).
  /// 1, with nothing printed, when more matched than there was room; else 0.
  int SearchBoxes(const Box* boxes, int box_count, StarRecord** out, uint32_t* length) const;
  int SearchBoxes(const Box* boxes, int box_count, CandidateList* list) const override;
  bool AnyStarIn(const Box& box) const override;

 private:
  void BuildNode(std::vector<uint32_t>& stars, int node, int first, int last);
  /// Visits the nodes within r2 of (cx, cy) from node b, whose rank in the
  /// order of a whole search (the tree's pre-order) is `rank`.
  template <typename Visit>
  void RadiusSearch(int b, uint32_t rank, float cx, float cy, float r2, Visit& visit) const;
  /// Nodes in the subtree of node b.
  uint32_t SubtreeSize(int b) const;
  /// The coordinate of star i along axis k (0 RA, 1 Dec) as the tree orders them.
  float Coordinate(uint32_t star, int k) const;

  StarRecord* records_ = nullptr;
  // Per node (heap order, from 1; node b is record b - 1): the axis plus one
  // (0 leaf, 1 RA, 2 Dec).
  std::vector<uint8_t> nodes_ = std::vector<uint8_t>(1);
  std::vector<uint32_t> building_;  // while building: the star of each node
};

/// The extent of the points (starindex/PathExtent.h), from every one, or from
/// those that may hold an extreme (the same values).
PathExtent PathExtentPointByPoint(const Vec3* directions, int count);
PathExtent PathExtentOf(const Vec3* directions, int count);

/// Fills the list with the stars in the RA/Dec box of the directions, widened by
/// one arcminute. A path across right ascension 0 is searched as two boxes, one
/// on either side, in the order one box would give. A failure when the stars do
/// not fit the list (none may be lost silently) or the sky cannot be searched.
Status SelectStarsAlongPath(const StarSky& sky, const Vec3* directions, int count,
                            CandidateList* list);
/// The same for a path's extent.
Status SelectStarsAlongPath(const StarSky& sky, const PathExtent& extent, CandidateList* list);
/// Fills the list with the stars of the RA/Dec box that holds every place
/// within radius_rad of (ra_rad, dec_rad) (catalog places; the caller measures
/// the distances): split at right ascension 0, every right ascension near a pole.
Status SelectStarsNear(const StarSky& sky, double ra_rad, double dec_rad, double radius_rad,
                       CandidateList* list);

/// Whether the box SelectStarsAlongPath makes of a day's path may hold a star:
/// `directions` are points of the path such that every point of it lies within
/// `spread_rad` of one of them. false only when that box surely holds none.
bool PathBoxMayHoldStars(const StarSky& sky, const Vec3* directions, int count, double spread_rad);
