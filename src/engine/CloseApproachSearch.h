// The search of one asteroid's path over the period for the stars whose shadow
// touches the Earth, and the events it stores (with their trace blocks).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "astro/Vec3.h"
#include "base/ZEDModule.h"
#include "engine/EventTrace.h"
#include "ephem/UMAstOrbCalc.h"
#include "starindex/StarKdTree.h"

class EventList;
class ZEDCheb;
class StarNames;
class StarStore;
class UMCalcView;
struct AsteroidRecord;
struct CarriedState;
struct JplEphemeris;
struct OccultationEvent;
struct StarRecord;

/// The results of CalculateParameters.
struct EventParameters {
  double StarRA = 0, StarDec = 0;    // rad
  double MoonPhase = 0;              // percent
  double SunDist = 0, MoonDist = 0;  // rad
  double AstMag = 0, Drop = 0;
  double PathUncertainty = 0;    // km across the path, the orbit's and the star's
  double StarSigmaMas = 0;       // the star's position 1-sigma at the event, NaN: unknown
  double AlongTrackSigmaKm = 0;  // km along the path, the orbit's and the star's
  double PlaneSpeedKmS = 0;      // the shadow's speed on the fundamental plane
  double SkySigmaRad = 0;        // the orbit's sky error (major axis) at the event
  // What the orbit's sigmas come from (catalogs/UncertaintySource.h).
  uint8_t UncertaintySource = 0;
};

/// Whether the box that SelectStarsAlongPath makes of a day's path (a fit of
/// `degree` with coefficients cx, cy, cz over [t, t1], MJD UT) may hold a star
/// of the sky, from 33 points of the fit and a bound of its derivative
/// (|T_k'| <= k^2): false only when it surely holds none.
bool PathMayMeetStars(const StarSky& sky, int degree, const double* cx, const double* cy,
                      const double* cz, double t_ut, double t1_ut);

class SiteSearch;
class OrbitStates;
class OrbitStateSink;

/// The settings the search reads, as values: taken from the project once.
struct ScanSettings {
  int samples_per_day = 1440;           // ScanStep (1 to 1e6)
  double extra_radius_earth_radii = 3;  // ExtraRadius: the widest the shadow's reach
  TraceSettings trace;  // ET_UT where ET - UT is not tabulated, and the trace blocks' SunElev
};
/// The search's settings from the project's keys.
ScanSettings ScanSettingsOf(const UMCalcView* view);

class CloseApproachSearch {
 public:
  /// The period [start_mjd_ut, end_mjd_ut) in whole days, sampled
  /// settings.samples_per_day times a day; the ephemeris is lent and must stay
  /// open. The orbits follow the model (lent: its big-asteroid tables must
  /// outlive the search). parent: the parent of the search's messages.
  CloseApproachSearch(ZEDModuleInterface* parent, JplEphemeris* ephemeris, const OrbitModel& model,
                      double start_mjd_ut, double end_mjd_ut, const ScanSettings& settings);

  /// What the scans give: every value says one thing.
  enum ScanResult : int {
    kScanned = 0,
    /// A passage's orbit could not be computed, or its event not stored.
    kPassageFailed = 1,
    /// A passage that did not begin within two samples of its start.
    kPassageNeverBegan = 2,
    /// A passage shorter than the fine step: said, and nothing stored.
    kPassageTooShort = 3,
    /// An asteroid computed in part: a catalog of a million orbits holds some
    /// that cannot be integrated, which must not cost the run.
    kIncomplete = 4,
    /// The ephemeris found a damaged record (JplEphemeris::damage): the run
    /// stops, and says it once.
    kEphemerisDamaged = 5,
    /// A sample's time outside the day's Chebyshev fit (the run stops).
    kOutsideTheDaysFit = 1000,
  };
  /// Every day of the period: kScanned; kIncomplete when a part could not be
  /// computed and was skipped, each said in a warning line (the orbit from
  /// some day on, a day whose path holds more stars than a candidate list, a
  /// passage); kOutsideTheDaysFit when a sample falls outside the day's fit;
  /// kEphemerisDamaged, with nothing said, when the ephemeris found a damaged record.
  /// New events go to `events`; an event already there or among the earlier
  /// ones (see below) is not found again.
  int ScanAsteroid(const AsteroidRecord& asteroid, StarStore* stars, EventList* events);
  /// Events of the run so far that ScanAsteroid only reads (a worker thread's
  /// new events go to a list of its own); null for none.
  void SetEarlierEvents(const EventList* earlier) { earlier_ = earlier; }
  /// Whether days whose path box surely holds no star go unsampled (the
  /// default); false samples every day, as the program first did.
  void SetSkipEmptySky(bool skip) { skip_empty_sky_ = skip; }
  /// The places the search is limited to (lent; null or empty: the whole Earth).
  void SetSiteSearch(const SiteSearch* sites) { sites_ = sites; }
  /// The names printed beside star numbers in the trace blocks (lent).
  void SetStarNames(const StarNames* names) { trace_.SetStarNames(names); }
  /// States an earlier run reached (lent; null: none): an asteroid whose
  /// record has one at or before the period's start starts there, not at its epoch.
  void SetCarriedStates(const OrbitStates* states) { carried_ = states; }
  /// Where each asteroid's state at the period's end goes (lent; null: nowhere);
  /// an asteroid whose orbit failed gives none.
  void SetStateSink(OrbitStateSink* sink) { state_sink_ = sink; }

