#include "engine/OccultationEngine.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "astro/DeltaT.h"
#include "base/RunLog.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/SiteRecord.h"
#include "config/UMParameterView.h"
#include "engine/CalcMessages.h"
#include "engine/CloseApproachSearch.h"
#include "engine/EventTrace.h"
#include "engine/OneAsteroidTracer.h"
#include "engine/PositionsPass.h"
#include "engine/ShadowPath.h"
#include "engine/SitePositions.h"
#include "ephem/BigAsteroidFit.h"
#include "ephem/EphemerisReport.h"
#include "ephem/JplEphemeris.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "starindex/StarStore.h"

OccultationEngine::OccultationEngine(UMCalcView* view)
    : view_(view), module_(kCalcModuleName, view, kCalcMessages) {
  // SearchKm above 0 limits the calculation to the events near one place.
  if (view_->SearchKm() > 0.0) {
    SearchPlace place;
    place.lon_rad = view_->SearchLongitude() * kDegToRad;
    place.lat_rad = view_->SearchLatitude() * kDegToRad;
    place.km = view_->SearchKm();
    sites_ = SiteSearch({place});
  }
}

bool OccultationEngine::ScanStepIsValid() const {
  return view_->ScanStep() >= 1 && view_->ScanStep() <= kMaxScanStep;
}

bool OccultationEngine::CheckScanStep() const {
  if (ScanStepIsValid()) return true;
  // No samples, or more than the memory of a run should hold: nothing sensible to scan.
  LogPrintf("ERROR: ScanStep = %d, it must be 1 to %d\n", view_->ScanStep(), kMaxScanStep);
  LogFlush();
  return false;
}

bool OccultationEngine::CheckPeriod() const {
  // Planet positions outside the ephemeris would be zero: every result meaningless.
  const double first = start_mjd_ + kJdMinusMjd, last = end_mjd_ + kJdMinusMjd;
  // The light leaves a far asteroid hours before it arrives: the Sun and the
  // planets are looked up that long before the period's first instant.
  constexpr double kLightTimeMarginDays = 0.5;
  if (first >= ephemeris_->start + kLightTimeMarginDays && last + 0.01 <= ephemeris_->end)
    return true;
  if (first >= ephemeris_->start && last + 0.01 <= ephemeris_->end) {
    LogPrintf(
        "ERROR: the period (JD %.1f to %.1f) starts within half a day of the ephemeris file's "
        "start (JD %.1f), before which the light time looks\n",
        first, last, ephemeris_->start);
  } else if (ephemeris_->end < ephemeris_->header_end) {
    // A file cut short (a download that stopped): its records end before its header says.
    LogPrintf(
        "ERROR: the period (JD %.1f to %.1f) lies outside the ephemeris file (JD %.1f to %.1f): "
        "`%s` is cut short, its header reaches JD %.1f\n",
        first, last, ephemeris_->start, ephemeris_->end, view_->JPLEphemFilePath(),
        ephemeris_->header_end);
  } else {
    LogPrintf(
        "ERROR: the period (JD %.1f to %.1f) lies outside the ephemeris file (JD %.1f to %.1f)\n",
        first, last, ephemeris_->start, ephemeris_->end);
  }
  LogFlush();
  return false;
}

OccultationEngine::~OccultationEngine() = default;

bool OccultationEngine::Damaged(const JplEphemeris* ephemeris) {
  if (!EphemerisDamaged(ephemeris)) return !ephemeris_damage_.ok();
  if (ephemeris_damage_.ok()) ephemeris_damage_ = ephemeris->damage;
  return true;
}

void OccultationEngine::ReportDamage() {
  module_.FileError(ephemeris_damage_.file.c_str(), ephemeris_damage_.cause.c_str());
}

bool IsEphemerisBody(const AsteroidRecord& asteroid) {
  // (134340) Pluto is the one numbered minor planet that DE files carry as a body.
  return asteroid.ID == 134340;
}

