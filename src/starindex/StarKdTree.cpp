#include "starindex/StarKdTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "starcat/CalcStarRecord.h"

namespace {

constexpr double kOneArcminute = 0.0002908882086657216;  // rad
constexpr double kTwoDegrees = 0.03490658503988659;      // rad

}  // namespace

PathExtent PathExtentPointByPoint(const Vec3* directions, int count) {
  return PathExtentPointByPoint(count,
                                [directions](int i) -> const Vec3& { return directions[i]; });
}

PathExtent PathExtentOf(const Vec3* directions, int count) {
  double step = 0.0;
  for (int i = 1; i < count; ++i) step = std::max(step, Norm(directions[i] - directions[i - 1]));
  return PathExtentOf(count, step, [directions](int i) -> const Vec3& { return directions[i]; });
}

CandidateList::CandidateList() : stars(kCandidateCapacity) {}
CandidateList::~CandidateList() = default;

int StarKdTree::SearchBoxes(const Box* boxes, int box_count, CandidateList* list) const {
  uint32_t found = kCandidateCapacity;
  const int result = SearchBoxes(boxes, box_count, list->stars.data(), &found);
  list->count = found;
  return result;
}

bool StarKdTree::AnyStarIn(const Box& box) const {
  // Room for none: any star in the box makes the search report a full list.
  uint32_t room = 0;
  StarRecord* none = nullptr;
  return SearchBoxes(&box, 1, &none, &room) != 0;
}

float StarKdTree::Coordinate(uint32_t star, int k) const {
  const StarRecord* s = &records_[star];
  return static_cast<float>(k == 0 ? s->RA() : s->Dec());
}

KdNode StarKdTree::Node(int b) const {
  KdNode n;
  n.star = static_cast<uint32_t>(b - 1);
  n.x = Coordinate(n.star, 0);
  n.y = Coordinate(n.star, 1);
  n.axis = static_cast<int16_t>(nodes_[static_cast<size_t>(b)] - 1);
  return n;
}

std::vector<uint32_t> StarKdTree::Build(StarRecord* records, uint32_t count) {
  records_ = records;
  count = std::min(count, kMaxStars);
  std::vector<uint32_t> stars(count);
  for (uint32_t i = 0; i < count; ++i) stars[i] = i;
  nodes_.assign(static_cast<size_t>(count) + 1, 0);
  building_.assign(static_cast<size_t>(count) + 1, 0);
  if (count > 0) BuildNode(stars, 1, 0, static_cast<int>(count));
  // The records in node order; the index array becomes the permutation.
  stars.assign(building_.begin() + 1, building_.end());
  building_.clear();
  building_.shrink_to_fit();
  return stars;
}

