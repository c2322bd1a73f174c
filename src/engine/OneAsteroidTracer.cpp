// The one-asteroid mode: follows one asteroid through the period at the coarse
// step with the engine's own orbit integration and traces every shadow passage
// of the stars near its path, as a ground-track table (OutputType 0), POV-Ray
// scene lines (1) or shadow-path lines (2). Stores no events.
#include "engine/OneAsteroidTracer.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/EarthRotation.h"
#include "astro/Frames.h"
#include "base/RunLog.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/UncertaintySource.h"
#include "config/UMParameterView.h"
#include "engine/CalcMessages.h"
#include "engine/EphemerisGeometry.h"
#include "engine/ShadowGeometry.h"
#include "engine/ShadowPath.h"
#include "ephem/EphemerisFrames.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "starindex/StarStore.h"

namespace {}  // namespace

OneAsteroidTracer::OneAsteroidTracer(UMCalcView* view, JplEphemeris* ephemeris,
                                     const OrbitModel& model, double start_mjd_ut,
                                     double end_mjd_ut)
    : view_(view),
      module_(kCalcModuleName, view, kCalcMessages),
      ephemeris_(ephemeris),
      forces_{ephemeris, model},
      solver_(OrbitSolver(&forces_)),
      start_mjd_(start_mjd_ut),
      end_mjd_(end_mjd_ut) {}