bool OccultationEngine::LoadEphemeris() {
  // The file's constants are needed only for the masses taken from them here.
  char names[kMaxEphemerisConstants][6] = {};
  double values[kMaxEphemerisConstants] = {};
  ephemeris_ = OpenEphemerisHandle(view_->JPLEphemFilePath(), names, values, &ephemeris_failure_);
  if (ephemeris_ == nullptr) {
    LogPrintf("Ephemeris file not loaded\n");
    LogFlush();
    module_.FileError(view_->JPLEphemFilePath(), ephemeris_failure_.cause.c_str());
    return false;
  }
  const int ncon = ephemeris_->ncon;
  std::string missing;
  model_ = EphemerisModel(view_->ForceModel() == 1 ? ForceModel::kFull : ForceModel::kPlanets,
                          ephemeris_.get(), ncon, names, values, &missing);
  if (!missing.empty()) {
    LogPrintf("Can't find constant.\n");
    LogFlush();
    ephemeris_failure_ = Status::Failure(StatusCode::kMissing, "no GM constant " + missing)
                             .At(view_->JPLEphemFilePath(), 0, missing);
    return false;
  }
  model_.continuous = view_->ContinuousOrbits() != 0;
  for (int i = 0; i < 3; ++i) big_gm_[i] = BigAsteroidGm(i, ncon, names, values);
  // The masses, AU and Earth/Moon ratio come from the file; what it lacks of
  // the rest is said (an SPK or an old file may hold no CLIGHT or MA....).
  if (ephemeris_->spk != nullptr) {
    module_.Info(ZEDModule::kDetailOnly,
                 "The ephemeris is an SPK kernel: it carries no constants, DE440's are used "
                 "(AU, EMRAT, CLIGHT, GMS, GM1 ... GM9, GMB and the masses of Ceres, Pallas and "
                 "Vesta), and no nutations: the IAU 2000B model's are used.\n",
                 nullptr);
    return true;
  }
  std::string defaults;
  double ignored = 0;
  if (!LookUpEphemerisConstant(ncon, names, values, "CLIGHT", &ignored)) defaults += " CLIGHT";
  for (const BigAsteroidConstant& big : kBigAsteroidConstants)
    if (!LookUpEphemerisConstant(ncon, names, values, big.name, &ignored))
      defaults += std::string(" ") + big.name;
  if (!defaults.empty()) {
    const std::string text = "The ephemeris holds no" + defaults +
                             ": the program's values are used (the IAU's speed of light, "
                             "DE440's masses of Ceres, Pallas and Vesta).\n";
    module_.Info(ZEDModule::kDetailOnly, text.c_str(), nullptr);
  }
  return true;
}

std::vector<BigAsteroids::Body> BigAsteroidBodies(const std::vector<AsteroidRecord>& records,
                                                  const double gm[3]) {
  std::vector<BigAsteroids::Body> bodies;
  for (const AsteroidRecord& a : records)
    for (int i = 0; i < 3; ++i)
      if (kBigAsteroidConstants[i].number == a.ID) bodies.push_back({a.ID, gm[i], ElementsOf(a)});
  return bodies;
}

