// The one-asteroid mode: follows one asteroid through the period at the coarse
// step with the engine's own orbit integration and traces every shadow passage
// of the stars near its path, as a ground-track table (OutputType 0), POV-Ray
// scene lines (1) or shadow-path lines (2). Stores no events.
#include "engine/OneAsteroidTracer.h"

#include <cmath>
#include <cstdio>

#include "astro/Frames.h"
#include "base/RunLog.h"
#include "catalogs/AsteroidRecord.h"
#include "config/UMParameterView.h"
#include "engine/CalcMessages.h"
#include "engine/EphemerisGeometry.h"
#include "engine/ShadowGeometry.h"
#include "engine/ShadowPath.h"
#include "engine/TracePrinters.h"
#include "engine/TraceStep.h"
#include "ephem/EphemerisReport.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "starindex/StarStore.h"

TracerSettings TracerSettingsOf(const UMCalcView* view) {
  TracerSettings s;
  s.samples_per_day = view->ScanStep();
  s.output_type = view->OutputType();
  s.near_misses = view->IfExtraRadius() != 0;
  s.extra_radius_earth_radii = view->ExtraRadius();
  s.trace = TraceSettingsOf(view);
  return s;
}

OneAsteroidTracer::OneAsteroidTracer(ZEDModuleInterface* parent, const TracerSettings& settings,
                                     JplEphemeris* ephemeris, const OrbitModel& model,
                                     double start_mjd_ut, double end_mjd_ut)
    : settings_(settings),
      module_(kCalcModuleName, parent, kCalcMessages),
      ephemeris_(ephemeris),
      forces_{ephemeris, model},
      solver_(OrbitSolver(&forces_)),
      start_mjd_(start_mjd_ut),
      end_mjd_(end_mjd_ut),
      printer_(TracePrinter::ForOutputType(settings.output_type, settings.trace.max_sun_alt_deg)) {}

int OneAsteroidTracer::Trace(const AsteroidRecord& asteroid, StarStore* stars) {
  char text[kLineBufferSize];
  std::snprintf(text, sizeof text, "%d %s\n", asteroid.ID, asteroid.Name.c_str());
  module_.Info(kCalcStartAsteroid, text, nullptr);
  star_marker_ = nullptr;
  const int n = settings_.samples_per_day;
  const double step = 1.0 / n;
  forces_.own_number = asteroid.ID;
  state_[0] = 0.0;
  StateFromElements(ElementsOf(asteroid), kGaussK2SixteenDigits, state_);
  double t = asteroid.ObservationEpoch;
  auto delta_t = [&](double mjd) { return DeltaTFor(mjd, settings_.trace.given_et_ut_s); };
  double tout = start_mjd_ + delta_t(start_mjd_) / kSecondsPerDay;
  forces_.ephemeris_failed = false;
  Status status = ToIntegrationFrame(forces_, t, state_);
  if (status.ok()) status = IntegrateTo(&solver_, &forces_, state_, t, tout);
  if (!status.ok()) {
    // A damaged file is said once, by the run that stops on it.
    if (EphemerisDamaged(forces_.ephemeris)) return 2;
    if (status.code == StatusCode::kEphemeris) ReportEphemerisFailure(forces_.ephemeris);
    module_.Error(kCalcIntegration, nullptr, nullptr);
    return 2;
  }
  int k = 0;
  double tc = start_mjd_;
  if (!(tc < end_mjd_ + step / 2)) return 0;
  // The integration from the epoch to the period ended at t: going on from
  // there is the same orbit (unless the model restarts at every output).
  const bool going_on = forces_.model.continuous;
  for (;;) {
    Vec3 g;
    status = IntegrateTo(&solver_, &forces_, state_, t, tout, going_on);
    if (status.ok()) status = AstrometricGeocentricEcliptic(forces_, state_, t, &g);
    if (!status.ok()) {
      if (EphemerisDamaged(forces_.ephemeris)) return 2;
      if (status.code == StatusCode::kEphemeris) ReportEphemerisFailure(forces_.ephemeris);
      module_.Error(kCalcIntegration, nullptr, nullptr);
      return 2;
    }
    const Vec3 p = EquatorFromEcliptic(0.0) * g;
    if (k % n == 0) {
      if (const Status selected = SelectStarsInBox(stars, p, &candidates_); !selected.ok()) {
        ReportSkySearchFailure(selected);
        return 3;
      }
    }
    ++k;
    TraceCandidates(asteroid, p, t, tc);
    tc += step;
    tout = tc + delta_t(tc) / kSecondsPerDay;
    if (!(tc < end_mjd_ + step / 2)) {
      FinishPath();
      return 0;
    }
  }
}

void OneAsteroidTracer::TraceCandidates(const AsteroidRecord& asteroid, const Vec3& p, double t_et,
                                        double t_ut) {
  for (uint32_t i = 0; i < candidates_.count; ++i) {
    const StarRecord& star = *candidates_.stars[i];
    TraceStar(asteroid, p, t_et, t_ut, star);
  }
}

