#include "engine/Chords.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>

#include "astro/Constants.h"
#include "astro/EarthRotation.h"
#include "engine/EphemerisGeometry.h"
#include "engine/EventSummary.h"
#include "engine/OccultationElements.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"

namespace {

// The step of the velocities' central differences: the Earth's turning bends
// a track by 2 mm over it.
constexpr double kHalfStepDays = 0.5 / kSecondsPerDay;

Status Outside(const OccultationEvent& e, double t) {
  if (t >= e.BeginOccTime && t <= e.EndOccTime) return Status();
  return Status::Failure(StatusCode::kOutOfRange, "the time lies outside the event's span");
}

}  // namespace

double TrackPoint::Speed() const { return std::hypot(vx_km_s, vy_km_s); }

EventPlane::EventPlane(JplEphemeris* ephemeris, const OccultationEvent& event)
    : ephemeris_(ephemeris), event_(event) {
  elements_ = ElementsOfEvent(ephemeris, event, ClosestApproachUt(event));
  if (!elements_.valid) return;
  // The elements' frame: one frame of date for the event, the axis offset
  // from the star's direction the path was computed with, measured on the
  // plane of its apparent direction (as ElementsOfEvent measures it).
  const double t_et = elements_.t0_ut + event.DeltaT / kSecondsPerDay;
  double dpsi = 0, deps = 0;
  EphemerisNutation(ephemeris, t_et, &dpsi, &deps);
  of_date_ = NutationMatrix(t_et, dpsi, deps) * PrecessionMatrix(t_et);
  s_ = of_date_ * Vec3(Polar(event.StarRA, event.StarDec, 1.0));
  const Vec3 apparent(Polar(elements_.star_ra_date_rad, elements_.star_dec_date_rad, 1.0));
  east_ = Cross(Vec3(0, 0, 1), apparent) / Norm(Cross(Vec3(0, 0, 1), apparent));
  north_ = Cross(apparent, east_);
  const double t0 = elements_.t0_ut;
  double xa, ya, xb, yb;
  const double ta = std::max(t0 - kHalfStepDays, event.BeginOccTime);
  const double tb = std::min(t0 + kHalfStepDays, event.EndOccTime);
  if (!AxisAt(ta, &xa, &ya).ok() || !AxisAt(tb, &xb, &yb).ok() || !(tb > ta)) {
    elements_.valid = false;
    return;
  }
  vx_ = (xb - xa) / ((tb - ta) * kSecondsPerDay);
  vy_ = (yb - ya) / ((tb - ta) * kSecondsPerDay);
}

double EventPlane::DistanceKm() const { return elements_.distance_au * kAuKm; }

Status EventPlane::AxisAt(double t_ut, double* x_km, double* y_km) const {
  const Status inside = Outside(event_, t_ut);
  if (!inside.ok()) return inside;
  const OccultationEvent& e = event_;
  ZEDCheb cheb(nullptr, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
               e.BeginOccTime, e.EndOccTime);
  Vec3 p;
  if (cheb.Value1(t_ut, &p) != 0)
    return Status::Failure(StatusCode::kBadRecord, "the event's path cannot be evaluated");
  const Vec3 a = of_date_ * (kAuKm * p);
  const Vec3 offset = a - Dot(a, s_) * s_;
  *x_km = Dot(offset, east_);
  *y_km = Dot(offset, north_);
  return Status();
}

Status EventPlane::Relative(const Vec3& itrs_km, double t_utc, double* x, double* y) const {
  double ax, ay;
  const Status axis = AxisAt(t_utc, &ax, &ay);
  if (!axis.ok()) return axis;
  // The Earth-fixed vector to the J2000 equator (the program's Earth
  // rotation, UTC taken for UT as the predictions take it), then to the
  // elements' frame of date; projected along the star's direction.
  const Mat3 earth = EarthRotation(ephemeris_, t_utc, event_.DeltaT);
  const Vec3 r = of_date_ * (Transpose(earth) * itrs_km);
  const Vec3 on_plane = r - Dot(r, s_) * s_;
  *x = Dot(on_plane, east_) - ax;
  *y = Dot(on_plane, north_) - ay;
  return Status();
}