void OccultationEngine::TabulateBigAsteroids(UMRunData* store) {
  model_.big_asteroids = nullptr;
  if (model_.force_model != ForceModel::kFull) return;
  // From the earliest epoch an orbit starts at to the period's end, inside the file.
  double first = start_mjd_, last = end_mjd_;
  AsteroidTable* asteroids = store->Asteroids(0);
  for (int i = 0; i < asteroids->Count(); ++i) {
    const double epoch = asteroids->Item(i)->ObservationEpoch;
    if (std::isfinite(epoch)) first = std::min(first, epoch), last = std::max(last, epoch);
  }
  const std::vector<BigAsteroids::Body> bodies =
      BigAsteroidBodies(*store->BigAsteroidRecords(), big_gm_);
  for (const AsteroidRecord& a : *store->BigAsteroidRecords()) {
    first = std::min(first, a.ObservationEpoch), last = std::max(last, a.ObservationEpoch);
  }
  const double file_first = ephemeris_->start - kJdMinusMjd,
               file_last = ephemeris_->end - kJdMinusMjd;
  // The integrator steps past the time it is asked for (by up to a few weeks
  // for slow orbits) and interpolates back: the tables reach that far too,
  // and to the ephemeris's ends, where the integrator stops at each time asked.
  first = std::max(first - kIntegratorReachDays, file_first);
  last = std::min(last + kIntegratorReachDays, file_last);
  // The pieces lie on one grid whatever the run's asteroids, so that a shard
  // (a part of the catalog, with other epochs) tabulates the same series as
  // the whole run and finds the same events to the last bit; only at the
  // ephemeris's ends does a table stop off the grid.
  const double piece = BigAsteroids::kPieceDays;
  if (std::floor(first / piece) * piece >= file_first) first = std::floor(first / piece) * piece;
  if (std::ceil(last / piece) * piece <= file_last) last = std::ceil(last / piece) * piece;
  if (!(first < last)) return;
  const std::vector<BigAsteroids::Failure> failures =
      FitBigAsteroids(&big_, ephemeris_.get(), model_, bodies, first, last);
  // A damaged record stops the run: no table, nothing said here.
  if (Damaged(ephemeris_.get())) return;
  // The fit's ephemeris failures come first, as they happened, then a warning each.
  for (const BigAsteroids::Failure& f : failures)
    if (f.ephemeris_failed) ReportEphemerisFailure(ephemeris_.get());
  for (const BigAsteroids::Failure& f : failures) {
    char text[kLineBufferSize];
    std::snprintf(text, sizeof text, "Asteroid %d: %s; the orbits leave out its pull.\n", f.number,
                  f.why.c_str());
    module_.Warning(ZEDModule::kDetailOnly, text, nullptr);
  }
  model_.big_asteroids = &big_;
}

void OccultationEngine::ReportDeltaT() {
  // Silent where the table or the project's ET_UT decides, as runs always were.
  const DeltaT first = DeltaTAt(start_mjd_, view_->GivenEtUt());
  const DeltaT last = DeltaTAt(end_mjd_, view_->GivenEtUt());
  if (first.source == DeltaTSource::kTable || first.source == DeltaTSource::kGiven) return;
  char text[kLineBufferSize];
  std::snprintf(text, sizeof text, "ET - UT = %.3f s (%s); set ET_UT to use another value.\n",
                first.seconds, DeltaTSourceText(first.source));
  module_.Info(ZEDModule::kDetailOnly, text, nullptr);
  if (first.extrapolated || last.extrapolated) {
    std::snprintf(text, sizeof text,
                  "ET - UT of this period is extrapolated (%.3f s at its end): the Earth's "
                  "rotation cannot be predicted; times may be off by seconds.\n",
                  last.seconds);
    module_.Warning(ZEDModule::kDetailOnly, text, nullptr);
  }
}