void OneAsteroidTracer::TraceStar(const AsteroidRecord& asteroid, const Vec3& p, double t_et,
                                  double t_ut, const StarRecord& star) {
  const TraceStep step =
      TraceStepAt(ephemeris_, star, p, t_et, t_ut, SkySigmaMajorAt(asteroid, t_ut));
  if (step.axis_distance_km >= kEarthRadiusKm) {
    TraceOffEarth(asteroid, star, step);
    return;
  }
  const TraceGround ground = TraceGroundAt(ephemeris_, step);
  if (!settings_.near_misses) {
    if (star_marker_ != nullptr && star_marker_ != &star) LogPrintf("WARNING: two stars event\n");
    if (star_marker_ == nullptr) StartEvent(asteroid, star, step, ground);
    RecordPathStep(p, Vec3(Polar(step.SeenRa(), step.SeenDec())), t_et, t_ut);
  }
  TraceEdges edges;
  if (printer_->WantsEdges() && t_ut != previous_axis_time_) {
    // Edges join this axis point to the one of the previous step; a point from
    // before this passage (none yet, or another event) makes no edges.
    const bool same_passage = previous_axis_time_ != 0.0 && std::fabs(t_ut - previous_axis_time_) <
                                                                1.5 / settings_.samples_per_day;
    if (same_passage)
      edges = TraceEdgesAt(ephemeris_, step, previous_axis_point_, previous_axis_time_,
                           asteroid.Diameter / 2.0);
    previous_axis_time_ = t_ut;
    previous_axis_point_ = step.AxisPoint();
  }
  printer_->Step(step, ground, edges, marker_counter_);
  ++marker_counter_;
  LogFlush();
}

void OneAsteroidTracer::StartEvent(const AsteroidRecord& asteroid, const StarRecord& star,
                                   const TraceStep& step, const TraceGround& ground) {
  star_marker_ = &star;
  // A block of its own: its first shadow edges do not come from another star or
  // an earlier event.
  previous_axis_point_ = step.AxisPoint();
  previous_axis_time_ = step.t_ut;
  const EventCircumstances c =
      CircumstancesAt(ephemeris_, asteroid, star.Mv, step.p_au, step.s, step.t_et);
  if (paths_ != nullptr) {
    TracedPath traced;
    traced.asteroid = asteroid.ID;
    traced.asteroid_name = asteroid.Name;
    traced.diameter_km = asteroid.Diameter;
    traced.star = star.Id;
    traced.star_mv = star.Mv * 0.01;
    traced.magnitude = c.magnitude;
    traced.drop = c.drop;
    traced.sigma_km = step.sigma_km;
    paths_->push_back(traced);
    path_open_ = true;
    path_has_place_ = false;
  }
  PrintTraceEventStart(asteroid, star, step, EarthBarycentric(ephemeris_, step.t_et), c);
  printer_->Header(step, ground);
}

void OneAsteroidTracer::TraceOffEarth(const AsteroidRecord& asteroid, const StarRecord& star,
                                      const TraceStep& step) {
  if (!settings_.near_misses) {
    if (star_marker_ == &star) {
      PrintTraceEventEnd();
      star_marker_ = nullptr;
      FinishPath();
    }
    return;
  }
  const double limit_km =
      std::min(kEarthRadiusKm + step.sigma_km, settings_.extra_radius_earth_radii * kEarthRadiusKm);
  if (!(step.axis_distance_km < limit_km)) {
    if (star_marker_ == &star) {
      PrintExtraEventEnd();
      star_marker_ = nullptr;
    }
    return;
  }
  if (star_marker_ == nullptr) {
    star_marker_ = &star;
    const EventCircumstances c =
        CircumstancesAt(ephemeris_, asteroid, star.Mv, step.p_au, step.s, step.t_et);
    double lon, lat;
    SubStarPoint(ephemeris_, step.s, step.t_ut, step.dt_seconds, &lon, &lat);
    PrintExtraEventStart(asteroid, star, step, c, lon, lat);
    // A block of its own, as an event's.
    previous_axis_point_ = step.AxisPoint();
    previous_axis_time_ = step.t_ut;
  } else if (star_marker_ != &star) {
    LogPrintf("WARNING: two stars event\n");
  }
  PrintExtraStep(star, step);
}

void OneAsteroidTracer::RecordPathStep(const Vec3& p, const Vec3& s, double t_et, double t_ut) {
  if (!path_open_ || paths_ == nullptr || paths_->empty()) return;
  TracedPath& traced = paths_->back();
  const Vec3 a = kAuKm * p;
  if (path_has_place_) {
    // The motion between the last two steps sets the lines' direction; the first
    // step gets it from the second.
    const Vec3 v = a - path_place_km_;
    auto add = [&](double t, double te, const Vec3& at) {
      const PathSample sample = GroundLinesAt(
          ephemeris_, t, (te - t) * kSecondsPerDay, at, v, s, SunGeocentric(ephemeris_, te),
          traced.diameter_km / 2.0, traced.sigma_km, settings_.trace.max_sun_alt_deg);
      traced.path.samples.push_back(sample);
      // The steps at whole minutes, less the rounding the step sums carry.
      const double minutes = t * kMinutesPerDay;
      if (std::fabs(minutes - std::round(minutes)) <
          0.25 * kMinutesPerDay / settings_.samples_per_day)
        traced.path.minutes.push_back(sample);
    };
    if (traced.path.samples.empty()) add(path_place_t_, path_place_t_et_, path_place_km_);
    add(t_ut, t_et, a);
  }
  path_place_km_ = a;
  path_place_t_ = t_ut;
  path_place_t_et_ = t_et;
  path_has_place_ = true;
}

void OneAsteroidTracer::FinishPath() {
  if (!path_open_ || paths_ == nullptr || paths_->empty()) return;
  path_open_ = false;
  path_has_place_ = false;
  GroundPath& path = paths_->back().path;
  if (path.samples.empty()) {
    paths_->pop_back();  // one step only: no line to draw
    return;
  }
  path.max_sun_alt_deg = settings_.trace.max_sun_alt_deg;
  SetSubsolarPoint(ephemeris_, (path.samples.front().t_ut + path.samples.back().t_ut) / 2.0,
                   (path_place_t_et_ - path_place_t_) * kSecondsPerDay, &path);
}
