// The search of one asteroid's path for stars whose shadow touches the Earth:
// the day's Chebyshev fit sampled ScanStep times against the sky's stars in its
// box (the coarse scan), the fine scan on the fit at a sixtieth of the step that
// finds the passage's begin and end, and the event it stores.
#include "engine/CloseApproachSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "astro/Calendar.h"
#include "astro/Frames.h"
#include "astro/SkyEllipse.h"
#include "astro/StarSize.h"
#include "base/RunLog.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/UncertaintySource.h"
#include "config/UMParameterView.h"
#include "engine/CalcMessages.h"
#include "engine/EphemerisGeometry.h"
#include "engine/OrbitStates.h"
#include "engine/ShadowGeometry.h"
#include "engine/SiteSearch.h"
#include "engine/SkyCovariance.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"
#include "starcat/StarCatalogFile.h"
#include "starindex/StarStore.h"

namespace {
constexpr int kChebDegree = 11;
}  // namespace

ScanSettings ScanSettingsOf(const UMCalcView* view) {
  ScanSettings s;
  s.samples_per_day = view->ScanStep();
  s.extra_radius_earth_radii = view->ExtraRadius();
  s.trace = TraceSettingsOf(view);
  return s;
}

CloseApproachSearch::CloseApproachSearch(ZEDModuleInterface* parent, JplEphemeris* ephemeris,
                                         const OrbitModel& model, double start_mjd_ut,
                                         double end_mjd_ut, const ScanSettings& settings)
    : parent_(parent),
      module_(kCalcModuleName, parent, kCalcMessages),
      ephemeris_(ephemeris),
      model_(model),
      start_mjd_(start_mjd_ut),
      end_mjd_(end_mjd_ut),
      scan_step_(settings.samples_per_day),
      max_reach_km_(settings.extra_radius_earth_radii * kEarthRadiusKm),
      given_et_ut_s_(settings.trace.given_et_ut_s),
      path_samples_(static_cast<size_t>(scan_step_)),
      path_km_(static_cast<size_t>(scan_step_)),
      sample_times_(static_cast<size_t>(scan_step_)),
      sample_ready_(static_cast<size_t>(scan_step_)),
      trace_(parent, settings.trace, ephemeris) {}