Status EventPlane::StationAt(double lon_deg, double lat_deg, double height_m, double t_utc,
                             TrackPoint* out) const {
  double xyz[3];
  if (eraGd2gc(ERFA_WGS84, lon_deg * kDegToRad, lat_deg * kDegToRad, height_m, xyz) != 0)
    return Status::Failure(StatusCode::kOutOfRange, "the place cannot be converted");
  const Vec3 itrs(xyz[0] / 1000.0, xyz[1] / 1000.0, xyz[2] / 1000.0);
  out->t_utc = t_utc;
  Status at = Relative(itrs, t_utc, &out->x_km, &out->y_km);
  if (!at.ok()) return at;
  const double ta = std::max(t_utc - kHalfStepDays, event_.BeginOccTime);
  const double tb = std::min(t_utc + kHalfStepDays, event_.EndOccTime);
  double xa, ya, xb, yb;
  if (!(tb > ta) || !(at = Relative(itrs, ta, &xa, &ya)).ok() ||
      !(at = Relative(itrs, tb, &xb, &yb)).ok())
    return at.ok() ? Status::Failure(StatusCode::kDegenerate, "the event's span is empty") : at;
  out->vx_km_s = (xb - xa) / ((tb - ta) * kSecondsPerDay);
  out->vy_km_s = (yb - ya) / ((tb - ta) * kSecondsPerDay);
  return Status();
}

Status ChordsOf(const EventPlane& plane, const OccultationEvent& event,
                const std::vector<Observation>& observations, ChordSet* out) {
  *out = ChordSet();
  for (size_t i = 0; i < observations.size(); ++i) {
    const Observation& o = observations[i];
    auto refused = [&](const Status& why, const char* what) {
      return Status::Failure(why.code, std::string(what) + ": " + why.cause).At(o.where);
    };
    StationChord chord;
    chord.observation = i;
    chord.result = o.result;
    if (o.result == ObservationResult::kPositive) {
      if (!(o.reappear_utc > o.disappear_utc))
        return Status::Failure(StatusCode::kOutOfRange,
                               "the reappearance is not after the disappearance")
            .At(o.where);
      const std::pair<double, ChordEnd*> ends[] = {{o.disappear_utc, &chord.d},
                                                   {o.reappear_utc, &chord.r}};
      const double sigmas[] = {o.disappear_sigma_s, o.reappear_sigma_s};
      for (int k = 0; k < 2; ++k) {
        const Status at =
            plane.StationAt(o.lon_deg, o.lat_deg, o.height_m, ends[k].first, &ends[k].second->at);
        if (!at.ok()) return refused(at, k == 0 ? "the disappearance" : "the reappearance");
        ends[k].second->sigma_s = sigmas[k];
        ends[k].second->sigma_km = sigmas[k] * ends[k].second->at.Speed();
      }
      out->positives.push_back(chord);
    } else if (o.result == ObservationResult::kMiss) {
      double from = event.BeginOccTime, to = event.EndOccTime;
      if (std::isfinite(o.watched_from_utc) && std::isfinite(o.watched_to_utc)) {
        from = std::max(from, o.watched_from_utc);
        to = std::min(to, o.watched_to_utc);
        if (!(to > from))
          return Status::Failure(StatusCode::kOutOfRange,
                                 "the watched span lies outside the event's span")
              .At(o.where);
      }
      // The track's point nearest the predicted centre: sampled every second,
      // then refined by halving; the track is straight to metres over the
      // few hundred km the profile spans.
      const long steps = std::min(200000L, std::lround((to - from) * kSecondsPerDay) + 1);
      double best_t = from, best = 1e300;
      for (long k = 0; k <= steps; ++k) {
        const double t = from + (to - from) * static_cast<double>(k) / static_cast<double>(steps);
        TrackPoint p;
        const Status at = plane.StationAt(o.lon_deg, o.lat_deg, o.height_m, t, &p);
        if (!at.ok()) return refused(at, "the watched span");
        const double d = std::hypot(p.x_km, p.y_km);
        if (d < best) best = d, best_t = t;
      }
      double lo = std::max(from, best_t - 1.0 / kSecondsPerDay);
      double hi = std::min(to, best_t + 1.0 / kSecondsPerDay);
      TrackPoint p;
      for (int k = 0; k < 40; ++k) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        TrackPoint p1, p2;
        plane.StationAt(o.lon_deg, o.lat_deg, o.height_m, m1, &p1);
        plane.StationAt(o.lon_deg, o.lat_deg, o.height_m, m2, &p2);
        if (std::hypot(p1.x_km, p1.y_km) < std::hypot(p2.x_km, p2.y_km))
          hi = m2;
        else
          lo = m1;
      }
      const Status at = plane.StationAt(o.lon_deg, o.lat_deg, o.height_m, (lo + hi) / 2, &p);
      if (!at.ok()) return refused(at, "the watched span");
      chord.nearest = p;
      const double speed = p.Speed();
      chord.along_from_km = (from - p.t_utc) * kSecondsPerDay * speed;
      chord.along_to_km = (to - p.t_utc) * kSecondsPerDay * speed;
      out->misses.push_back(chord);
    } else {
      out->ignored.push_back(i);
    }
  }
  return Status();
}