int OccultationEngine::RunCalculation(UMRunData* store) {
  if (!CheckScanStep()) return 1;
  if (!LoadEphemeris()) return 1;
  module_.Info(kCalcStart, nullptr, nullptr);
  start_mjd_ =
      MjdFromCalendar(view_->StartYear(), view_->StartMonth(), view_->StartDay(), 0, 0, 0.0);
  end_mjd_ = MjdFromCalendar(view_->EndYear(), view_->EndMonth(), view_->EndDay(), 0, 0, 0.0) + 1.0;
  ReportDeltaT();
  int result = 0;
  if (end_mjd_ > start_mjd_ && !CheckPeriod()) {
    result = 1;
  } else if (view_->AsteroidNumber() >= 1 || view_->TraceAsteroid() >= 1) {
    TabulateBigAsteroids(store);
    AsteroidTable* asteroids = store->Asteroids(0);
    if (asteroids->Count() > 0) {
      // AsteroidNumber counts records: say which asteroid that is.
      const AsteroidRecord& traced = *asteroids->Item(0);
      char text[kLineBufferSize];
      if (view_->TraceAsteroid() >= 1) {
        std::snprintf(text, sizeof text, "Tracing asteroid (%d) %s (TraceAsteroid %d).\n",
                      traced.ID, TrimmedName(traced).c_str(), view_->TraceAsteroid());
      } else {
        std::snprintf(text, sizeof text,
                      "Tracing asteroid (%d) %s, record %d of the catalog (AsteroidNumber counts "
                      "records; TraceAsteroid selects by number).\n",
                      traced.ID, TrimmedName(traced).c_str(), view_->AsteroidNumber());
      }
      module_.Info(ZEDModule::kDetailOnly, text, nullptr);
    }
    OneAsteroidTracer tracer(view_, TracerSettingsOf(view_), ephemeris_.get(), model_, start_mjd_,
                             end_mjd_);
    if (view_->PathFiles() & 1) tracer.SetPathSink(store->TracedPaths());
    result = asteroids->Count() > 0 && ephemeris_damage_.ok()
                 ? tracer.Trace(*asteroids->Item(0), store->Stars(0))
                 : 1;
    if (Damaged(ephemeris_.get())) result = CloseApproachSearch::kEphemerisDamaged;
  } else {
    TabulateBigAsteroids(store);
    // An indexed catalog is searched where its file is mapped: no tree is built.
    const bool mapped = store->Stars(0) != nullptr && store->Stars(0)->MappedSky() != nullptr;
    if (!mapped && ephemeris_damage_.ok()) module_.Info(kCalcStartTree, nullptr, nullptr);
    if (!ephemeris_damage_.ok()) {
      result = CloseApproachSearch::kEphemerisDamaged;
    } else if (store->BuildStarTree() != 0) {
      module_.Error(kCalcTreeError, nullptr, nullptr);
      result = 1;
    } else {
      if (!mapped) module_.Info(kCalcTreeBuilt, nullptr, nullptr);
      result = OpenOrbitStates()
                   ? ScanAsteroids(store->Asteroids(0), store->Stars(0), store->Events())
                   : kOrbitStatesFailed;
      store->Events()->FreezeEvents();
      if ((result == 0 || result == kIncomplete) && !WriteOrbitStates())
        result = kOrbitStatesFailed;
    }
  }
  if (result == CloseApproachSearch::kEphemerisDamaged) {
    // Said once, whatever the asteroids that met it: no event of the run is
    // kept, and the events file the run would write keeps what it held.
    ReportDamage();
    result = 1;
  } else if (result == kIncomplete) {
    // The events found are good and are written; the run says what it lacks.
    std::string list;
    for (const std::string& name : skipped_) list += (list.empty() ? "" : ", ") + name;
    const std::string text = "The run is incomplete: " + std::to_string(skipped_.size()) +
                             (skipped_.size() == 1 ? " asteroid was" : " asteroids were") +
                             " computed in part (see the warnings above): " + list + ".\n";
    module_.Warning(ZEDModule::kDetailOnly, text.c_str(), nullptr);
  } else if (result == kOrbitStatesFailed) {
    result = 1;  // said where it failed
  } else if (result != 0) {
    module_.Error(kCalcProcessAsteroid, nullptr, nullptr);
    result = 1;
  }
  module_.Info(kCalcFinished, nullptr, nullptr);
  ephemeris_.reset();
  return result;
}

bool OccultationEngine::OpenOrbitStates() {
  carried_.reset();
  state_sink_.reset();
  const std::string in = view_->OrbitStatesInPath(), out = view_->OrbitStatesOutPath();
  if (!in.empty()) {
    carried_ = std::make_unique<OrbitStates>();
    const Status read = carried_->Read(in, model_.force_model);
    if (!read.ok()) {
      // A wrong start would give wrong events without a sign: the run stops.
      LogWrite("ERROR: " + read.RunText() + "\n");
      LogFlush();
      carried_.reset();
      return false;
    }
    LogPrintf("Orbit states read from %s: %zu.\n", in.c_str(), carried_->Count());
    LogFlush();
  }
  if (!out.empty()) state_sink_ = std::make_unique<OrbitStateSink>();
  return true;
}

bool OccultationEngine::WriteOrbitStates() {
  if (carried_ != nullptr) {
    LogPrintf("Orbit states used: %zu of the %zu read from %s.\n", carried_->Used(),
              carried_->Count(), view_->OrbitStatesInPath());
    LogFlush();
  }
  if (state_sink_ == nullptr) return true;
  const std::string out = view_->OrbitStatesOutPath();
  const Status written = state_sink_->Write(out, model_.force_model);
  if (!written.ok()) {
    LogWrite("ERROR: " + written.RunText() + "\n");
    LogFlush();
    return false;
  }
  LogPrintf("Orbit states written to %s: %zu.\n", out.c_str(), state_sink_->Count());
  LogFlush();
  return true;
}