int CloseApproachSearch::ScanAsteroid(const AsteroidRecord& asteroid, StarStore* stars,
                                      EventList* events) {
  const int n = scan_step_;
  const double step = 1.0 / n;
  passed_over_ = std::make_unique<EventList>();
  sky_ = &stars->Sky();
  char text[kLineBufferSize];
  std::snprintf(text, sizeof text, "%d %s\n", asteroid.ID, asteroid.Name.c_str());
  module_.Info(kCalcStartAsteroid, text, nullptr);
  const uint64_t identity =
      carried_ != nullptr || state_sink_ != nullptr ? OrbitRecordIdentity(asteroid) : 0;
  const CarriedState* carried = CarriedStateAtStart(asteroid.ID, identity);
  std::unique_ptr<AsteroidPositionSource> made;
  if (carried != nullptr) {
    carried_->CountUse();
    OrbitState state;
    for (int i = 0; i < 7; ++i) state.y[i] = carried->y[i];
    state.t_et = carried->t_et;
    state.in_integration_frame = true;
    made = std::make_unique<AsteroidPositionSource>(parent_, ephemeris_, model_, asteroid.ID, state,
                                                    given_et_ut_s_, 0.0);
  } else {
    made = std::make_unique<AsteroidPositionSource>(parent_, ephemeris_, model_, asteroid.ID,
                                                    ElementsOf(asteroid), given_et_ut_s_, 0.0, 0.0);
  }
  AsteroidPositionSource& source = *made;
  int result = 0;
  double cx[kChebDegree + 1], cy[kChebDegree + 1], cz[kChebDegree + 1];
  // The fine scan and the stored path of an event start from the orbit's state
  // before the day's fit: the same orbit the day was scanned with (or, when
  // the integration restarts at every output, the catalog's state).
  const OrbitState catalog_state = source.Calc().Snapshot();
  bool incomplete = false;
  for (double t = start_mjd_; t < end_mjd_;) {
    const double t1 = t + 1.0;
    day_start_ = model_.continuous ? source.Calc().Snapshot() : catalog_state;
    ChebFit(&source, kChebDegree, t, t1, cx, cy, cz);
    if (EphemerisDamaged(ephemeris_)) return kEphemerisDamaged;
    if (source.Failed()) {
      // Every later day would fail the same way: the asteroid ends here, the
      // run goes on without it.
      std::snprintf(text, sizeof text,
                    "Asteroid %d %s: its orbit cannot be computed from MJD %.1f (epoch MJD "
                    "%.1f); skipped from that day on, the run is incomplete.\n",
                    asteroid.ID, TrimmedName(asteroid).c_str(), t, asteroid.ObservationEpoch);
      module_.Warning(ZEDModule::kDetailOnly, text, nullptr);
      return kIncomplete;
    }
    if (!skip_empty_sky_ || PathMayMeetStars(stars->Sky(), kChebDegree, cx, cy, cz, t, t1)) {
      ZEDCheb cheb(parent_, kChebDegree, cx, cy, cz, t, t1);
      day_fit_ = &cheb;
      // The samples' times; each sample is computed when first asked (most
      // of a day's are never: the candidates' scans step over them).
      double ts = t;
      for (int i = 0; i < n; ++i, ts += step) sample_times_[static_cast<size_t>(i)] = ts;
      std::fill(sample_ready_.begin(), sample_ready_.end(), 0);
      if (sample_times_[static_cast<size_t>(n - 1)] > t1) {  // outside the fit
        LogPrintf("ERROR: pZEDCheb->Value1\n");
        LogFlush();
        result = kOutsideTheDaysFit;
        break;
      }
      BoundDaysPath(cx, cy, cz, n);
      const PathExtent extent =
          PathExtentOf(n, path_step_au_, [this](int i) -> const Vec3& { return Sample(i); });
      // A full candidate list would lose stars: the day is skipped whole, and said.
      if (const Status selected = SelectStarsAlongPath(stars->Sky(), extent, &candidates_);
          !selected.ok()) {
        ReportSkySearchFailure(selected);
        std::snprintf(text, sizeof text,
                      "Asteroid %d %s, MJD %.1f: the day's stars cannot all be searched; the "
                      "day is skipped, the run is incomplete.\n",
                      asteroid.ID, TrimmedName(asteroid).c_str(), t);
        module_.Warning(ZEDModule::kDetailOnly, text, nullptr);
        incomplete = true;
        t = t1;
        continue;
      }
      for (uint32_t c = 0; c < candidates_.count; ++c) {
        const int r = ScanStar(asteroid, *candidates_.stars[c], events, t, t1, step, n);
        if (EphemerisDamaged(ephemeris_)) {
          day_fit_ = nullptr;
          return kEphemerisDamaged;
        }
        // A passage shorter than the fine step was said and stores nothing;
        // any other failure leaves an event unfound: the run is not complete.
        if (r != kScanned && r != kPassageTooShort) {
          std::snprintf(text, sizeof text,
                        "Asteroid %d %s and star %s: the passage could not be computed; the "
                        "star is skipped, the run is incomplete.\n",
                        asteroid.ID, TrimmedName(asteroid).c_str(),
                        StarIdText(candidates_.stars[c]->Id).c_str());
          module_.Warning(ZEDModule::kDetailOnly, text, nullptr);
          incomplete = true;
        }
      }
    }
    day_fit_ = nullptr;
    t = t1;
  }
  if (EphemerisDamaged(ephemeris_)) return kEphemerisDamaged;
  if (state_sink_ != nullptr && result == 0 && !source.Failed()) {
    // The state at the last day's end, where the next period begins.
    const OrbitState end = source.Calc().Snapshot();
    if (end.in_integration_frame) {
      CarriedState s;
      s.number = asteroid.ID;
      s.identity = identity;
      s.t_et = end.t_et;
      for (int i = 0; i < 7; ++i) s.y[i] = end.y[i];
      state_sink_->Add(s);
    }
  }
  return result == 0 && incomplete ? kIncomplete : result;
}

