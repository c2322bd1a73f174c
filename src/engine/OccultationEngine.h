// The occultation engine: the calculation driver (asteroid filter, daily
// Chebyshev fits, star preselection), the coarse and fine search for close
// approaches of the shadow axis, event creation and the event trace.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "astro/Vec3.h"
#include "ephem/AdamsSolver.h"
#include "ephem/UMAstOrbCalc.h"
#include "shell/ZEDModule.h"
#include "starindex/StarKdTree.h"

class UMCalcView;
class UMRunData;
class AsteroidTable;
class EventList;
class SiteEntryList;
struct SiteRecord;
class StarStore;
struct AsteroidRecord;
struct JplEphemeris;
struct OccultationEvent;
struct StarRecord;

/// The results of CalculateParameters.
struct EventParameters {
  double StarRA = 0, StarDec = 0;    // rad
  double MoonPhase = 0;              // percent
  double SunDist = 0, MoonDist = 0;  // rad
  double AstMag = 0, Drop = 0;
  double PathUncertainty = 0;  // km
};

/// The nearest point of an event's ground track to a site.
struct NearestPoint {
  double Distance = 0;  // km; the largest double when the track never exists
  double Time = 0;      // MJD (UT)
  double StarAlt = 0, SunAlt = 0, MoonAlt = 0;  // rad, at the site
  double Longitude = 0, Latitude = 0;           // rad, of the track point
};

/// True for a catalog object that the ephemeris also carries as a body (Pluto):
/// integrated with the ephemeris, it would be pulled by itself.
bool IsEphemerisBody(const AsteroidRecord& asteroid);
/// Standard normal distribution function (polynomial approximation).
double NormalCdf(double x);
/// Percent chance that the central line, with a normal error of sigma km, passes
/// within d/2 of a site at a km from the predicted line.
double PathProbability(double a, double d, double sigma);
/// Local bearing (rad from north through east) from the site (a, b) to (c, e).
double AzimuthToPath(double a, double b, double c, double e);
/// Altitude and azimuth (from south through west, [0, 2 pi)) from declination,
/// hour angle and latitude (rad).
void HorizonFromHourAngle(double dec, double ha, double lat, double* altitude, double* azimuth);

class OccultationEngine {
 public:
  explicit OccultationEngine(UMCalcView* view);
  virtual ~OccultationEngine();
  OccultationEngine(const OccultationEngine&) = delete;
  OccultationEngine& operator=(const OccultationEngine&) = delete;

  /// Opens the ephemeris and reads its GM constants; ends the process when the
  /// file cannot be opened (status -1) or a constant is missing (status 1).
  void LoadEphemeris();
  /// The calculation: 0, or 1 on failure.
  int RunCalculation(UMRunData* store);
  int ScanAsteroids(AsteroidTable* asteroids, StarStore* stars, EventList* events);
  /// 0, or 1000 when a Chebyshev evaluation failed.
  int ScanAsteroid(const AsteroidRecord& asteroid, StarStore* stars, EventList* events);
  /// The coarse scan of one star over the day [t, t1): 0 or the fine scan's result.
  int ScanStar(const AsteroidRecord& asteroid, const StarRecord& star, EventList* events, double t,
               double t1, double dt, double step, int n);
  /// The fine scan from tc; moves tc and i past the stretch it covered.
  int CreateOccultationEvent(const AsteroidRecord& asteroid, const StarRecord& star,
                             EventList* events, const Vec3& s, double& tc, int& i, double dt,
                             double step, double lim);
  /// 0 stored, 1 the parameters could not be computed.
  int SaveOccultationEvent(const AsteroidRecord& asteroid, const StarRecord& star,
                           EventList* events, double begin, double end, int central,
                           double max_duration, double dt);
  int CalculateParameters(const AsteroidRecord& asteroid, const StarRecord& star, int degree,
                          const double* x, const double* y, const double* z, double dt,
                          double begin, double end, EventParameters* out);
  /// The one-asteroid mode: traces every shadow passage of the asteroid through
  /// the period; stores no events. 0, or 2 when the integration failed.
  int TraceOneAsteroid(const AsteroidRecord& asteroid, StarStore* stars);
  int TraceCandidates(const AsteroidRecord& asteroid, const Vec3& p, double t_et, double t_ut);
  int TraceStar(const AsteroidRecord& asteroid, const Vec3& p, double t_et, double t_ut,
                const StarRecord& star, int number);
  /// Per-site processing: 0, or 1 when a site failed.
  int ProcessPositions(UMRunData* store);
  int ProcessOnePosition(SiteRecord* site, EventList* events, SiteEntryList* entries);
  /// The nearest ground-track point of the event to the site at lon, lat (rad),
  /// searched every dt days.
  void IfDistance(double dt, double lon, double lat, const OccultationEvent& event,
                  NearestPoint* out);
  /// The trace block of an event: its header and its ground track at `step` days.
  void PrintOccultationEvent(double step, const OccultationEvent& event);
  void PrintEventHeader(const OccultationEvent& event);

  /// The open ephemeris, lent; null outside a stage.
  JplEphemeris* Ephemeris() const { return ephemeris_; }  // NOLINT(cppcoreguidelines-owning-memory)

  /// Most samples a day.
  static constexpr int kMaxScanStep = 1000000;

 private:
  bool ScanStepIsValid() const;
  /// False, with an error line, when ScanStep is outside 1 .. kMaxScanStep.
  bool CheckScanStep() const;
  /// False, with an error line, when the period is not inside the ephemeris file.
  bool CheckPeriod() const;

  UMCalcView* view_;
  ZEDTableModule module_;
  // The one-asteroid mode's own orbit, with the ephemeris file's masses.
  OrbitForces forces_;
  AdamsSolver solver_;
  double state_[7] = {};
  double start_mjd_ = 0, end_mjd_ = 0;
  CandidateList candidates_;
  int star_marker_ = -1;  // star of the open trace block, -1 for none
  std::vector<Vec3> path_samples_;
  gsl::owner<JplEphemeris*> ephemeris_ = nullptr;  // open from LoadEphemeris to the stage's end
  // The constants of the ephemeris file: names and values.
  std::vector<std::array<char, 6>> constant_names_;
  std::vector<double> constant_values_;
};