int OccultationEngine::ScanOneAsteroid(CloseApproachSearch* search, const AsteroidRecord& a,
                                       StarStore* stars, EventList* events) {
  if (IsEphemerisBody(a)) {
    char text[kLineBufferSize];
    std::snprintf(text, sizeof text,
                  "Asteroid %d %s is a body of the ephemeris, which would pull it onto "
                  "itself: skipped.\n",
                  a.ID, TrimmedName(a).c_str());
    module_.Warning(ZEDModule::kDetailOnly, text, nullptr);
    return 0;
  }
  return search->ScanAsteroid(a, stars, events);
}

int OccultationEngine::ThreadCount() const {
  if (view_->Threads() > 0) return view_->Threads();
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int OccultationEngine::ScanAsteroids(AsteroidTable* asteroids, StarStore* stars,
                                     EventList* events) {
  auto passes = [&](const AsteroidRecord& a) {
    return view_->MinA() <= a.A && a.A <= view_->MaxA() && view_->MinDiameter() <= a.Diameter &&
           a.Diameter <= view_->MaxDiameter();
  };
  std::vector<const AsteroidRecord*> work;
  for (int i = 0; i < asteroids->Count(); ++i)
    if (passes(*asteroids->Item(i))) work.push_back(asteroids->Item(i));
  LogPrintf("TotalAsteroids = %d\n", static_cast<int>(work.size()));
  LogFlush();
  // An asteroid number given twice: on one thread the later record does not
  // find again the events the earlier one found; the workers could not know.
  std::vector<int32_t> numbers;
  for (const AsteroidRecord* a : work) numbers.push_back(a->ID);
  std::sort(numbers.begin(), numbers.end());
  const bool repeated = std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end();
  const int threads = repeated ? 1 : std::min(ThreadCount(), static_cast<int>(work.size()));
  if (threads <= 1) return ScanOnOneThread(work, stars, events);
  return ScanInParallel(work, threads, stars, events);
}

int OccultationEngine::ScanOnOneThread(const std::vector<const AsteroidRecord*>& work,
                                       StarStore* stars, EventList* events) {
  CloseApproachSearch search(view_, ephemeris_.get(), model_, start_mjd_, end_mjd_,
                             ScanSettingsOf(view_));
  search.SetStarNames(star_names_);
  search.SetSiteSearch(&sites_);
  search.SetCarriedStates(carried_.get());
  search.SetStateSink(state_sink_.get());
  for (const AsteroidRecord* a : work) {
    const int result = ScanOneAsteroid(&search, *a, stars, events);
    if (Damaged(ephemeris_.get())) return CloseApproachSearch::kEphemerisDamaged;
    if (result != 0 && !Skip(result, *a)) return result;
  }
  return skipped_.empty() ? 0 : kIncomplete;
}

bool OccultationEngine::Skip(int result, const AsteroidRecord& a) {
  if (result != kIncomplete) return false;
  skipped_.push_back("(" + std::to_string(a.ID) + ") " + TrimmedName(a));
  return true;
}

int OccultationEngine::ScanInParallel(const std::vector<const AsteroidRecord*>& work, int threads,
                                      StarStore* stars, EventList* events) {
  // Each worker has its own ephemeris handle (the handle caches a record) and
  // its own search; the star tree, the big asteroids' tables and the events
  // found before this calculation are only read. Each asteroid's log and
  // events are kept until every asteroid before it is written out: the log
  // and the events are those of one thread, and at most `window` asteroids
  // wait at a time.
  //
  // The system may refuse threads (a limit on processes, no address space for
  // their stacks or their memory): the workers share the jobs, so fewer of them
  // do the same work. A thread that cannot be started, or finds no memory for
  // its search or an asteroid's, is held back (its asteroid given back to the
  // others), never the end of the run; when none is left this thread does the rest.
  std::vector<EphemerisHandle> handles;
  for (int k = 0; k < threads; ++k) {
    try {
      // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the unique_ptr owns it.
      EphemerisHandle handle = OpenEphemerisHandle(view_->JPLEphemFilePath(), nullptr, nullptr);
      if (handle == nullptr) break;
      handles.push_back(std::move(handle));
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  if (handles.size() < static_cast<size_t>(threads)) return ScanOnOneThread(work, stars, events);
  // A file cut (or changed) since the stage opened it gives the workers
  // another span: the run stops, as on a damaged record.
  for (const EphemerisHandle& handle : handles) {
    if (handle->start == ephemeris_->start && handle->end == ephemeris_->end) continue;
    char text[kLineBufferSize];
    std::snprintf(text, sizeof text,
                  "it now covers JD %.1f to %.1f, the run began with JD %.1f to %.1f (the file "
                  "changed after the run opened it)",
                  handle->start, handle->end, ephemeris_->start, ephemeris_->end);
    ephemeris_damage_ =
        Status::Failure(StatusCode::kCannotRead, text).At(view_->JPLEphemFilePath());
    return CloseApproachSearch::kEphemerisDamaged;
  }
  struct Done {
    std::string log;
    EventList events;
    int result = 0;
    Status damage;  // the damaged record the asteroid met
  };
  const size_t n = work.size();
  const size_t window = 4 * static_cast<size_t>(threads);
  std::vector<std::unique_ptr<Done>> done(n);
  std::mutex mutex;
  std::condition_variable changed;
  size_t next_job = 0, next_out = 0;
  std::vector<size_t> given_back;  // the asteroids of workers held back mid-way
  int live = 0, held_back = 0;
  bool stop = false;
  const ScanSettings settings = ScanSettingsOf(view_);
  auto make_search = [&](JplEphemeris* ephemeris) {
    auto search = std::make_unique<CloseApproachSearch>(view_, ephemeris, model_, start_mjd_,
                                                        end_mjd_, settings);
    search->SetStarNames(star_names_);
    search->SetEarlierEvents(events);
    search->SetSiteSearch(&sites_);
    search->SetCarriedStates(carried_.get());
    search->SetStateSink(state_sink_.get());
    return search;
  };
  auto run_job = [&](CloseApproachSearch* search, JplEphemeris* ephemeris, size_t job) {
    auto d = std::make_unique<Done>();
    LogCapture capture(&d->log);
    d->result = ScanOneAsteroid(search, *work[job], stars, &d->events);
    if (EphemerisDamaged(ephemeris)) {
      d->damage = ephemeris->damage;
      d->result = CloseApproachSearch::kEphemerisDamaged;
    }
    return d;
  };
  auto worker = [&](JplEphemeris* ephemeris) {
    auto leave = [&](bool held, const size_t* job) {
      std::lock_guard<std::mutex> lock(mutex);
      if (job != nullptr) given_back.push_back(*job);
      if (held) ++held_back;
      --live;
      changed.notify_all();
    };
    std::unique_ptr<CloseApproachSearch> search;
    try {
      search = make_search(ephemeris);
    } catch (const std::bad_alloc&) {
      return leave(true, nullptr);
    }
    for (;;) {
      size_t job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] {
          return stop || !given_back.empty() || next_job >= n || next_job < next_out + window;
        });
        if (stop || (given_back.empty() && next_job >= n)) break;
        if (!given_back.empty()) {
          job = given_back.back();
          given_back.pop_back();
        } else {
          job = next_job++;
        }
      }
      std::unique_ptr<Done> d;
      try {
        d = run_job(search.get(), ephemeris, job);
      } catch (const std::bad_alloc&) {
        return leave(true, &job);
      }
      std::lock_guard<std::mutex> lock(mutex);
      done[job] = std::move(d);
      changed.notify_all();
    }
    leave(false, nullptr);
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(threads));
  auto refused = [&](int k, const char* why) {
    char text[kLineBufferSize];
    std::snprintf(text, sizeof text,
                  "Threads: %d of %d could be started (%s); the calculation goes on with %d.\n", k,
                  threads, why, std::max(k, 1));
    module_.Warning(ZEDModule::kDetailOnly, text, nullptr);
  };
  for (int k = 0; k < threads; ++k) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++live;
    }
    bool started = false;
    try {
      pool.emplace_back(worker, handles[static_cast<size_t>(k)].get());
      started = true;
    } catch (const std::system_error& failure) {
      refused(k, failure.what());
    } catch (const std::bad_alloc& failure) {
      refused(k, failure.what());
    }
    if (!started) {
      std::lock_guard<std::mutex> lock(mutex);
      --live;
      break;
    }
  }
  if (pool.empty()) return ScanOnOneThread(work, stars, events);
  const int started = static_cast<int>(pool.size());
  // The events are added once every worker has stopped: workers read the list.
  std::vector<std::unique_ptr<OccultationEvent>> found;
  std::unique_ptr<CloseApproachSearch> own;  // this thread's, when no worker is left
  int result = 0;
  for (size_t i = 0; i < n && result == 0; ++i) {
    std::unique_ptr<Done> d;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return done[i] != nullptr || live == 0; });
      d = std::move(done[i]);
      next_out = i + 1;
      if (d && d->result != 0 && d->result != kIncomplete) stop = true;
      changed.notify_all();
    }
    if (!d) {
      // Every worker has left: no other thread runs, this one goes on.
      for (std::thread& t : pool) t.join();
      pool.clear();
      try {
        if (!own) own = make_search(ephemeris_.get());
        d = run_job(own.get(), ephemeris_.get(), i);
      } catch (const std::bad_alloc&) {
        const std::string text = "No memory is left for asteroid (" + std::to_string(work[i]->ID) +
                                 ") " + TrimmedName(*work[i]) +
                                 ", not even on one thread: the calculation stops.\n";
        module_.Error(ZEDModule::kDetailOnly, text.c_str(), nullptr);
        result = 1;
        break;
      }
    }
    LogWrite(d->log);
    LogFlush();
    if (d->result == CloseApproachSearch::kEphemerisDamaged) {
      ephemeris_damage_ = d->damage;
      result = d->result;
      break;
    }
    for (std::unique_ptr<OccultationEvent>& e : d->events.TakeBuilding())
      found.push_back(std::move(e));
    result = d->result != 0 && Skip(d->result, *work[i]) ? 0 : d->result;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    changed.notify_all();
  }
  for (std::thread& t : pool) t.join();
  if (held_back > 0) {
    char text[kLineBufferSize];
    std::snprintf(text, sizeof text,
                  "Threads: %d of the %d started were held back (no memory for their search or "
                  "an asteroid's); the calculation went on with %d.\n",
                  held_back, started, std::max(started - held_back, 1));
    module_.Warning(ZEDModule::kDetailOnly, text, nullptr);
  }
  // The events themselves go to the list, not copies: a million events of a
  // whole-Earth run would otherwise be held twice for a moment (0.5 GB).
  for (std::unique_ptr<OccultationEvent>& e : found) events->Prepend(std::move(e));
  return result == 0 && !skipped_.empty() ? kIncomplete : result;
}

