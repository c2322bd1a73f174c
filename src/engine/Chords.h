// Observed chords on the fundamental plane: each station's place at its
// timings, less the predicted shadow axis at the same instant, in the frame
// that moves with the asteroid (x east, y north, km, on the plane of the
// event's fundamental-plane elements).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "astro/Vec3.h"
#include "base/Status.h"
#include "catalogs/Observation.h"
#include "events/FundamentalPlane.h"

struct JplEphemeris;
struct OccultationEvent;

/// A station's place in the moving frame at an instant, and its velocity there.
struct TrackPoint {
  double t_utc = 0;  // MJD
  double x_km = 0, y_km = 0;
  double vx_km_s = 0, vy_km_s = 0;  // the station's motion against the shadow
  double Speed() const;
};

/// One end of a chord: where the station stood against the shadow at its
/// timing, and the timing's 1-sigma along the track.
struct ChordEnd {
  TrackPoint at;
  double sigma_s = 0;
  double sigma_km = 0;  // sigma_s times the station's speed against the shadow
};

/// What one report becomes.
struct StationChord {
  size_t observation = 0;  // its index in the observations given
  ObservationResult result = ObservationResult::kClouded;
  ChordEnd d, r;  // a positive's disappearance and reappearance
  // A miss: its track's point nearest the predicted centre, and how far the
  // watched span reaches either way along the track from there (km).
  TrackPoint nearest;
  double along_from_km = 0, along_to_km = 0;
};

/// The event's plane: the elements' frame of date and star, the predicted
/// axis from the stored path.
class EventPlane {
 public:
  EventPlane(JplEphemeris* ephemeris, const OccultationEvent& event);
  bool Valid() const { return elements_.valid; }
  const FundamentalPlaneElements& Elements() const { return elements_; }
  /// The predicted axis on the plane at t_ut (km, east and north).
  Status AxisAt(double t_ut, double* x_km, double* y_km) const;
  /// A station at east longitude, geodetic latitude (deg) and height (m above
  /// WGS84) against the predicted axis at t_utc, with its motion.
  Status StationAt(double lon_deg, double lat_deg, double height_m, double t_utc,
                   TrackPoint* out) const;
  /// The shadow's velocity on the plane at the reference time (km/s).
  double ShadowVx() const { return vx_; }
  double ShadowVy() const { return vy_; }
  double DistanceKm() const;

 private:
  Status Relative(const Vec3& itrs_km, double t_utc, double* x, double* y) const;
  JplEphemeris* ephemeris_;
  const OccultationEvent& event_;
  FundamentalPlaneElements elements_;
  Mat3 of_date_;
  Vec3 s_, east_, north_;
  double vx_ = 0, vy_ = 0;
};

/// The reports of the event sorted: positives and misses become chords (in
/// the observations' order), clouded and failed reports are listed apart.
struct ChordSet {
  std::vector<StationChord> positives, misses;
  std::vector<size_t> ignored;  // clouded or failed
};

/// The chords of `observations` (all of the event) on `plane`. A time outside
/// the event's span, or a positive whose reappearance is not after its
/// disappearance, is refused naming the observation.
Status ChordsOf(const EventPlane& plane, const OccultationEvent& event,
                const std::vector<Observation>& observations, ChordSet* out);