const CarriedState* CloseApproachSearch::CarriedStateAtStart(int32_t number,
                                                             uint64_t identity) const {
  if (carried_ == nullptr || !(start_mjd_ < end_mjd_)) return nullptr;
  const CarriedState* s = carried_->Find(number, identity);
  // The period's first instant on the orbit's clock, with a little slack for
  // the same instant rounded another way (a run's states lie at the last node
  // of its last day, minutes before the next day).
  const double start_et = start_mjd_ + DeltaTSeconds(start_mjd_) / kSecondsPerDay;
  constexpr double kSameInstantDays = 1e-9;  // 86 microseconds
  return s != nullptr && s->t_et <= start_et + kSameInstantDays ? s : nullptr;
}

bool PathMayMeetStars(const StarSky& sky, int degree, const double* cx, const double* cy,
                      const double* cz, double t_ut, double t1_ut) {
  // A few points of the day's path and a bound of how far the path strays
  // between them: |p(tau) - p(tau_j)| <= |tau - tau_j| max |p'|, and
  // |T_k'| <= k^2 on [-1, 1].
  constexpr int kPoints = 33;
  ZEDCheb cheb(nullptr, degree, cx, cy, cz, t_ut, t1_ut);
  double bound[3] = {0, 0, 0};
  const double* c[3] = {cx, cy, cz};
  for (int k = 1; k <= degree; ++k)
    for (int j = 0; j < 3; ++j) bound[j] += static_cast<double>(k * k) * std::fabs(c[j][k]);
  const double half_gap = 1.0 / (kPoints - 1);  // of tau, which spans 2
  const double stray =
      half_gap * std::sqrt(bound[0] * bound[0] + bound[1] * bound[1] + bound[2] * bound[2]);
  Vec3 points[kPoints];
  double nearest = 1e300;
  for (int i = 0; i < kPoints; ++i) {
    const double ts = i == kPoints - 1 ? t1_ut : t_ut + (t1_ut - t_ut) * i / (kPoints - 1);
    if (cheb.Value1(ts, &points[i]) != 0) return true;
    nearest = std::min(nearest, Norm(points[i]));
  }
  // The angle between a point and one at most `stray` from it.
  if (!(stray < 0.5 * nearest)) return true;
  return PathBoxMayHoldStars(sky, points, kPoints, std::asin(stray / (nearest - stray)));
}

const Vec3& CloseApproachSearch::Sample(int i) {
  const size_t k = static_cast<size_t>(i);
  if ((sample_ready_[k] & 1) == 0) {
    day_fit_->Value1(sample_times_[k], &path_samples_[k]);  // within the fit: checked
    sample_ready_[k] |= 1;
  }
  return path_samples_[k];
}

const Vec3& CloseApproachSearch::SampleKm(int i) {
  const size_t k = static_cast<size_t>(i);
  if ((sample_ready_[k] & 2) == 0) {
    path_km_[k] = kAuKm * Stretch(Sample(i));
    sample_ready_[k] |= 2;
  }
  return path_km_[k];
}

void CloseApproachSearch::BoundDaysPath(const double* cx, const double* cy, const double* cz,
                                        int n) {
  // |T_k| <= 1 and |T_k'| <= k^2 on [-1, 1]; a sample step is 2 / n of tau.
  const double* c[3] = {cx, cy, cz};
  double slope[3] = {0, 0, 0}, reach[3] = {0, 0, 0};
  for (int j = 0; j < 3; ++j) {
    reach[j] = 0.5 * std::fabs(c[j][0]);
    for (int k = 1; k <= kChebDegree; ++k) {
      slope[j] += static_cast<double>(k * k) * std::fabs(c[j][k]);
      reach[j] += std::fabs(c[j][k]);
    }
  }
  const double dtau = 2.0 / n;
  path_step_au_ = dtau * Norm(Vec3(slope[0], slope[1], slope[2]));
  path_step_km_ = kAuKm * dtau * Norm(Stretch(Vec3(slope[0], slope[1], slope[2])));
  path_far_km_ = kAuKm * Norm(Stretch(Vec3(reach[0], reach[1], reach[2])));
}

double CloseApproachSearch::DeltaTSeconds(double t_ut) const {
  return DeltaTFor(t_ut, given_et_ut_s_);
}

