// The one-asteroid mode: one asteroid followed through the period at the coarse
// step with its own orbit integration, every shadow passage of the stars near its
// path traced as a ground-track table, POV-Ray scene lines or shadow-path lines.
#pragma once

#include <memory>
#include <vector>

#include "astro/Vec3.h"
#include "base/ZEDModule.h"
#include "engine/EventTrace.h"
#include "engine/TracePrinters.h"
#include "engine/TraceStep.h"
#include "ephem/AdamsSolver.h"
#include "ephem/UMAstOrbCalc.h"
#include "events/GroundPath.h"
#include "starindex/StarKdTree.h"

class StarStore;
class UMCalcView;
struct AsteroidRecord;
struct JplEphemeris;
struct StarRecord;

/// What the one-asteroid mode takes from the project.
struct TracerSettings {
  int samples_per_day = 1440;  // ScanStep
  int output_type = 0;         // OutputType: 0 text, 1 POV-Ray lines, 2 shadow paths
  /// IfExtraRadius: near misses within extra_radius_earth_radii are traced too.
  bool near_misses = false;
  double extra_radius_earth_radii = 3;  // ExtraRadius
  TraceSettings trace;                  // ET_UT where untabulated, SunElev
};
/// The one-asteroid mode's settings from the project's keys.
TracerSettings TracerSettingsOf(const UMCalcView* view);

class OneAsteroidTracer {
 public:
  /// The period [start_mjd_ut, end_mjd_ut); the orbit under the model with the
  /// bodies of the ephemeris (lent, kept open); parent: the parent of its messages.
  OneAsteroidTracer(ZEDModuleInterface* parent, const TracerSettings& settings,
                    JplEphemeris* ephemeris, const OrbitModel& model, double start_mjd_ut,
                    double end_mjd_ut);
  OneAsteroidTracer(const OneAsteroidTracer&) = delete;
  OneAsteroidTracer& operator=(const OneAsteroidTracer&) = delete;

  /// Traces every shadow passage of the asteroid through the period; stores no
  /// events. 0, 2 when the integration failed, 3 when a star failed.
  int Trace(const AsteroidRecord& asteroid, StarStore* stars);
  /// Collects every traced shadow's lines on the ground into `paths` (lent; null:
  /// none), for their KML files.
  void SetPathSink(std::vector<TracedPath>* paths) { paths_ = paths; }

 private:
  /// p: geocentric J2000 position (AU); t_et and t_ut: MJD of the step. A
  /// star's trace only prints: it cannot fail.
  void TraceCandidates(const AsteroidRecord& asteroid, const Vec3& p, double t_et, double t_ut);
  void TraceStar(const AsteroidRecord& asteroid, const Vec3& p, double t_et, double t_ut,
                 const StarRecord& star);
  /// Opens an event's block at a step on the ground: its header, its traced path.
  void StartEvent(const AsteroidRecord& asteroid, const StarRecord& star, const TraceStep& step,
                  const TraceGround& ground);
  /// A step whose axis misses the Earth: closes the star's block, or (with the
  /// extra radius) opens or continues a block of a near passage.
  void TraceOffEarth(const AsteroidRecord& asteroid, const StarRecord& star, const TraceStep& step);
  /// Adds the step's lines to the open traced path (s: the star's unit direction).
  void RecordPathStep(const Vec3& p, const Vec3& s, double t_et, double t_ut);
  /// Closes the open traced path.
  void FinishPath();

  TracerSettings settings_;
  ZEDTableModule module_;
  JplEphemeris* ephemeris_;
  OrbitForces forces_;
  AdamsSolver solver_;
  double state_[7] = {};
  double start_mjd_, end_mjd_;             // MJD (UT)
  std::unique_ptr<TracePrinter> printer_;  // the output chosen by OutputType
  CandidateList candidates_;
  const StarRecord* star_marker_ = nullptr;  // star of the open trace block, null for none
  // The count of on-Earth steps of all stars (for the POV-Ray text markers) and
  // the axis point of the last update (for the shadow edges, one step behind).
  int marker_counter_ = 1;
  Vec3 previous_axis_point_;
  double previous_axis_time_ = 0.0;  // MJD (UT)
  // The shadows' ground lines for KML files: the open path and its last place.
  std::vector<TracedPath>* paths_ = nullptr;
  bool path_open_ = false;
  bool path_has_place_ = false;
  Vec3 path_place_km_;  // geocentric J2000, true km, of the last step
  double path_place_t_ = 0, path_place_t_et_ = 0;
};
