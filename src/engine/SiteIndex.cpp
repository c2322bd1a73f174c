#include "engine/SiteIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "astro/Constants.h"
#include "astro/Horizon.h"
#include "catalogs/SiteRecord.h"
#include "engine/EphemerisGeometry.h"
#include "engine/ShadowGeometry.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"

namespace {

// The part of v across the unit direction s.
Vec3 Across(const Vec3& v, const Vec3& s) { return v - Dot(v, s) * s; }

// Distance from p to the segment [a, b].
double SegmentDistance(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 ab = b - a;
  const double length2 = Dot(ab, ab);
  const double u = length2 > 0.0 ? std::min(1.0, std::max(0.0, Dot(p - a, ab) / length2)) : 0.0;
  return Norm(p - (a + u * ab));
}

// The Earth's turning (rad/s), rounded up.
constexpr double kTurningRadPerS = 7.2922e-5 * 1.0001;
// Sites farther out than this reach every point of the Earth's shadow plane.
constexpr double kWholeEarthKm = 4.0 * kEarthRadiusKm;
constexpr int kLeafSize = 8;
// The Sun's own motion across the sky (rad/s; 1.02 deg a day at most), rounded up.
constexpr double kSunMotionRadPerS = 2.1e-7;
// What the altitudes' rounding and the frame's precession over a day may add.
constexpr double kAltitudeRoundingRad = 1e-5;

// Altitude (deg) on the unit zenith of the Earth-fixed direction v.
double AltitudeDeg(const Vec3& zenith, const Vec3& v) {
  return std::asin(std::max(-1.0, std::min(1.0, Dot(zenith, v) / Norm(v)))) * kRadToDeg;
}

// A bound of |f''| (per unit tau squared) of one Chebyshev series c0 / 2 +
// sum c_n T_n: |T_n''| <= n^2 (n^2 - 1) / 3 on [-1, 1].
double SecondDerivativeBound(const std::vector<double>& c, int degree) {
  double sum = 0.0;
  for (int n = 2; n <= degree && n < static_cast<int>(c.size()); ++n) {
    const double nn = static_cast<double>(n) * n;
    sum += std::fabs(c[static_cast<size_t>(n)]) * nn * (nn - 1.0) / 3.0;
  }
  return sum;
}

}  // namespace

SiteIndex::SiteIndex(const std::vector<const SiteRecord*>& sites)
    : sites_(sites),
      max_magnitude_(-std::numeric_limits<double>::infinity()),
      min_duration_(std::numeric_limits<double>::infinity()),
      min_drop_(std::numeric_limits<double>::infinity()) {
  std::vector<int> indexed;
  for (size_t i = 0; i < sites_.size(); ++i) {
    const SiteRecord& site = *sites_[i];
    const double h_km = site.HeightM / 1000.0;
    const double lon = static_cast<double>(site.Longitude) * kDegToRad;
    const double lat = static_cast<double>(site.Latitude) * kDegToRad;
    fixed_km_.push_back(SiteVector(lon, lat, h_km));
    zenith_.push_back(GeodeticZenith(lon, lat));
    largest_norm_km_ = std::max(largest_norm_km_, Norm(fixed_km_.back()));
    // The central line's point at the site's height is raised within 0.4% of it.
    const double reach = site.MaxDistance + 2.0 * kSphereGapKm + 2.02 * std::fabs(h_km) + 0.1;
    reach_km_.push_back(reach);
    if (!(reach < kWholeEarthKm) || !std::isfinite(Norm(fixed_km_.back())))
      everywhere_.push_back(static_cast<int>(i));
    else
      indexed.push_back(static_cast<int>(i));
    // NaN rules reject every event (EntryFor's comparisons fail): they never loosen these.
    if (static_cast<double>(site.MaxStarMagnitude) > max_magnitude_)
      max_magnitude_ = static_cast<double>(site.MaxStarMagnitude);
    if (site.MinDuration < min_duration_) min_duration_ = site.MinDuration;
    if (site.MinDrop < min_drop_) min_drop_ = site.MinDrop;
  }
  order_ = indexed;
  if (!order_.empty()) root_ = Build(0, static_cast<int>(order_.size()));
}

