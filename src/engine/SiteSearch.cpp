#include "engine/SiteSearch.h"

#include <algorithm>
#include <cmath>

#include "astro/Constants.h"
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

// The fastest a place moves with the Earth's turning (km/s, at the equator).
constexpr double kTurningKmPerS = 0.4651;

}  // namespace

SiteSearch::SiteSearch(std::vector<SearchPlace> places) : places_(std::move(places)) {
  for (const SearchPlace& p : places_)
    fixed_km_.push_back(SiteVector(p.lon_rad, p.lat_rad, p.height_km));
}

bool SiteSearch::MayPass(JplEphemeris* ephemeris, double t_ut, double dt_seconds,
                         const Vec3& a_prev_km, const Vec3& a_km, const Vec3& s, double reach_km,
                         double step_days) const {
  if (places_.empty()) return true;
  const Mat3 to_j2000 = Transpose(EarthRotation(ephemeris, t_ut, dt_seconds));
  const Vec3 from = Across(a_prev_km, s), to = Across(a_km, s);
  // The place moves while the axis does; the stretched frame differs from
  // the true one by the Earth's flattening (0.34%).
  const double slack = kTurningKmPerS * step_days * kSecondsPerDay + 0.004 * kEarthRadiusKm;
  for (size_t k = 0; k < places_.size(); ++k) {
    const Vec3 place = Across(Stretch(to_j2000 * fixed_km_[k]), s);
    if (SegmentDistance(place, from, to) < places_[k].km + reach_km + slack) return true;
  }
  return false;
}

double SiteSearch::Margin(JplEphemeris* ephemeris, const OccultationEvent& e) const {
  double least = 1e300;
  if (places_.empty() || e.ChebX.empty()) return least;
  ZEDCheb cheb(nullptr, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
               e.BeginOccTime, e.EndOccTime);
  const Vec3 s = Vec3(Polar(e.StarRA, e.StarDec, 1.0));
  const double widen = e.Diameter / 2.0 + e.PathUncertainty;
  const double second = 1.0 / kSecondsPerDay;
  const long steps = StepCount(e.BeginOccTime, e.EndOccTime, second);
  for (long k = 0; k <= steps; ++k) {
    const double t = std::min(e.BeginOccTime + static_cast<double>(k) * second, e.EndOccTime);
    Vec3 p;
    if (cheb.Value1(t, &p) != 0) continue;
    const Mat3 to_j2000 = Transpose(EarthRotation(ephemeris, t, e.DeltaT));
    const Vec3 axis = Across(kAuKm * p, s);
    for (size_t j = 0; j < places_.size(); ++j) {
      // Only while the star is above the place's horizon can it be seen hidden.
      const Vec3 place_km = to_j2000 * fixed_km_[j];
      if (!(Dot(place_km, s) > 0.0)) continue;
      least = std::min(least, Norm(axis - Across(place_km, s)) - widen - places_[j].km);
    }
    if (t >= e.EndOccTime) break;
  }
  return least;
}