int CloseApproachSearch::ScanStar(const AsteroidRecord& asteroid, const StarRecord& star,
                                  EventList* events, double t, double t1, double step, int n) {
  const double t_et = t + DeltaTSeconds(t) / kSecondsPerDay;
  const Vec3 s = StarDirection(ephemeris_, star, t_et, true);
  const double max_r = max_reach_km_;
  const double sky_sigma_rad = SkySigmaMajorAt(asteroid, t);
  if (!(t < t1)) return 0;
  int result = 0;
  int i = 0;
  double tc = t;
  bool passage_near_place = false;  // the passage under way may come near a place
  // The axis distance moves by at most the path's step from one sample to the
  // next (the distance from a line is 1-Lipschitz): a sample far beyond the
  // largest limit of the day vouches for the samples after it. The margin
  // covers the rounding of AxisDistance's difference of squares (|a|^2 ulp).
  double far_limit = std::min(max_r, kEarthRadiusKm + path_far_km_ * std::fabs(sky_sigma_rad));
  far_limit += 1e-12 * path_far_km_ * path_far_km_ / kEarthRadiusKm + 1.0;
  const bool may_pass_over = std::isfinite(far_limit) && path_step_km_ > 0.0;
  for (;;) {
    if (i >= n) {
      LogPrintf("WARNING: ScanStep = %d CurrentStep = %d\n", n, i);
      LogFlush();
      return result;
    }
    const Vec3& a = SampleKm(i);
    double w;
    const double d = AxisDistance(a, s, &w);
    double lim = kEarthRadiusKm + w * sky_sigma_rad;
    if (lim > max_r) lim = max_r;
    // Searching for places: a passage (the samples within reach of the Earth,
    // from its first) whose axis never comes near one is passed over whole,
    // never fine-scanned; one that may is scanned from its first sample, as
    // the whole Earth's search scans it, so that its event is the same.
    if (d < lim && sites_ != nullptr && !sites_->Empty() && !passage_near_place) {
      const double star_mas = StarSigmaAtMas(star, JulianYearOfMjd(tc));
      Vec3 previous = SampleKm(i > 0 ? i - 1 : i);
      int j = i;
      double tj = tc;
      // A passage under way at the run's first instant began before it, where
      // the place may have seen it: it is scanned as the whole search scans it.
      bool may = i == 0 && t == start_mjd_;
      for (; j < n && tj < t1; ++j, tj += step) {
        const Vec3& aj = SampleKm(j);
        double wj;
        const double dj = AxisDistance(aj, s, &wj);
        const double reach = asteroid.Diameter / 2.0 + wj * sky_sigma_rad +
                             (std::isnan(star_mas) ? 0.0 : wj * star_mas * kMasToRad);
        if (sites_->MayPass(ephemeris_, tj, DeltaTSeconds(tj), previous, aj, s, reach, step)) {
          may = true;
          break;
        }
        double limj = kEarthRadiusKm + wj * sky_sigma_rad;
        if (limj > max_r) limj = max_r;
        if (!(dj < limj)) break;  // the passage's end, its last segment asked
        previous = aj;
      }
      // A passage that runs on into the next day is scanned as the whole
      // search scans it (its event spans the midnight): the second by second
      // measure decides.
      if (!may && !(j < n && tj < t1)) may = true;
      if (!may) {
        // Past the passage, by the steps the whole search would take.
        while (i < j) {
          tc += step;
          ++i;
        }
        if (!(tc < t1)) return result;
        continue;
      }
      passage_near_place = true;
    }
    if (!(d < lim)) passage_near_place = false;
    if (d < lim) {
      const auto of_star = [&](const OccultationEvent& found) {
        return IsEventOfStar(found, star);
      };
      // The fine scan that found an event began a sample before the passage's
      // first: a sample up to a step before its span (or after it) is of it,
      // whether the event was found by this run or read from an earlier one.
      const OccultationEvent* e = events->FindEvent(asteroid.ID, star.Id, tc, of_star, step);
      if (e == nullptr && earlier_ != nullptr)
        e = earlier_->FindEvent(asteroid.ID, star.Id, tc, of_star, step);
      if (e == nullptr && sites_ != nullptr && !sites_->Empty())
        e = passed_over_->FindEvent(asteroid.ID, star.Id, tc, of_star, step);
      if (e != nullptr) {
        i = static_cast<int>((e->EndOccTime - t) / step) + 1;
        tc = t + i * step;
      } else {
        // The fine scan starts a sample before the passage's first; one under
        // way at the run's first instant is followed back on the orbit to
        // where it began, so that its event is whole.
        const int back =
            i == 0 && t == start_mjd_ ? SamplesBackToPassageStart(asteroid, s, t, step, lim) : 1;
        tc -= back * step;
        i -= back;
        const int r = CreateOccultationEvent(asteroid, star, events, s, tc, i, step, lim);
        if (r != 0) {
          LogPrintf("ERROR: CreateOccultationEvent\n");
          LogFlush();
          return r;
        }
      }
    }
    tc += step;
    ++i;
    if (!(tc < t1)) return result;
    if (may_pass_over && !(d < lim) && d > far_limit) {
      // The samples that surely stay out of reach, stepped over as the loop
      // above would step (the same times, the same checks). On the day's
      // grid the sums of the steps are the samples' own times, which rise:
      // the last of them tells what the loop below would find.
      const double passed = std::floor((d - far_limit) / path_step_km_);
      if (passed >= 1.0 && i < n && tc == sample_times_[static_cast<size_t>(i)]) {
        const int j = passed >= n - i ? n : i + static_cast<int>(passed);
        tc = j < n ? sample_times_[static_cast<size_t>(j)]
                   : sample_times_[static_cast<size_t>(n - 1)] + step;
        i = j;
        if (!(tc < t1)) return result;
        continue;
      }
      for (double k = passed; k >= 1.0; k -= 1.0) {
        if (i >= n) break;
        tc += step;
        ++i;
        if (!(tc < t1)) return result;
      }
    }
  }
}