int SiteIndex::Build(int begin, int end) {
  Node node;
  node.begin = begin;
  node.end = end;
  Vec3 low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
  for (int k = begin; k < end; ++k) {
    const Vec3& p = fixed_km_[static_cast<size_t>(order_[static_cast<size_t>(k)])];
    low = Vec3(std::min(low.x(), p.x()), std::min(low.y(), p.y()), std::min(low.z(), p.z()));
    high = Vec3(std::max(high.x(), p.x()), std::max(high.y(), p.y()), std::max(high.z(), p.z()));
    node.reach_max =
        std::max(node.reach_max, reach_km_[static_cast<size_t>(order_[static_cast<size_t>(k)])]);
  }
  node.center = 0.5 * (low + high);
  for (int k = begin; k < end; ++k)
    node.radius = std::max(
        node.radius,
        Norm(fixed_km_[static_cast<size_t>(order_[static_cast<size_t>(k)])] - node.center));
  const int self = static_cast<int>(nodes_.size());
  nodes_.push_back(node);
  if (end - begin > kLeafSize) {
    const Vec3 size = high - low;
    const int axis = size.x() >= size.y() && size.x() >= size.z() ? 0
                     : size.y() >= size.z()                       ? 1
                                                                  : 2;
    auto coordinate = [&](int site) {
      const Vec3& p = fixed_km_[static_cast<size_t>(site)];
      return axis == 0 ? p.x() : axis == 1 ? p.y() : p.z();
    };
    const int middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                     [&](int a, int b) { return coordinate(a) < coordinate(b); });
    const int left = Build(begin, middle);
    const int right = Build(middle, end);
    nodes_[static_cast<size_t>(self)].left = left;
    nodes_[static_cast<size_t>(self)].right = right;
  }
  return self;
}

bool SiteIndex::CheapRulesPass(int i, const OccultationEvent& e) const {
  // The first tests of SiteProcessing::EntryFor, as it makes them.
  const SiteRecord& site = *sites_[static_cast<size_t>(i)];
  if (!(static_cast<double>(site.MaxStarMagnitude) >= e.Mv * 0.01)) return false;
  if (!(e.Duration >= site.MinDuration)) return false;
  return std::fabs(e.Drop) >= site.MinDrop;
}

bool SiteIndex::AnyRulePasses(const OccultationEvent& e) const {
  return max_magnitude_ >= e.Mv * 0.01 && e.Duration >= min_duration_ &&
         std::fabs(e.Drop) >= min_drop_;
}

void SiteIndex::Query(int index, const Vec3& a0, const Vec3& a1, const Vec3& s, double widen,
                      std::vector<char>* mark) const {
  const Node& node = nodes_[static_cast<size_t>(index)];
  // Projection across s shortens no distance: a site's projection lies within
  // the node's radius of the centre's.
  if (SegmentDistance(Across(node.center, s), a0, a1) - node.radius > node.reach_max + widen)
    return;
  if (node.left < 0) {
    for (int k = node.begin; k < node.end; ++k) {
      const int site = order_[static_cast<size_t>(k)];
      if ((*mark)[static_cast<size_t>(site)] != 0) continue;
      if (SegmentDistance(Across(fixed_km_[static_cast<size_t>(site)], s), a0, a1) <=
          reach_km_[static_cast<size_t>(site)] + widen)
        (*mark)[static_cast<size_t>(site)] = 1;
    }
    return;
  }
  Query(node.left, a0, a1, s, widen, mark);
  Query(node.right, a0, a1, s, widen, mark);
}