int OccultationEngine::ProcessPositions(UMRunData* store) {
  EventList* events = store->Events();
  events->FreezeEvents();
  if (BeginPositions(store) != 0) return 1;
  for (int i = 0; i < events->Count(); ++i) pass_->Add(events->Item(i));
  return EndPositions(store, false);
}

int OccultationEngine::BeginPositions(UMRunData* store) {
  // The trace blocks step along each track by 1 / ScanStep day.
  if (!CheckScanStep()) return 1;
  SiteList* sites = store->Sites();
  sites->Freeze();
  // Reports are written per site: without one the run would do nothing and say it succeeded.
  if (sites->Count() == 0) {
    module_.Error(ZEDModule::kDetailOnly,
                  "No observing site: a report run needs SitesFilePath naming a sites file "
                  "with at least one site.\n",
                  nullptr);
    return 1;
  }
  if (!LoadEphemeris()) return 1;
  std::vector<SiteRecord*> list;
  for (int i = 0; i < sites->Count(); ++i) list.push_back(sites->Item(i));
  pass_ = std::make_unique<PositionsPass>(view_, ephemeris_.get(), view_->JPLEphemFilePath(),
                                          std::move(list), ThreadCount());
  return 0;
}

void OccultationEngine::TakeEvent(std::unique_ptr<OccultationEvent> event) {
  pass_->Add(std::move(event));
}