int CloseApproachSearch::CreateOccultationEvent(const AsteroidRecord& asteroid,
                                                const StarRecord& star, EventList* events,
                                                const Vec3& s, double& tc, int& i, double step,
                                                double lim) {
  const double fine = step / 60.0;
  double t = tc;
  // The passage's fine steps are taken on the day's fit, which the orbit was
  // fitted to at its Chebyshev nodes; past the day's end, on the orbit itself.
  std::unique_ptr<UMAstOrbCalc> prop;
  const double limit_date = t + 2.0 * step;
  bool begun = false, previous_valid = false;
  double begin = 0.0, max_duration = 0.0;
  int count = 0, central = 0, result = 0;
  Vec3 position, previous;
  auto process = [&]() {
    if (day_fit_ != nullptr && t <= day_fit_->End() && day_fit_->Value1(t, &position) == 0)
      return true;
    if (prop == nullptr)
      prop = std::make_unique<UMAstOrbCalc>(parent_, ephemeris_, model_, asteroid.ID, day_start_,
                                            given_et_ut_s_, 0.0);
    if (prop->ProcessAsteroid(t, &position) != 0) {
      LogPrintf("ERROR: CreateOccultationEvent ProcessAsteroid\n");
      LogFlush();
      result = kPassageFailed;
      return false;
    }
    return true;
  };
  if (process()) {
    for (;;) {
      const Vec3 a = kAuKm * Stretch(position);
      const double d = AxisDistance(a, s);
      if (d < lim) {
        if (d < kEarthRadiusKm) {
          central = 1;
          const Vec3 p = ShadowPoint(a, s);
          if (previous_valid) {
            double v;
            if (!ShadowDuration(s, asteroid.Diameter, p, previous, fine, &v).ok())
              ReportCoincidentShadowPoints();
            if (v > max_duration) max_duration = v;
          }
          previous = p;
          previous_valid = true;
        } else {
          previous_valid = false;
        }
        if (!begun) {
          begun = true;
          begin = t;
        }
      } else if (begun) {
        const double end = t - fine;
        if (begin < end) {
          result = SaveOccultationEvent(asteroid, star, events, begin, end, central, max_duration);
          if (result != 0) {
            LogPrintf("ERROR: SaveOccultationEvent\n");
            LogFlush();
          }
        } else {
          LogPrintf("WARNING: BeginOccTime >= EndOccTime\n");
          LogPrintf("BeginOccTime = %f EndOccTime = %f\n", begin, end);
          LogFlush();
          result = kPassageTooShort;
        }
        break;
      }
      t += fine;
      ++count;
      if (!begun && t > limit_date) {
        LogPrintf("ERROR: Mjdate > LimitDate\n");
        LogPrintf("Mjdate = %f LimitDate = %f\n", t, limit_date);
        LogFlush();
        result = kPassageNeverBegan;
        break;
      }
      if (!process()) break;
    }
  }
  const int k = count / 60 + 1;
  tc += k * step;
  i += k;
  return result;
}