void SiteIndex::Candidates(JplEphemeris* ephemeris, const OccultationEvent& e,
                           std::vector<int>* out) const {
  out->clear();
  if (sites_.empty() || !AnyRulePasses(e)) return;
  std::vector<char> mark(sites_.size(), 0);
  for (int i : everywhere_) mark[static_cast<size_t>(i)] = 1;
  auto all = [&] {
    for (size_t i = 0; i < sites_.size(); ++i)
      if (CheapRulesPass(static_cast<int>(i), e)) out->push_back(static_cast<int>(i));
  };
  const double span_s = (e.EndOccTime - e.BeginOccTime) * kSecondsPerDay;
  if (root_ >= 0) {
    if (e.ChebX.empty() || !(span_s >= 0.0) || !(span_s <= 2.0 * kSecondsPerDay)) return all();
    const long steps = std::max(1L, static_cast<long>(std::ceil(span_s / kStepSeconds)));
    const double step_s = span_s / static_cast<double>(steps);
    ZEDCheb cheb(nullptr, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
                 e.BeginOccTime, e.EndOccTime);
    // The axis's second derivative (km/s^2): tau runs over [-1, 1] in span_s.
    double curvature = 0.0;
    if (span_s > 0.0) {
      const double scale = 4.0 / (span_s * span_s) * kAuKm;
      const double bx = SecondDerivativeBound(e.ChebX, e.ChebDegree);
      const double by = SecondDerivativeBound(e.ChebY, e.ChebDegree);
      const double bz = SecondDerivativeBound(e.ChebZ, e.ChebDegree);
      curvature = scale * std::sqrt(bx * bx + by * by + bz * bz);
    }
    // The rule's radius, the chord's bow, the site's turning, and a metre for rounding.
    const double widen = e.Diameter / 2.0 + curvature * step_s * step_s / 8.0 +
                         kTurningRadPerS * largest_norm_km_ * step_s + 0.001;
    if (!std::isfinite(widen)) return all();
    const Vec3 s_j2000 = Vec3(Polar(e.StarRA, e.StarDec, 1.0));
    Vec3 previous;
    for (long k = 0; k <= steps; ++k) {
      const double t = k == steps
                           ? e.EndOccTime
                           : e.BeginOccTime + static_cast<double>(k) * step_s / kSecondsPerDay;
      Vec3 p;
      if (cheb.Value1(std::min(std::max(t, e.BeginOccTime), e.EndOccTime), &p) != 0) return all();
      const Vec3 a = kAuKm * p;
      if (k > 0 || steps == 0) {
        // Earth-fixed at the segment's end: the sites stand still there.
        const Mat3 earth = EarthRotation(ephemeris, t, e.DeltaT);
        const Vec3 s = earth * s_j2000;
        const Vec3 from = Across(earth * (k > 0 ? previous : a), s);
        const Vec3 to = Across(earth * a, s);
        Query(root_, from, to, s, widen, &mark);
      }
      previous = a;
    }
  }
  // The Sun and the star at the event's middle: at the instant the rules test
  // them (within the event) they stand at most `drift` from there.
  const double mid = (e.BeginOccTime + e.EndOccTime) / 2.0;
  const double half_s = std::fabs(e.EndOccTime - e.BeginOccTime) * kSecondsPerDay / 2.0;
  const Mat3 earth = EarthRotation(ephemeris, mid, e.DeltaT);
  const Vec3 star = earth * Vec3(Polar(e.StarRA, e.StarDec));
  const Vec3 sun = earth * SunGeocentric(ephemeris, mid + e.DeltaT / kSecondsPerDay);
  const double drift_deg =
      ((kTurningRadPerS + kSunMotionRadPerS) * half_s + kAltitudeRoundingRad) * kRadToDeg;
  for (size_t i = 0; i < sites_.size(); ++i) {
    if (mark[i] == 0 || !CheapRulesPass(static_cast<int>(i), e)) continue;
    const SiteRecord& site = *sites_[i];
    const double star_deg = AltitudeDeg(zenith_[i], star), sun_deg = AltitudeDeg(zenith_[i], sun);
    // EntryFor's tests: kept unless the bound shows they fail (NaN keeps the site).
    if (star_deg + drift_deg < site.MinStarElevation) continue;
    if (sun_deg - drift_deg > site.SunElevation) continue;
    out->push_back(static_cast<int>(i));
  }
}
