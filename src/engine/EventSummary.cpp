#include "engine/EventSummary.h"

#include <algorithm>
#include <cmath>

#include "astro/Constants.h"
#include "engine/ShadowGeometry.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"

EventSummary SummarizeEvent(JplEphemeris* ephemeris, const OccultationEvent& e, double step_s) {
  EventSummary out;
  ZEDCheb cheb(nullptr, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
               e.BeginOccTime, e.EndOccTime);
  const Vec3 s = StretchedDirection(e.StarRA, e.StarDec);
  auto axis_km = [&](double t, Vec3* a) {
    Vec3 pos;
    if (cheb.Value1(std::min(std::max(t, e.BeginOccTime), e.EndOccTime), &pos) != 0) return 1e300;
    *a = kAuKm * Stretch(pos);
    return AxisDistance(*a, s);
  };
  auto ground = [&](double t, GroundPoint* p) {
    Vec3 a;
    if (!(axis_km(t, &a) < kEarthRadiusKm)) return false;
    double lon, lat;
    GroundPosition(ephemeris, ShadowPoint(a, s), t, e.DeltaT, &lon, &lat);
    *p = {t, lon * kRadToDeg, lat * kRadToDeg};
    return true;
  };
  // The closest approach: sampled every second, then a golden-section search.
  const double second = 1.0 / kSecondsPerDay;
  const long samples = StepCount(e.BeginOccTime, e.EndOccTime, second);
  double best_t = e.BeginOccTime, best = 1e300;
  Vec3 a;
  for (long k = 0; k < samples; ++k) {
    const double t = std::min(e.BeginOccTime + static_cast<double>(k) * second, e.EndOccTime);
    const double d = axis_km(t, &a);
    if (d < best) best = d, best_t = t;
  }
  const double invphi = (std::sqrt(5.0) - 1.0) / 2.0;
  double lo = std::max(best_t - second, e.BeginOccTime),
         hi = std::min(best_t + second, e.EndOccTime);
  for (int k = 0; k < 60 && (hi - lo) * kSecondsPerDay > 1e-4; ++k) {
    const double x1 = hi - invphi * (hi - lo), x2 = lo + invphi * (hi - lo);
    if (axis_km(x1, &a) < axis_km(x2, &a)) {
      hi = x2;
    } else {
      lo = x1;
    }
  }
  out.closest_ut = 0.5 * (lo + hi);
  out.closest_km = axis_km(out.closest_ut, &a);
  // The central line on the ground.
  const double step = step_s / kSecondsPerDay;
  const long steps = StepCount(e.BeginOccTime, e.EndOccTime, step);
  GroundPoint p;
  for (long k = 0; k < steps; ++k) {
    const double t = std::min(e.BeginOccTime + static_cast<double>(k) * step, e.EndOccTime);
    if (ground(t, &p)) out.line.push_back(p);
    if (t >= e.EndOccTime) break;
  }
  const double minute = 1.0 / kMinutesPerDay;
  const double first = std::ceil(e.BeginOccTime / minute - 1e-9) * minute;
  const long minutes = StepCount(first, e.EndOccTime, minute);
  for (long k = 0; k < minutes; ++k) {
    const double t = first + static_cast<double>(k) * minute;
    if (t > e.EndOccTime) break;
    if (ground(t, &p)) out.minutes.push_back(p);
  }
  return out;
}