int CloseApproachSearch::SaveOccultationEvent(const AsteroidRecord& asteroid,
                                              const StarRecord& star, EventList* events,
                                              double begin, double end, int central,
                                              double max_duration) {
  OccultationEvent e;
  e.ChebX.resize(kChebDegree + 1);
  e.ChebY.resize(kChebDegree + 1);
  e.ChebZ.resize(kChebDegree + 1);
  {
    AsteroidPositionSource source(parent_, ephemeris_, model_, asteroid.ID, day_start_,
                                  given_et_ut_s_, 0.0);
    ChebFit(&source, kChebDegree, begin, end, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data());
  }
  EventParameters p;
  if (CalculateParameters(asteroid, star, kChebDegree, e.ChebX.data(), e.ChebY.data(),
                          e.ChebZ.data(), begin, end, &p) != 0) {
    return 1;
  }
  e.AsteroidID = asteroid.ID;
  e.AsteroidName = asteroid.Name;
  e.Diameter = asteroid.Diameter;
  e.EphemerisUncertainty = p.SkySigmaRad;
  e.ObservationEpoch = asteroid.ObservationEpoch;
  e.MRad = asteroid.MRad, e.WRad = asteroid.WRad, e.ORad = asteroid.ORad, e.IRad = asteroid.IRad;
  e.E = asteroid.E, e.A = asteroid.A;
  e.Star = star.Id;
  e.StarFlags = star.Flags;
  if (LuminousCoolStar(star.Mv * 0.01, star.BMinusV(),
                       static_cast<double>(star.ParallaxRad) * kMasPerRadian))
    e.StarFlags |= kStarLuminousCool;
  e.Mv = star.Mv;
  e.ChebDegree = kChebDegree;
  // The geometry turns the Earth with it over the event: the orbit's own
  // clock at the event (one value: it changes only at a leap second).
  e.DeltaT = DeltaTSeconds((begin + end) * 0.5);
  e.BeginOccTime = begin;
  e.EndOccTime = end;
  e.Central = central;
  e.Duration = max_duration;
  e.StarRA = p.StarRA;
  e.StarDec = p.StarDec;
  e.MoonPhase = p.MoonPhase;
  e.SunDist = p.SunDist;
  e.MoonDist = p.MoonDist;
  e.AstMag = p.AstMag;
  e.Drop = p.Drop;
  e.PathUncertainty = p.PathUncertainty;
  e.StarSigmaMas = p.StarSigmaMas;
  e.AlongTrackSigmaKm = p.AlongTrackSigmaKm;
  e.PlaneSpeedKmS = p.PlaneSpeedKmS;
  e.UncertaintySource = p.UncertaintySource;
  e.StarBMinusV = star.BMinusV();
  DescribeNeighbours(star, &e);
  // Searching for places: kept only when its shadow, widened by its 1-sigma,
  // passes within a place's distance.
  // One passed over still steers the scan as a kept one does (its stretch is
  // not scanned again), so that the events kept are the whole search's.
  if (sites_ != nullptr && !sites_->Empty() && sites_->Margin(ephemeris_, e) > 0.0) {
    passed_over_->Add(std::move(e));
    return 0;
  }
  trace_.PrintOccultationEvent(1.0 / scan_step_, e);
  events->Add(std::move(e));
  return 0;
}