int OneAsteroidTracer::Trace(const AsteroidRecord& asteroid, StarStore* stars) {
  char text[kLineBufferSize];
  std::snprintf(text, sizeof text, "%d %s\n", asteroid.ID, asteroid.Name.c_str());
  module_.Info(kCalcStartAsteroid, text, nullptr);
  star_marker_ = nullptr;
  const int n = view_->ScanStep();
  const double step = 1.0 / n;
  forces_.own_number = asteroid.ID;
  state_[0] = 0.0;
  StateFromElements(ElementsOf(asteroid), kGaussK2SixteenDigits, state_);
  double t = asteroid.ObservationEpoch;
  auto delta_t = [&](double mjd) { return DeltaTFor(mjd, view_->GivenEtUt()); };
  double tout = start_mjd_ + delta_t(start_mjd_) / kSecondsPerDay;
  forces_.ephemeris_failed = false;
  if (!ToIntegrationFrame(forces_, t, state_) ||
      IntegrateTo(&solver_, &forces_, state_, t, tout) != 0) {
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
    if (IntegrateTo(&solver_, &forces_, state_, t, tout, going_on) != 0 ||
        !AstrometricGeocentricEcliptic(forces_, state_, t, &g)) {
      module_.Error(kCalcIntegration, nullptr, nullptr);
      return 2;
    }
    const Vec3 p = EquatorFromEcliptic(0.0) * g;
    if (k % n == 0 && SelectStarsInBox(stars, p, &candidates_) != 0) return 3;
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

namespace {
// The extra-radius blocks name a star of the 27-byte catalog by its number alone.
std::string ExtraStarText(const StarId& id) {
  return id.Kind == kStarIdLegacy ? std::to_string(LegacyNumber(id)) : StarIdText(id);
}
}  // namespace

void OneAsteroidTracer::TraceCandidates(const AsteroidRecord& asteroid, const Vec3& p, double t_et,
                                        double t_ut) {
  for (uint32_t i = 0; i < candidates_.count; ++i) {
    const StarRecord& star = *candidates_.stars[i];
    TraceStar(asteroid, p, t_et, t_ut, star);
  }
}

void OneAsteroidTracer::TraceStar(const AsteroidRecord& asteroid, const Vec3& p, double t_et,
                                  double t_ut, const StarRecord& star) {
  double dra = 0.0, ddec = 0.0;
  if (star.Parallax != 0.0f)
    StarParallaxShift(ephemeris_, star.RA(), star.Dec(), t_et, star.Parallax, &ddec, &dra);
  double ra_e, dec_e;
  StarPlaceAt(star, t_et, &ra_e, &dec_e);
  const Vec3 s = StretchedDirection(ra_e + dra, dec_e + ddec);
  const Vec3 a = kAuKm * Stretch(p);
  double w;
  const double d = AxisDistance(a, s, &w);
  const double u = asteroid.EphemerisUncertainty;
  const int output = view_->OutputType();
  const double dt_seconds = (t_et - t_ut) * kSecondsPerDay;

  if (d >= kEarthRadiusKm) {
    if (view_->IfExtraRadius() != 0) {
      const double lim = std::min(kEarthRadiusKm + w * u, view_->ExtraRadius() * kEarthRadiusKm);
      if (d < lim) {
        if (star_marker_ == nullptr) {
          star_marker_ = &star;
          const EventCircumstances c = CircumstancesAt(ephemeris_, asteroid, star.Mv, p, s, t_et);
          LogPrintf(
              "============================== Start extra event ===============================\n");
          LogPrintf("------------------------ Start event -------------------------------\n");
          LogPrintf("Asteroid: %d %s\n", asteroid.ID, asteroid.Name.c_str());
          LogPrintf("Star: %s", ExtraStarText(star.Id).c_str());
          LogPrintf(" Mv=%5.2f", star.Mv * 0.01);
          LogPrintf(" RA = ");
          LogStream(AngleText(ra_e * kRadToDeg / 15.0, DegMinSecFrac));
          LogPrintf(" Dec = ");
          LogStream(AngleText(dec_e * kRadToDeg, DegMinSecFrac));
          LogPrintf(" RA = %lf Dec = %lf\n", ra_e * kRadToDeg, dec_e * kRadToDeg);
          LogPrintf("Diameter = %lf Brightness = %5.2lf Delta = %5.2lf Uncertainty = %lf( %lf )\n",
                    asteroid.Diameter, c.magnitude, c.drop, u * kArcsecPerRadian, w * u);
          LogPrintf("Sun dist = %5.1lf Moon dist = %5.1lf Moon phase = %5.1lf%%\n\n",
                    c.sun_dist * kRadToDeg, c.moon_dist * kRadToDeg, c.moon_phase);
          double lon, lat;
          SubStarPoint(ephemeris_, s, t_ut, dt_seconds, &lon, &lat);
          LogPrintf("location geocentricToCartesian(<%lf, %lf, %lf>)\n\n", lat * kRadToDeg,
                    lon * kRadToDeg, 2000.0);
          // A block of its own: its first shadow edges do not come from another
          // star or an earlier event.
          previous_axis_point_ = a - w * s;
          previous_axis_time_ = t_ut;
        } else if (star_marker_ != &star) {
          LogPrintf("WARNING: two stars event\n");
        }
        LogFlush();
        LogStream(DateText(t_ut, DateHourMinSec));
        LogWrite("\n");
        LogFlush();
        LogPrintf("Star: %s %lf %lf\n", ExtraStarText(star.Id).c_str(), star.RA() * kRadToDeg,
                  star.Dec() * kRadToDeg);
        LogPrintf("r0 = %lf\n\n", d);
        LogFlush();
        return;
      }
      if (star_marker_ == &star) {
        LogPrintf("========================== End extra event ===============================\n");
        LogFlush();
        star_marker_ = nullptr;
      }
      return;
    }
    if (star_marker_ == &star) {
      LogPrintf("--------------------------- End event ---------------------------------\n");
      LogFlush();
      star_marker_ = nullptr;
      FinishPath();
    }
    return;
  }

  const Vec3 point = ShadowPoint(a, s);
  const Mat3 earth = EarthRotation(ephemeris_, t_ut, dt_seconds);
  double lon, lat;
  GroundPositionIn(earth, point, &lon, &lat);
  if (view_->IfExtraRadius() == 0) {
    if (star_marker_ != nullptr && star_marker_ != &star) LogPrintf("WARNING: two stars event\n");
    if (star_marker_ == nullptr) {
      star_marker_ = &star;
      LogPrintf("------------------------ Start event -------------------------------\n");
      LogPrintf("Asteroid: %d %s\n", asteroid.ID, asteroid.Name.c_str());
      LogPrintf("Star: %s", StarIdText(star.Id).c_str());
      LogPrintf(" Mv=%5.2f\n", star.Mv * 0.01);
      LogPrintf(" RA = ");
      LogStream(AngleText((ra_e + dra) * kRadToDeg / 15.0, DegMinSecFrac));
      LogPrintf(" Dec = ");
      LogStream(AngleText((dec_e + ddec) * kRadToDeg, DegMinSecFrac));
      LogPrintf(" RA = %lf Dec = %lf\n", (ra_e + dra) * kRadToDeg, (dec_e + ddec) * kRadToDeg);
      LogPrintf(" RA_Catalog = ");
      LogStream(AngleText(star.RA() * kRadToDeg / 15.0, DegMinSecFrac));
      LogPrintf(" Dec_Catalog = ");
      LogStream(AngleText(star.Dec() * kRadToDeg, DegMinSecFrac));
      LogPrintf(" RA_Catalog = %11.9lf Dec_Catalog = %11.9lf\n", star.RA() * kRadToDeg,
                star.Dec() * kRadToDeg);
      LogPrintf(" pmRA = %4.2lfmas/year pmDec = %4.2lfmas/year\n",
                static_cast<double>(star.pmRA) * kMasPerRadian,
                static_cast<double>(star.pmDec) * kMasPerRadian);
      LogPrintf(" Parallax = %6.2lfmas ParallaxAlpha = %7.3lfmas ParallaxDelta = %7.3lfmas\n",
                static_cast<double>(star.Parallax) * kMasPerRadian, dra * kMasPerRadian,
                ddec * kMasPerRadian);
      const Vec3 earth_bary = EarthBarycentric(ephemeris_, t_et);
      LogPrintf(" rEarthBary[ x ] = %lf rEarthBary[ y ] = %lf rEarthBary[ z ] = %lf\n",
                earth_bary.x(), earth_bary.y(), earth_bary.z());
      previous_axis_point_ = a - w * s;
      previous_axis_time_ = t_ut;
      const EventCircumstances c = CircumstancesAt(ephemeris_, asteroid, star.Mv, p, s, t_et);
      if (paths_ != nullptr) {
        TracedPath traced;
        traced.asteroid = asteroid.ID;
        traced.asteroid_name = asteroid.Name;
        traced.diameter_km = asteroid.Diameter;
        traced.star = star.Id;
        traced.star_mv = star.Mv * 0.01;
        traced.magnitude = c.magnitude;
        traced.drop = c.drop;
        traced.sigma_km = w * u;
        paths_->push_back(traced);
        path_open_ = true;
        path_has_place_ = false;
      }
      LogPrintf(
          "Diameter = %5.1lf Brightness = %5.2lf Delta = %5.2lf Uncertainty = %5.3lf( %3.0lf )%s\n",
          asteroid.Diameter, c.magnitude, c.drop, u * kArcsecPerRadian, w * u,
          asteroid.UncertaintySource == kUncertaintyPlaceholder ? " PLACEHOLDER: not measured"
                                                                : "");
      LogPrintf("Sun dist = %5.1lf Moon dist = %5.1lf Moon phase = %5.1lf%%\n",
                c.sun_dist * kRadToDeg, c.moon_dist * kRadToDeg, c.moon_phase);
      LogFlush();
      LogStream(DateText(t_ut, DateOnly));
      LogPrintf("\n\n");
      if (output == 0) {
        LogPrintf(
            "     Date/Time            Long                    Lat               Star alt Sun "
            "alt\n");
      } else if (output == 1) {
        double slon, slat;
        SubStarPoint(ephemeris_, s, t_ut, dt_seconds, &slon, &slat);
        LogPrintf("location geocentricToCartesian(<%lf, %lf, %lf>)\n\n", slat * kRadToDeg,
                  slon * kRadToDeg, 2000.0);
      } else if (output == 2) {
        LogPrintf("Umbracast Shadow Path\n");
      }
    }
  }
  if (view_->IfExtraRadius() == 0)
    RecordPathStep(p, Vec3(Polar(ra_e + dra, dec_e + ddec)), t_et, t_ut);
  if (marker_counter_ % 10 == 0 && output == 1) {
    LogPrintf(" TextMarker(<%f, %f, 0>, T_White, 2.5,\"", lat * kRadToDeg, lon * kRadToDeg);
    LogFlush();
    LogStream(DateText(t_ut, DateHourMinSec));
    LogFlush();
    LogPrintf("\", 0)\n");
  }
  ++marker_counter_;

  if (output == 0) {
    const Vec3 zenith = ZenithDirection(earth, lon, lat);
    const double star_alt = AltitudeOfUnit(zenith, s);
    const double sun_alt = AltitudeOf(zenith, SunGeocentric(ephemeris_, t_et));
    if (view_->SunElev() >= sun_alt * kRadToDeg) {
      int year, month, day, hour, minute;
      double seconds;
      CalendarTimeFromMjd(t_ut, &year, &month, &day, &hour, &minute, &seconds);
      const SexagesimalParts lo = RoundedSexagesimal(lon * kRadToDeg, 1);
      const SexagesimalParts la = RoundedSexagesimal(lat * kRadToDeg, 1);
      LogPrintf("%d/%02d/%02d %02d:%02d:%04.1lf", year, month, day, hour, minute, seconds);
      LogPrintf(" %8.3lf(%4so%02d'%04.1lf\") %7.3lf(%4so%02d'%04.1lf\") %7.1lf %7.1lf\n",
                lon * kRadToDeg, SignedWhole(lo).c_str(), lo.m, lo.s, lat * kRadToDeg,
                SignedWhole(la).c_str(), la.m, la.s, star_alt * kRadToDeg, sun_alt * kRadToDeg);
    }
    LogFlush();
    return;
  }

  double lon1 = DBL_MAX, lat1 = DBL_MAX, lon2 = DBL_MAX, lat2 = DBL_MAX;
  double lon1s = DBL_MAX, lat1s = DBL_MAX, lon2s = DBL_MAX, lat2s = DBL_MAX;
  if (t_ut != previous_axis_time_) {
    const Vec3 axis_point = a - w * s;
    // Edges join this axis point to the one of the previous step; a point from
    // before this passage (none yet, or another event) makes no edges.
    const bool same_passage = previous_axis_time_ != 0.0 &&
                              std::fabs(t_ut - previous_axis_time_) < 1.5 / view_->ScanStep();
    if (same_passage) {
      // The edges of this step, beside this step's centre: taken from the
      // current axis point, the motion back to the previous one giving the
      // direction (reversed, so the two sides trade places).
      ShadowGroundPoints(ephemeris_, t_ut, previous_axis_time_, axis_point, previous_axis_point_, s,
                         asteroid.Diameter / 2.0, &lon2, &lat2, &lon1, &lat1, dt_seconds);
      ShadowGroundPoints(ephemeris_, t_ut, previous_axis_time_, axis_point, previous_axis_point_, s,
                         asteroid.Diameter / 2.0 + w * u, &lon2s, &lat2s, &lon1s, &lat1s,
                         dt_seconds);
    }
    previous_axis_time_ = t_ut;
    previous_axis_point_ = axis_point;
  }
  if (output == 1) {
    const double pairs[4][2] = {{lat1, lon1}, {lat2, lon2}, {lat1s, lon1s}, {lat2s, lon2s}};
    for (const auto& pair : pairs) {
      if (pair[0] == DBL_MAX || pair[1] == DBL_MAX) continue;
      LogPrintf("sphere {<0, 0, 0>, 5 texture { T_Gold_2E } putOnEarth(<%f, %f, 0>)}\n",
                pair[0] * kRadToDeg, pair[1] * kRadToDeg);
    }
  } else if (output == 2) {
    const double all[] = {lat1s, lon1s, lat1, lon1, lat2, lon2, lat2s, lon2s};
    bool set = true;
    for (double x : all) set = set && x != DBL_MAX;
    if (set) {
      LogFlush();
      LogStream(DateText(t_ut, DateHourMinSec));
      LogFlush();
      LogPrintf(",%8.5lf,%8.5lf,%8.5lf,%8.5lf,%8.5lf,%8.5lf,%8.5lf,%8.5lf,%8.5lf,%8.5lf\n",
                lat1s * kRadToDeg, lon1s * kRadToDeg, lat1 * kRadToDeg, lon1 * kRadToDeg,
                lat * kRadToDeg, lon * kRadToDeg, lat2 * kRadToDeg, lon2 * kRadToDeg,
                lat2s * kRadToDeg, lon2s * kRadToDeg);
    }
  }
  LogFlush();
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
          traced.diameter_km / 2.0, traced.sigma_km, view_->SunElev());
      traced.path.samples.push_back(sample);
      // The steps at whole minutes, less the rounding the step sums carry.
      const double minutes = t * kMinutesPerDay;
      if (std::fabs(minutes - std::round(minutes)) < 0.25 * kMinutesPerDay / view_->ScanStep())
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
  path.max_sun_alt_deg = view_->SunElev();
  SetSubsolarPoint(ephemeris_, (path.samples.front().t_ut + path.samples.back().t_ut) / 2.0,
                   (path_place_t_et_ - path_place_t_) * kSecondsPerDay, &path);
}