void StarKdTree::BuildNode(std::vector<uint32_t>& stars, int node, int first, int last) {
  // p before q along axis k: by that coordinate, then by the other one.
  auto before = [this](uint32_t p, uint32_t q, int k) {
    const float pk = Coordinate(p, k), qk = Coordinate(q, k);
    if (pk < qk) return true;
    return pk == qk && Coordinate(p, 1 - k) < Coordinate(q, 1 - k);
  };
  if (last - first == 1) {
    building_[static_cast<size_t>(node)] = stars[static_cast<size_t>(first)];
    return;
  }
  float min_x = Coordinate(stars[first], 0), max_x = min_x;
  float min_y = Coordinate(stars[first], 1), max_y = min_y;
  for (int i = first + 1; i < last; ++i) {
    const float x = Coordinate(stars[i], 0), y = Coordinate(stars[i], 1);
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  const int axis = (max_y - min_y) > (max_x - min_x) ? 1 : 0;
  // Sizes of the subtrees of a left-balanced tree of n points.
  const int n = last - first;
  int g = 1;
  while (g * 2 <= n) g *= 2;
  const int base = g / 2 - 1;
  const int l = n - g + 1;
  int left, right;
  if (l < g / 2) {
    left = base + l;
    right = base;
  } else {
    left = base + g / 2;
    right = base + l - g / 2;
  }
  const int m = first + left;
  std::nth_element(stars.begin() + first, stars.begin() + m, stars.begin() + last,
                   [&](uint32_t p, uint32_t q) { return before(p, q, axis); });
  building_[static_cast<size_t>(node)] = stars[static_cast<size_t>(m)];
  nodes_[static_cast<size_t>(node)] = static_cast<uint8_t>(axis + 1);
  if (left > 0) BuildNode(stars, 2 * node, first, m);
  if (right >= 1) BuildNode(stars, 2 * node + 1, m + 1, last);
}

uint32_t StarKdTree::SubtreeSize(int b) const {
  // The subtree's nodes at depth d below b are b 2^d .. b 2^d + 2^d - 1.
  const uint64_t count = static_cast<uint64_t>(Count());
  uint64_t size = 0, low = static_cast<uint64_t>(b), width = 1;
  while (low <= count) {
    size += std::min(count, low + width - 1) - low + 1;
    low *= 2;
    width *= 2;
  }
  return static_cast<uint32_t>(size);
}

template <typename Visit>
void StarKdTree::RadiusSearch(int b, uint32_t rank, float cx, float cy, float r2,
                              Visit& visit) const {
  const int count = Count();
  while (b <= count) {
    const uint32_t star = static_cast<uint32_t>(b - 1);
    const float qx = Coordinate(star, 0), qy = Coordinate(star, 1);
    const float dx = cx - qx, dy = cy - qy;
    if (dx * dx + dy * dy < r2) visit(star, rank);
    const int k = nodes_[static_cast<size_t>(b)] - 1;
    if (k == -1) return;
    const float qk = k == 0 ? qx : qy, ck = k == 0 ? cx : cy;
    const float dk = qk - ck;
    const float d2 = dk * dk;
    // The search point before the node along k (by k, then by the other axis).
    const bool left_first = ck < qk || (ck == qk && (k == 0 ? cy < qy : cx < qx));
    if (left_first || d2 < r2) {
      if (2 * b <= count) RadiusSearch(2 * b, rank + 1, cx, cy, r2, visit);
      if (left_first && d2 >= r2) return;
    }
    rank += 1 + (2 * b <= count ? SubtreeSize(2 * b) : 0);
    b = 2 * b + 1;
  }
}

int StarKdTree::SearchBox(StarRecord** out, uint32_t* length, double ra1, double dec1, double ra2,
                          double dec2) const {
  const uint32_t capacity = *length;
  *length = 0;
  if (records_ == nullptr) return 0;
  const float cx = static_cast<float>((ra1 + ra2) / 2), cy = static_cast<float>((dec1 + dec2) / 2);
  const float r2 = static_cast<float>((ra1 - ra2) * (ra1 - ra2) + (dec1 - dec2) * (dec1 - dec2));
  int result = 0;
  bool full = false;
  auto visit = [&](uint32_t star, uint32_t) {
    if (full) return;
    StarRecord* s = &records_[star];
    if (!(ra1 < s->RA() && s->RA() < ra2 && dec1 < s->Dec() && s->Dec() < dec2)) return;
    if (*length >= capacity) {
      full = true;
      result = 1;
      return;
    }
    out[(*length)++] = s;
  };
  RadiusSearch(1, 0, cx, cy, r2, visit);
  return result;
}

int StarKdTree::SearchBoxes(const Box* boxes, int box_count, StarRecord** out,
                            uint32_t* length) const {
  const uint32_t capacity = *length;
  *length = 0;
  if (records_ == nullptr) return 0;
  std::vector<std::pair<uint32_t, StarRecord*>> found;
  for (int k = 0; k < box_count; ++k) {
    const Box& box = boxes[k];
    const float cx = static_cast<float>((box.ra1 + box.ra2) / 2);
    const float cy = static_cast<float>((box.dec1 + box.dec2) / 2);
    const float r2 = static_cast<float>((box.ra1 - box.ra2) * (box.ra1 - box.ra2) +
                                        (box.dec1 - box.dec2) * (box.dec1 - box.dec2));
    auto visit = [&](uint32_t star, uint32_t rank) {
      StarRecord* s = &records_[star];
      if (!(box.ra1 < s->RA() && s->RA() < box.ra2 && box.dec1 < s->Dec() && s->Dec() < box.dec2))
        return;
      found.emplace_back(rank, s);
    };
    RadiusSearch(1, 0, cx, cy, r2, visit);
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              found.end());
  if (found.size() > capacity) return 1;
  for (const auto& entry : found) out[(*length)++] = entry.second;
  return 0;
}

Status SelectStarsAlongPath(const StarSky& sky, const Vec3* directions, int count,
                            CandidateList* list) {
  return SelectStarsAlongPath(sky, PathExtentOf(directions, count), list);
}

Status SelectStarsAlongPath(const StarSky& sky, const PathExtent& x, CandidateList* list) {
  const double min_ra = x.min_ra, max_ra = x.max_ra, min_dec = x.min_dec, max_dec = x.max_dec;
  const double max_low_ra = x.max_low_ra, min_high_ra = x.min_high_ra;
  // A day's path moves a few degrees: a spread over half the sky means it
  // crosses RA 0 (or circles a pole), and one box would hold the whole band.
  StarSky::Box boxes[2];
  int box_count = 1;
  boxes[0] = {min_ra - kOneArcminute, min_dec - kOneArcminute, max_ra + kOneArcminute,
              max_dec + kOneArcminute};
  if (max_ra - min_ra > M_PI) {
    boxes[0] = {-kOneArcminute, min_dec - kOneArcminute, max_low_ra + kOneArcminute,
                max_dec + kOneArcminute};
    boxes[1] = {min_high_ra - kOneArcminute, min_dec - kOneArcminute, 2.0 * M_PI + kOneArcminute,
                max_dec + kOneArcminute};
    box_count = 2;
  }
  const int result = sky.SearchBoxes(boxes, box_count, list);
  if (result == 2) return UnsearchableSky(sky);
  if (result != 0)
    return Status::Failure(StatusCode::kOutOfRange,
                           "more than " + std::to_string(kCandidateCapacity) +
                               " stars along the path of one day: the candidate list cannot "
                               "hold them");
  return Status();
}

namespace {

// The boxes of an interval of right ascension [a, b] (rad, at most a turn
// wide) and declination, split where it leaves 0 .. 2 pi.
void AddRaInterval(double a, double b, double dec1, double dec2, std::vector<StarSky::Box>* boxes) {
  if (a < 0.0) {
    boxes->push_back({a + 2.0 * M_PI, dec1, 2.0 * M_PI + kOneArcminute, dec2});
    a = -kOneArcminute;
  }
  if (b > 2.0 * M_PI) {
    boxes->push_back({-kOneArcminute, dec1, b - 2.0 * M_PI, dec2});
    b = 2.0 * M_PI + kOneArcminute;
  }
  boxes->push_back({a, dec1, b, dec2});
}

}  // namespace

Status SelectStarsNear(const StarSky& sky, double ra, double dec, double radius,
                       CandidateList* list) {
  const double dec1 = dec - radius, dec2 = dec + radius;
  const double farthest = std::max(std::fabs(dec1), std::fabs(dec2));
  std::vector<StarSky::Box> boxes;
  if (farthest >= M_PI / 2 - kTwoDegrees) {
    boxes.push_back({-kOneArcminute, dec1, 2.0 * M_PI + kOneArcminute, dec2});
  } else {
    const double width = radius / std::cos(farthest);
    AddRaInterval(ra - width, ra + width, dec1, dec2, &boxes);
  }
  const int result = sky.SearchBoxes(boxes.data(), static_cast<int>(boxes.size()), list);
  if (result == 2) return UnsearchableSky(sky);
  if (result != 0)
    return Status::Failure(StatusCode::kOutOfRange,
                           "more than " + std::to_string(kCandidateCapacity) +
                               " stars around one star: the candidate list cannot hold them");
  return Status();
}

bool PathBoxMayHoldStars(const StarSky& sky, const Vec3* directions, int count, double spread_rad) {
  if (count < 1 || !(spread_rad >= 0.0) || spread_rad > kTwoDegrees) return true;
  const PathExtent x = PathExtentOf(directions, count);
  if (!x.finite) return true;
  const double min_ra = x.min_ra, max_ra = x.max_ra, min_dec = x.min_dec, max_dec = x.max_dec;
  const double max_low_ra = x.max_low_ra, min_high_ra = x.min_high_ra;
  // The path's box with the search's own margin of an arcminute, widened by
  // the spread (in right ascension by the spread over the cosine of the
  // declination farthest from the equator); near a pole, every right ascension.
  const double dec_margin = kOneArcminute + spread_rad;
  const double dec1 = min_dec - dec_margin, dec2 = max_dec + dec_margin;
  std::vector<StarSky::Box> boxes;
  const double farthest = std::max(std::fabs(dec1), std::fabs(dec2));
  if (farthest >= M_PI / 2 - kTwoDegrees) {
    boxes.push_back({-kOneArcminute, dec1, 2.0 * M_PI + kOneArcminute, dec2});
  } else {
    const double ra_margin = kOneArcminute + spread_rad / std::cos(farthest);
    auto add = [&](double a, double b) { AddRaInterval(a, b, dec1, dec2, &boxes); };
    if (max_ra - min_ra > M_PI) {
      add(-ra_margin, max_low_ra + ra_margin);
      add(min_high_ra - ra_margin, 2.0 * M_PI + ra_margin);
    } else {
      add(min_ra - ra_margin, max_ra + ra_margin);
    }
  }
  for (const StarSky::Box& box : boxes)
    if (sky.AnyStarIn(box)) return true;
  return false;
}

Status UnsearchableSky(const StarSky& sky) {
  return Status::Failure(StatusCode::kCannotRead,
                         "the star catalog's index is damaged: its stars cannot be searched")
      .At(sky.FilePath());
}
