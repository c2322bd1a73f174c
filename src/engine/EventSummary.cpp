#include "engine/EventSummary.h"

#include <algorithm>
#include <cmath>

#include "astro/Constants.h"
#include "astro/Frames.h"
#include "astro/GoldenSection.h"
#include "engine/EphemerisGeometry.h"
#include "engine/ShadowGeometry.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"

namespace {

// The offset of an event's shadow axis from the Earth's centre (km) and the
// axis's place *a, at a time of its span.
class AxisOffset {
 public:
  explicit AxisOffset(const OccultationEvent& e)
      : e_(e),
        cheb_(nullptr, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(), e.BeginOccTime,
              e.EndOccTime),
        s_(StretchedDirection(e.StarRA, e.StarDec)) {}
  double operator()(double t, Vec3* a) {
    Vec3 pos;
    if (cheb_.Value1(std::min(std::max(t, e_.BeginOccTime), e_.EndOccTime), &pos) != 0)
      return 1e300;
    *a = kAuKm * Stretch(pos);
    // The axis's offset as a vector: the difference of squares of AxisDistance
    // loses metres at 1e8 km and leaves its minimum half a second uncertain.
    return Norm(*a - Dot(*a, s_) * s_);
  }
  const Vec3& StarDirection() const { return s_; }

 private:
  const OccultationEvent& e_;
  ZEDCheb cheb_;
  Vec3 s_;
};

// The closest approach: sampled every second, then a golden-section search.
double ClosestUt(const OccultationEvent& e, AxisOffset& axis_km) {
  const double second = 1.0 / kSecondsPerDay;
  const long samples = StepCount(e.BeginOccTime, e.EndOccTime, second);
  double best_t = e.BeginOccTime, best = 1e300;
  Vec3 a;
  for (long k = 0; k < samples; ++k) {
    const double t = std::min(e.BeginOccTime + static_cast<double>(k) * second, e.EndOccTime);
    const double d = axis_km(t, &a);
    if (d < best) best = d, best_t = t;
  }
  return GoldenSectionMinimum([&](double t) { return axis_km(t, &a); },
                              std::max(best_t - second, e.BeginOccTime),
                              std::min(best_t + second, e.EndOccTime), 1e-4 * second);
}

}  // namespace

// The least distance (km) from a place to the central line, between its samples
// too (the line is straight over their seconds).
double NearestKm(const std::vector<GroundPoint>& line, double lon_deg, double lat_deg) {
  double best = 1e300;
  const double c = std::cos(lat_deg * kDegToRad);
  auto xy = [&](const GroundPoint& p, double* x, double* y) {
    double dlon = p.lon_deg - lon_deg;
    dlon -= 360.0 * std::floor((dlon + 180.0) / 360.0);
    *x = dlon * kDegToRad * c * kEarthRadiusKm;
    *y = (p.lat_deg - lat_deg) * kDegToRad * kEarthRadiusKm;
  };
  for (size_t k = 0; k < line.size(); ++k) {
    double x1, y1;
    xy(line[k], &x1, &y1);
    best = std::min(best, std::hypot(x1, y1));
    if (k + 1 >= line.size()) break;
    double x2, y2;
    xy(line[k + 1], &x2, &y2);
    const double dx = x2 - x1, dy = y2 - y1, length2 = dx * dx + dy * dy;
    // Samples a few seconds apart: a segment, unless the line jumps (the date line).
    if (!(length2 > 0.0) || length2 > 2000.0 * 2000.0) continue;
    const double u = std::min(1.0, std::max(0.0, -(x1 * dx + y1 * dy) / length2));
    best = std::min(best, std::hypot(x1 + u * dx, y1 + u * dy));
  }
  return best;
}

double ClosestApproachUt(const OccultationEvent& e) {
  AxisOffset axis_km(e);
  return ClosestUt(e, axis_km);
}

EventSummary SummarizeEvent(JplEphemeris* ephemeris, const OccultationEvent& e, double step_s,
                            double closest_ut, SummaryLine which) {
  EventSummary out;
  AxisOffset axis_km(e);
  const Vec3 s = axis_km.StarDirection();
  // The Sun of the event's middle says where its line runs by night; without
  // one (no ephemeris, or its query failed) the Sun's altitude is unknown.
  const Vec3 sun =
      SunGeocentric(ephemeris, (e.BeginOccTime + e.EndOccTime) / 2.0 + e.DeltaT / kSecondsPerDay);
  const bool have_sun = Norm(sun) > 0.0;
  const Vec3 sun_unit = have_sun ? sun / Norm(sun) : Vec3();
  auto ground = [&](double t, GroundPoint* p) {
    Vec3 a;
    if (!(axis_km(t, &a) < kEarthRadiusKm)) return false;
    double lon, lat;
    const Mat3 earth = EarthRotation(ephemeris, t, e.DeltaT);
    GroundPositionIn(earth, ShadowPoint(a, s), &lon, &lat);
    const Vec3 zenith = GeodeticZenithDirection(earth, lon, lat);
    const double sun_alt_deg =
        have_sun ? std::asin(std::max(-1.0, std::min(1.0, Dot(zenith, sun_unit)))) * kRadToDeg
                 : std::nan("");
    *p = {t, lon * kRadToDeg, lat * kRadToDeg, sun_alt_deg};
    return true;
  };
  Vec3 a;
  out.closest_ut = std::isnan(closest_ut) ? ClosestUt(e, axis_km) : closest_ut;
  out.closest_km = axis_km(out.closest_ut, &a);
  // The central line on the ground.
  const double step = step_s / kSecondsPerDay;
  const long steps = StepCount(e.BeginOccTime, e.EndOccTime, step);
  GroundPoint p;
  if (which == SummaryLine::kWhole) {
    for (long k = 0; k < steps; ++k) {
      const double t = std::min(e.BeginOccTime + static_cast<double>(k) * step, e.EndOccTime);
      if (ground(t, &p)) out.line.push_back(p);
      if (t >= e.EndOccTime) break;
    }
  } else {
    // The same samples, the Earth turned only for those kept: which of them
    // meet the Earth the axis alone says.
    double last_kept = -1e300, last_on = std::nan("");
    for (long k = 0; k < steps; ++k) {
      const double t = std::min(e.BeginOccTime + static_cast<double>(k) * step, e.EndOccTime);
      if (axis_km(t, &a) < kEarthRadiusKm) {
        const bool first = std::isnan(last_on);
        last_on = t;
        const bool every_10s =
            which == SummaryLine::kEndsAnd10s && !((t - last_kept) * kSecondsPerDay < 9.999);
        if ((first || every_10s) && ground(t, &p)) {
          out.line.push_back(p);
          last_kept = t;
        }
      }
      if (t >= e.EndOccTime) break;
    }
    if (!std::isnan(last_on) && !(last_kept == last_on) && ground(last_on, &p))
      out.line.push_back(p);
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