int CloseApproachSearch::SamplesBackToPassageStart(const AsteroidRecord& asteroid, const Vec3& s,
                                                   double t, double step, double lim) {
  // A day's samples at most: a shadow that took longer to reach the Earth is
  // none of the run's concern.
  UMAstOrbCalc orbit(parent_, ephemeris_, model_, asteroid.ID, day_start_, given_et_ut_s_, 0.0);
  for (int k = 1; k <= scan_step_; ++k) {
    Vec3 position;
    if (orbit.ProcessAsteroid(t - k * step, &position) != 0) return k;
    if (!(AxisDistance(kAuKm * Stretch(position), s) < lim)) return k;
  }
  return scan_step_;
}

bool CloseApproachSearch::IsEventOfStar(const OccultationEvent& e, const StarRecord& star) const {
  // The event's place is the star's at its middle, computed as here: the
  // same record gives it again to the bit; a component lies arcseconds away.
  constexpr double kSameStarRad = 0.001 / kArcsecPerRadian;
  const double tm = (e.BeginOccTime + e.EndOccTime) * 0.5;
  double ra, dec;
  StarPlaceFromEarth(ephemeris_, star, tm + DeltaTSeconds(tm) / kSecondsPerDay, &ra, &dec);
  return AngularSeparation(ra, dec, e.StarRA, e.StarDec) < kSameStarRad;
}

void CloseApproachSearch::DescribeNeighbours(const StarRecord& star, OccultationEvent* e) {
  if (sky_ == nullptr) return;
  if (near_ == nullptr) near_ = std::make_unique<CandidateList>();
  const double ra = star.RA(), dec = star.Dec();
  // A little wider than asked: the sky's boxes are searched in single precision.
  if (!SelectStarsNear(*sky_, ra, dec, (kComponentSearchArcsec + 1.0) / kArcsecPerRadian,
                       near_.get())
           .ok())
    return;
  int brighter = 0, sharing = 0;
  double flux = 0.0, nearest = 1e300;
  for (uint32_t k = 0; k < near_->count; ++k) {
    const StarRecord& other = *near_->stars[k];
    if (other.RaUnits == star.RaUnits && other.DecUnits == star.DecUnits && other.Id == star.Id &&
        other.Mv == star.Mv)
      continue;  // the star itself
    const double arcsec = AngularSeparation(ra, dec, other.RA(), other.Dec()) * kArcsecPerRadian;
    if (arcsec > kComponentSearchArcsec) continue;
    if (other.Id == star.Id) {
      ++sharing;
      if (ComponentBefore(other, star)) ++brighter;  // A, B, ... by brightness
    }
    if (arcsec <= kNeighbourArcsec) {
      flux += std::pow(10.0, -0.4 * other.Mv * 0.01);
      nearest = std::min(nearest, arcsec);
    }
  }
  if (sharing > 0 && brighter < kMaxStarComponent)
    e->Star = WithStarComponent(e->Star, brighter + 1);
  if (flux > 0.0) {
    e->NeighbourMv = -2.5 * std::log10(flux);
    e->NeighbourArcsec = nearest;
    e->DropAlone = e->Drop;
    // Before the event the aperture holds the star, the asteroid and the
    // neighbours; during it the asteroid and the neighbours.
    const double rest = CombinedMagnitude(e->AstMag, e->NeighbourMv);
    e->Drop = rest - CombinedMagnitude(e->Mv * 0.01, rest);
    if (nearest < kCloseCompanionArcsec) e->StarFlags |= kStarCloseCompanion;
  }
}

