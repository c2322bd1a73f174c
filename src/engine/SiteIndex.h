// The sites an event may reach, found from the event rather than by asking
// every site: a k-d tree over the sites' Earth-fixed positions, searched along
// the shadow's axis sampled across the event. A site it leaves out is one that
// SiteProcessing::EntryFor rejects; the ones it gives are still decided there.
//
// Why the bound holds: EntryFor accepts only when the distance across the
// shadow, d, is at most the event's radius plus the site's MaxDistance. That d
// is either the fundamental-plane distance of the site (SiteVector, turned with
// the Earth) from the axis at one instant of the event (LocalCircumstancesAt),
// or, when that is not found, the great-circle distance on the equatorial
// sphere from the site's geodetic place to a point of the central line at the
// site's height. A point on the ellipsoid (raised by h) lies within
// kSphereGapKm + |h| of the sphere's point of the same geodetic place, and
// the chord is never longer than the arc, so the plane distance at that
// instant is at most the great-circle one plus twice that gap. Between two
// samples dt seconds apart the axis leaves its chord by at most dt^2 / 8 times
// the bound of its second derivative (from the Chebyshev coefficients), and
// the site moves at most omega |X| dt with the Earth's turning: the samples'
// segments, widened by those, cannot miss an instant the rule accepts. The
// rules on the sky test the Sun's and the star's altitude at the instant nearest
// the line, which lies within the event: they differ from those at its middle
// by at most the Earth's turning (and the Sun's motion) over half its span.
#pragma once

#include <vector>

#include "astro/Vec3.h"

struct JplEphemeris;
struct OccultationEvent;
struct SiteRecord;

/// The most a point of the site ellipsoid at height 0 lies from the point of the
/// sphere of radius kEarthRadiusKm with the same geodetic latitude and longitude
/// (km; measured 24.70, SiteIndexTest).
constexpr double kSphereGapKm = 25.0;

class SiteIndex {
 public:
  /// The sites (lent; their order is the order of their indices).
  explicit SiteIndex(const std::vector<const SiteRecord*>& sites);

  /// The indices, ascending, of the sites that may take the event: every site
  /// whose cheap rules (star magnitude, duration, drop) pass, which lies
  /// within its reach of the axis at some sample, and whose Sun and star
  /// altitude limits the event's middle does not rule out. The ephemeris orients the
  /// Earth. An event whose path cannot be sampled gives every site whose cheap
  /// rules pass.
  void Candidates(JplEphemeris* ephemeris, const OccultationEvent& e, std::vector<int>* out) const;

  /// Whether some site's cheap rules pass: when none does, no site takes it.
  bool AnyRulePasses(const OccultationEvent& e) const;

  /// Seconds between the samples of the axis.
  static constexpr double kStepSeconds = 60.0;

 private:
  struct Node {
    Vec3 center;
    double radius = 0;       // of a sphere about center that holds the node's sites
    double reach_max = 0;    // the largest reach of its sites
    int begin = 0, end = 0;  // its range of order_
    int left = -1, right = -1;
  };
  int Build(int begin, int end);
  bool CheapRulesPass(int site, const OccultationEvent& e) const;
  // The sites within reach (plus `widen`) of the segment [a0, a1] across the
  // unit direction s (all Earth-fixed, km), marked in `mark`.
  void Query(int node, const Vec3& a0, const Vec3& a1, const Vec3& s, double widen,
             std::vector<char>* mark) const;

  std::vector<const SiteRecord*> sites_;
  std::vector<Vec3> fixed_km_;    // each site, Earth-fixed
  std::vector<Vec3> zenith_;      // each site's geodetic vertical, Earth-fixed
  std::vector<double> reach_km_;  // MaxDistance plus the gap of its height
  std::vector<int> order_;        // site indices, grouped by node
  std::vector<int> everywhere_;   // sites whose reach covers the whole Earth
  std::vector<Node> nodes_;
  int root_ = -1;
  double largest_norm_km_ = 0;
  double max_magnitude_, min_duration_, min_drop_;
};
