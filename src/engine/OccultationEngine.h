// The occultation engine's driver: it opens the ephemeris for its stage and runs
// the calculation (every asteroid through CloseApproachSearch, or one asteroid
// through OneAsteroidTracer) or the per-site processing (SiteProcessing).
#pragma once

#include <memory>
#include <vector>

#include "base/Status.h"
#include "base/ZEDModule.h"
#include "engine/CloseApproachSearch.h"
#include "engine/OrbitStates.h"
#include "engine/SiteSearch.h"
#include "ephem/BigAsteroids.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"

class AsteroidTable;
class EventList;
class PositionsPass;
struct OccultationEvent;
class StarNames;
class StarStore;
class UMCalcView;
class UMRunData;
struct AsteroidRecord;
struct JplEphemeris;

/// True for a catalog object that the ephemeris also carries as a body (Pluto):
/// integrated with the ephemeris, it would be pulled by itself.
bool IsEphemerisBody(const AsteroidRecord& asteroid);

/// The big asteroids among catalog records, with their GM (AU^3/day^2, in the
/// order of kBigAsteroidConstants).
std::vector<BigAsteroids::Body> BigAsteroidBodies(const std::vector<AsteroidRecord>& records,
                                                  const double gm[3]);

class OccultationEngine {
 public:
  explicit OccultationEngine(UMCalcView* view);
  virtual ~OccultationEngine();
  OccultationEngine(const OccultationEngine&) = delete;
  OccultationEngine& operator=(const OccultationEngine&) = delete;

  /// Opens the ephemeris and reads its GM constants: false, with
  /// EphemerisFailure saying why, when the file cannot be opened ("Ephemeris
  /// file not loaded": its open's Status) or a GM constant is missing ("Can't
  /// find constant.": kMissing, the constant's name as the column).
  bool LoadEphemeris();
  /// Why the ephemeris could not be loaded; ok when it was.
  const Status& EphemerisFailure() const { return ephemeris_failure_; }
  /// The damaged record that stopped the stage (the file and the record, found
  /// where it was used: JplEphemeris::damage); ok when none was.
  const Status& EphemerisDamage() const { return ephemeris_damage_; }
  /// The calculation: 0; kIncomplete when parts were skipped (the log's last
  /// warning names the asteroids), the events of the rest found; 1 on failure,
  /// a damaged ephemeris record among them (said once, in one error line,
  /// before any asteroid's result is kept).
  int RunCalculation(UMRunData* store);
  static constexpr int kIncomplete = CloseApproachSearch::kIncomplete;
  /// Prints the ET - UT of the period where neither the table nor ET_UT gives
  /// it, with a warning where it is extrapolated.
  void ReportDeltaT();
  /// Every asteroid that passes the filters: 0, or the first failure.
  int ScanAsteroids(AsteroidTable* asteroids, StarStore* stars, EventList* events);
  /// Per-site processing: 0, or 1 when there is no site, a site failed or the
  /// ephemeris found a damaged record.
  int ProcessPositions(UMRunData* store);
  /// The same in three steps, for a report run that reads its events one at a
  /// time: BeginPositions (0, or 1 as ProcessPositions fails before any event),
  /// then TakeEvent for each event of the period in the file's order, then
  /// EndPositions, which puts the events some site took into the store's list
  /// (`streamed`; without it the list already holds them all) and finishes as
  /// ProcessPositions does. The work runs on the Threads key's threads.
  int BeginPositions(UMRunData* store);
  void TakeEvent(std::unique_ptr<OccultationEvent> event);
  int EndPositions(UMRunData* store, bool streamed);

  /// The names printed beside star numbers in the trace blocks (lent; null: none).
  void SetStarNames(const StarNames* names) { star_names_ = names; }

  /// The open ephemeris, lent; null outside a stage.
  JplEphemeris* Ephemeris() const { return ephemeris_.get(); }

  /// Most samples a day.
  static constexpr int kMaxScanStep = 1000000;

 private:
  Status ephemeris_failure_;
  Status ephemeris_damage_;
  /// Takes over the damage a handle found; true when it found one.
  bool Damaged(const JplEphemeris* ephemeris);
  /// The damage as the stage's one error line: the file and the record.
  void ReportDamage();
  std::unique_ptr<OrbitStates> carried_;        // OrbitStatesInPath's states, when set
  std::unique_ptr<OrbitStateSink> state_sink_;  // for OrbitStatesOutPath, when set
  std::vector<std::string> skipped_;            // "(n) Name" of the asteroids computed in part
  /// Counts an asteroid computed in part; false for any other failure.
  bool Skip(int result, const AsteroidRecord& a);
  /// Reads OrbitStatesInPath and readies OrbitStatesOutPath's states, where the
  /// keys are set: false, said in an error line naming the file and its line,
  /// when the states cannot be read.
  bool OpenOrbitStates();
  /// Writes OrbitStatesOutPath's states, where the key is set: false, said,
  /// when the file cannot be written (the old one stays whole).
  bool WriteOrbitStates();
  /// A states file that could not be read or written (said where it failed).
  static constexpr int kOrbitStatesFailed = -2;
  bool ScanStepIsValid() const;
  /// False, with an error line, when ScanStep is outside 1 .. kMaxScanStep.
  bool CheckScanStep() const;
  /// False, with an error line, when the period is not inside the ephemeris file.
  bool CheckPeriod() const;
  /// The threads of the calculation: the Threads key, 0 for every core.
  int ThreadCount() const;
  /// One asteroid (a body of the ephemeris is skipped with a warning).
  int ScanOneAsteroid(CloseApproachSearch* search, const AsteroidRecord& a, StarStore* stars,
                      EventList* events);
  /// The asteroids in order on this thread: 0, or the first failure.
  int ScanOnOneThread(const std::vector<const AsteroidRecord*>& work, StarStore* stars,
                      EventList* events);
  /// The asteroids on `threads` threads, with the log and the events of one
  /// (on one, if a worker's ephemeris handle cannot be opened).
  int ScanInParallel(const std::vector<const AsteroidRecord*>& work, int threads, StarStore* stars,
                     EventList* events);
  /// The full model's big asteroids over the period and the asteroids' epochs;
  /// a warning line for each one that cannot be integrated (its pull is then
  /// left out).
  void TabulateBigAsteroids(UMRunData* store);

  UMCalcView* view_;
  ZEDTableModule module_;
  double start_mjd_ = 0, end_mjd_ = 0;  // the period, MJD (UT)
  EphemerisHandle ephemeris_;           // open from LoadEphemeris to the stage's end
  OrbitModel model_;                    // the force model with the ephemeris file's constants
  SiteSearch sites_;       // the places a calculation is limited to (none: the whole Earth)
  BigAsteroids big_;       // Ceres, Pallas and Vesta of the full model
  double big_gm_[3] = {};  // their GM from the file's constants (or the fallback)
  const StarNames* star_names_ = nullptr;
  std::unique_ptr<PositionsPass> pass_;  // from BeginPositions to EndPositions
};