int OccultationEngine::EndPositions(UMRunData* store, bool streamed) {
  pass_->Finish();
  SiteList* sites = store->Sites();
  const long count = pass_->Count();
  // The list's order: a streamed pass went through the file's order, the
  // frozen list holds the newest first.
  auto item_of = [&](long seq) { return streamed ? count - 1 - seq : seq; };
  std::vector<PositionsPass::Taken>& taken = pass_->Results();
  if (streamed) {
    for (std::unique_ptr<OccultationEvent>& e : pass_->TakeOwned())
      store->Events()->Prepend(std::move(e));
    store->Events()->FreezeEvents();
    std::reverse(taken.begin(), taken.end());
  }
  // Site by site, as the sites were once processed one after another: each
  // one's heading, a mark every 1000 events and what its computations said.
  struct Said {
    int site;
    long item;
    const std::string* text;
  };
  struct Kept {
    int site;
    long item;
    const SiteEntry* entry;
  };
  std::vector<Said> said;
  std::vector<Kept> kept;
  for (const PositionsPass::Taken& t : taken) {
    for (const auto& log : t.logs) said.push_back({log.first, item_of(t.seq), &log.second});
    for (const auto& entry : t.entries)
      kept.push_back({entry.first, item_of(t.seq), &entry.second});
  }
  auto by_site = [](const auto& a, const auto& b) {
    return a.site != b.site ? a.site < b.site : a.item < b.item;
  };
  std::stable_sort(said.begin(), said.end(), by_site);
  std::stable_sort(kept.begin(), kept.end(), by_site);
  const int last_site = pass_->DamagedSite() >= 0 ? pass_->DamagedSite() : sites->Count() - 1;
  size_t next_said = 0;
  for (int i = 0; i <= last_site; ++i) {
    LogPrintf("Start processing position %s.\n", sites->Item(i)->SiteName.c_str());
    LogPrintf("Processing %d event records\n", static_cast<int>(count));
    LogFlush();
    long next_mark = 0;  // the next event (a multiple of 1000) whose mark is owed
    auto marks_before = [&](long end) {
      std::string marks;
      for (; next_mark < end; next_mark += 1000) marks += '*';
      if (!marks.empty()) LogPrintf("%s", marks.c_str());
    };
    for (; next_said < said.size() && said[next_said].site == i; ++next_said) {
      marks_before(said[next_said].item);
      LogWrite(*said[next_said].text);
      marks_before(said[next_said].item + 1);
    }
    marks_before(count);
    LogFlush();
    LogPrintf("\n");
    LogFlush();
  }
  for (const Kept& k : kept) {
    if (k.site > last_site) continue;
    store->SiteEntries()->Add(*k.entry);
  }
  if (pass_->DamagedSite() >= 0 && ephemeris_damage_.ok()) ephemeris_damage_ = pass_->Damage();
  int result = 0;
  EventTracePrinter trace(view_, TraceSettingsOf(view_), ephemeris_.get());
  trace.SetStarNames(star_names_);
  // The maps and KML files draw the path every 10 s at most, through the trace's
  // rows, and a short event (a shadow that grazes the Earth) in 200 steps at least.
  const double trace_step = 1.0 / view_->ScanStep();
  for (const PositionsPass::Taken& t : taken) {
    if (pass_->DamagedSite() >= 0 || Damaged(ephemeris_.get())) break;
    if (t.entries.empty()) continue;
    OccultationEvent* e = t.event;
    trace.PrintOccultationEvent(1.0 / view_->ScanStep(), *e);
    if (view_->PathFiles() & (1 | 2 | 16)) {  // KML files, maps and path tables draw the path
      ZEDCheb cheb(view_, e->ChebDegree, e->ChebX.data(), e->ChebY.data(), e->ChebZ.data(),
                   e->BeginOccTime, e->EndOccTime);
      const double span_s = (e->EndOccTime - e->BeginOccTime) * kSecondsPerDay;
      const double path_step =
          GroundPathStep(trace_step, std::max(0.5, std::min(10.0, span_s / 200.0)));
      e->Ground = std::make_shared<const GroundPath>(
          SampleGroundPath(ephemeris_.get(), &cheb, *e, path_step, view_->SunElev()));
    }
  }
  // No report is written from a damaged record's numbers.
  if (pass_->DamagedSite() >= 0 || Damaged(ephemeris_.get())) {
    ReportDamage();
    result = 1;
  }
  pass_.reset();
  ephemeris_.reset();
  return result;
}