 private:
  /// The carried state the asteroid's record starts from: one at or before
  /// the period's start (ET), or null.
  const CarriedState* CarriedStateAtStart(int32_t number, uint64_t identity) const;
  /// The coarse scan of one star over the day [t, t1) (MJD, UT): 0 or the fine
  /// scan's result.
  int ScanStar(const AsteroidRecord& asteroid, const StarRecord& star, EventList* events,
               double t_ut, double t1_ut, double step_days, int n);
  /// ET - UT (s) at t_ut: the run's one clock (DeltaTFor with the project's ET_UT),
  /// the orbit's too.
  double DeltaTSeconds(double t_ut) const;
  /// The day's sample i (AU; km in the stretched frame), computed when first asked.
  const Vec3& Sample(int i);
  const Vec3& SampleKm(int i);
  /// Bounds of the day's path from its fit's coefficients: the most it moves
  /// between two of the n samples, the farthest it lies from the geocentre.
  void BoundDaysPath(const double* cx, const double* cy, const double* cz, int n);
  /// The fine scan from tc (MJD, UT); moves tc and i past the stretch it covered.
  int CreateOccultationEvent(const AsteroidRecord& asteroid, const StarRecord& star,
                             EventList* events, const Vec3& s, double& tc, int& i, double step,
                             double lim);
  /// 0 stored, 1 the parameters could not be computed. begin and end: MJD (UT);
  /// the event's ET - UT is the clock's at its middle.
  int SaveOccultationEvent(const AsteroidRecord& asteroid, const StarRecord& star,
                           EventList* events, double begin_ut, double end_ut, int central,
                           double max_duration);
  /// How many samples before t (the run's first instant) a passage under way
  /// there began: the first earlier sample, on the orbit, whose axis distance
  /// is not within lim (at most a day's samples).
  int SamplesBackToPassageStart(const AsteroidRecord& asteroid, const Vec3& s, double t,
                                double step, double lim);
  /// Whether the event is of this star record, not of another that shares its
  /// number (the components of a double): the same place at the event.
  bool IsEventOfStar(const OccultationEvent& e, const StarRecord& star) const;
  /// Names the star's component where other records share its number and
  /// adds the light of its neighbours in the aperture to the event (its drop
  /// then the drop seen with them).
  void DescribeNeighbours(const StarRecord& star, OccultationEvent* e);
  int CalculateParameters(const AsteroidRecord& asteroid, const StarRecord& star, int degree,
                          const double* x, const double* y, const double* z, double begin_ut,
                          double end_ut, EventParameters* out);

  ZEDModuleInterface* parent_;
  ZEDTableModule module_;
  JplEphemeris* ephemeris_;
  OrbitModel model_;
  OrbitState day_start_;        // the orbit before the day being scanned
  ZEDCheb* day_fit_ = nullptr;  // the day's fit while the day is scanned
  const EventList* earlier_ = nullptr;
  const SiteSearch* sites_ = nullptr;
  const OrbitStates* carried_ = nullptr;
  OrbitStateSink* state_sink_ = nullptr;
  const StarSky* sky_ = nullptr;            // the asteroid's sky, while it is scanned
  std::unique_ptr<CandidateList> near_;     // the stars around an event's star
  std::unique_ptr<EventList> passed_over_;  // the events found far from the places, this asteroid's
  bool skip_empty_sky_ = true;  // days whose path box surely holds no star are not sampled
  double start_mjd_, end_mjd_;  // MJD (UT)
  int scan_step_;               // samples a day: the one owner of the time step
  double max_reach_km_;         // the widest the shadow's reach (ExtraRadius)
  double given_et_ut_s_;        // the project's ET_UT, NaN for none
  std::vector<Vec3> path_samples_;
  // The day's samples as ScanStar measures them (km, the stretched frame), and
  // bounds that let it pass over samples surely far from a star's axis.
  std::vector<Vec3> path_km_;
  std::vector<double> sample_times_;   // MJD (UT) of each sample
  std::vector<uint8_t> sample_ready_;  // bit 1: path_samples_, bit 2: path_km_ computed
  double path_step_au_ = 0;            // the most the path moves between two samples
  double path_step_km_ = 0;            // the same in the stretched frame
  double path_far_km_ = 0;             // the farthest the path lies from the geocentre
  CandidateList candidates_;
  EventTracePrinter trace_;
};