int CloseApproachSearch::CalculateParameters(const AsteroidRecord& asteroid, const StarRecord& star,
                                             int degree, const double* x, const double* y,
                                             const double* z, double begin, double end,
                                             EventParameters* out) {
  ZEDCheb cheb(parent_, degree, x, y, z, begin, end);
  const double tm = (begin + end) * 0.5;
  Vec3 pos;
  if (cheb.Value1(tm, &pos) != 0) {
    LogPrintf("ERROR: CalculateParameters - pZEDCheb->Value1\n");
    LogFlush();
    return 1;
  }
  const double t_et = tm + DeltaTSeconds(tm) / kSecondsPerDay;
  StarPlaceFromEarth(ephemeris_, star, t_et, &out->StarRA, &out->StarDec);
  const Vec3 s = StretchedDirection(out->StarRA, out->StarDec);
  const EventCircumstances c = CircumstancesAt(ephemeris_, asteroid, star.Mv, pos, s, t_et);
  out->AstMag = c.magnitude;
  out->Drop = c.drop;
  out->MoonPhase = c.moon_phase;
  out->SunDist = c.sun_dist;
  out->MoonDist = c.moon_dist;
  const double distance_km = Dot(kAuKm * Stretch(pos), s);
  // The shadow moves on the fundamental plane as the asteroid moves against the
  // star: its direction (a position angle) splits the orbit's error ellipse
  // into the part across the path and the part along it.
  const double h = 1.0 / kSecondsPerDay;
  Vec3 before, after;
  if (cheb.Value1(std::max(tm - h, begin), &before) != 0 ||
      cheb.Value1(std::min(tm + h, end), &after) != 0)
    return 1;
  const Vec3 motion = after - before;
  const Vec3 toward(Polar(out->StarRA, out->StarDec, 1.0));
  const Vec3 across = motion - Dot(motion, toward) * toward;
  out->PlaneSpeedKmS =
      Norm(across) * kAuKm / ((std::min(tm + h, end) - std::max(tm - h, begin)) * kSecondsPerDay);
  const double motion_pa = MotionPositionAngle(out->StarRA, out->StarDec, across);
  double sky[3];
  out->UncertaintySource = asteroid.UncertaintySource;
  if (asteroid.Covariance && SkyCovarianceAt(parent_, ephemeris_, model_, asteroid, tm,
                                             given_et_ut_s_, out->StarRA, out->StarDec, sky)) {
    out->SkySigmaRad = CovarianceMajorSigma(sky);
    out->PathUncertainty = distance_km * CovarianceSigmaAlong(sky, motion_pa + M_PI / 2.0);
    out->AlongTrackSigmaKm = distance_km * CovarianceSigmaAlong(sky, motion_pa);
  } else {
    // The sigmas are then the catalog's (or the update's ellipse), and say so.
    if (asteroid.Covariance) {
      out->UncertaintySource = asteroid.FallbackUncertaintySource;
      LogPrintf(
          "WARNING: the covariance of asteroid %d cannot be moved to MJD %.5f (a neighbouring "
          "orbit cannot be integrated); its %s uncertainty is used.\n",
          asteroid.ID, tm, UncertaintySourceText(asteroid.FallbackUncertaintySource));
      LogFlush();
    }
    out->SkySigmaRad = SkySigmaMajorAt(asteroid, tm);
    const double minor = SkySigmaMinorAt(asteroid, tm);
    out->PathUncertainty =
        distance_km * EllipseSigmaAlong(out->SkySigmaRad, minor, asteroid.UncertaintyPaRad,
                                        motion_pa + M_PI / 2.0);
    out->AlongTrackSigmaKm = distance_km * EllipseSigmaAlong(out->SkySigmaRad, minor,
                                                             asteroid.UncertaintyPaRad, motion_pa);
  }
  // The star's place is uncertain too: the shadow moves with it, by its error
  // seen from the asteroid's distance; the two errors are independent. The
  // star's ellipse (its RA* and Dec errors, their correlation, grown by the
  // motion's) is split across and along the path as the orbit's is.
  const double t_year = JulianYearOfMjd(tm);
  out->StarSigmaMas = StarSigmaAtMas(star, t_year);
  double star_mas2[3];
  if (!std::isnan(out->StarSigmaMas) && StarSkyCovarianceAt(star, t_year, star_mas2)) {
    const bool circle = star_mas2[1] == 0.0 && star_mas2[0] == star_mas2[2];
    const double across_mas =
        circle ? out->StarSigmaMas : CovarianceSigmaAlong(star_mas2, motion_pa + M_PI / 2.0);
    const double along_mas =
        circle ? out->StarSigmaMas : CovarianceSigmaAlong(star_mas2, motion_pa);
    const double across_km = distance_km * across_mas * kMasToRad;
    const double along_km = distance_km * along_mas * kMasToRad;
    out->PathUncertainty = std::hypot(out->PathUncertainty, across_km);
    out->AlongTrackSigmaKm = std::hypot(out->AlongTrackSigmaKm, along_km);
  }
  return 0;
}
