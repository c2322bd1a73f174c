// The orbit of one asteroid: osculating elements to a state vector, numerical
// integration under one of two force models (J2000 ecliptic, AU, days of
// ephemeris time), and the astrometric geocentric position in the J2000
// equator, corrected for light time.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "astro/Constants.h"
#include "astro/Vec3.h"
#include "base/Status.h"
#include "base/ZEDModule.h"
#include "ephem/AdamsSolver.h"
#include "ephem/OrbitalElements.h"

struct JplEphemeris;
class AdamsSolver;
class BigAsteroids;

/// Gravitational parameters, AU^3/day^2: [0] the Sun, [1..9] Mercury .. Pluto
/// (the Earth's slot holds the Earth and Moon).
struct GravityTable {
  double gm[10];
};

/// The IAU 1976 table of the orbit computation: k^2 and the Sun/planet mass ratios.
const GravityTable& OrbitGravity();

/// Eccentric anomaly (rad) of mean anomaly m (rad) and eccentricity e by Newton's
/// method; after 15 iterations it warns on standard error and returns its value.
double EccAnom(double m, double e);

/// Position (AU) and velocity (AU/day) in the orbital plane, perihelion on +x.
void EllipticOrbitState(double gm, double m, double a, double e, Vec3* r, Vec3* v);

/// From the orbital plane to the ecliptic: RotZ(-node) RotX(-i) RotZ(-omega).
Mat3 OrbitOrientation(double node, double inclination, double omega);

/// Which forces move an orbit, and in which frame it is integrated.
enum class ForceModel : int {
  /// Heliocentric: the Sun and nine point-mass planets (the Earth and Moon as
  /// one at their barycentre), with the indirect term of the planets' pull on
  /// the Sun.
  kPlanets = 0,
  /// Barycentric: the Sun, the eight planets, Pluto and the Moon where the
  /// ephemeris puts them, the Sun's post-Newtonian (1PN) term, and Ceres,
  /// Pallas and Vesta.
  kFull = 1,
};

/// The integrator's relative error per step. Going on from output to output,
/// a year of a main-belt orbit takes some 400 derivative evaluations and an
/// orbit integrated for eight years stays within a metre of a tight
/// integration (restarted at every output, the program's first way, a year
/// takes some 22000 evaluations; at the first 1e-10 an 8-year orbit was off by
/// 0.8 km, at 1e-11 by 50 m).
constexpr double kOrbitRelativeError = 1e-13;

/// The physical constants of an orbit computation.
struct OrbitModel {
  ForceModel force_model = ForceModel::kPlanets;
  GravityTable gravity = {};
  /// Earth/Moon mass ratio: splits the Earth-Moon slot in the barycentric model.
  double earth_moon_ratio = 81.30056;
  double light_speed_au_per_day = kLightSpeedAuPerDay;
  /// The Sun's 1PN term (full model).
  bool relativity = true;
  /// The big asteroids' tables (full model; lent, may be null).
  const BigAsteroids* big_asteroids = nullptr;
  /// The integrator's relative error per step.
  double relative_error = kOrbitRelativeError;
  /// The integration goes on from output to output; false restarts the
  /// integrator at every output (the program's first way: some 300 derivative
  /// evaluations an asteroid-day where going on needs a few).
  bool continuous = true;
};

/// The model of the specified orbit computation: planets only, IAU 1976 masses,
/// the light speed of the light-time correction of old.
OrbitModel PlanetsOnlyModel();

/// The forces on an orbit: the bodies of an ephemeris under a model; the
/// catalog number of the integrated body (a big asteroid never pulls itself);
/// and whether a planet query has failed since the integration began (the
/// integration then stops).
struct OrbitForces {
  JplEphemeris* ephemeris = nullptr;
  OrbitModel model;
  int32_t own_number = 0;
  bool ephemeris_failed = false;
};

/// The Sun's 1PN (Schwarzschild, PPN beta = gamma = 1) acceleration, AU/day^2,
/// on a body at r (AU) moving with v (AU/day) relative to the Sun: gm_sun
/// (AU^3/day^2), c (AU/day).
Vec3 RelativisticAcceleration(double gm_sun, double c_au_per_day, const Vec3& r, const Vec3& v);

/// Acceleration (AU/day^2, J2000 ecliptic) at position r (AU) and velocity v
/// (AU/day) at t_et (MJD, ET), heliocentric or barycentric as the model
/// integrates. A failed planet query sets forces.ephemeris_failed and gives NaN
/// (it prints nothing: the integration's Status says it).
Vec3 PerturbedAcceleration(OrbitForces& forces, double t_et, const Vec3& r, const Vec3& v);

/// Heliocentric J2000-ecliptic state y[1..6] (AU, AU/day) of osculating
/// elements, the Sun's gm (AU^3/day^2) for the conversion.
void StateFromElements(const OrbitalElements& elements, double gm_sun, double* y);

/// Puts a heliocentric state at t_et into the frame the model integrates in
/// (adds the Sun's barycentric state for the full model). kEphemeris when the
/// ephemeris has no Sun then.
Status ToIntegrationFrame(OrbitForces& forces, double t_et, double* y);

/// Astrometric geocentric position (AU, J2000 ecliptic) of the body in the
/// integration state y[1..6] at t_et (MJD, ET): where it was when the light
/// that reaches the Earth at t_et left it, seen from where the Earth is at t_et.
/// kEphemeris when the ephemeris fails (or failed earlier in the integration).
Status AstrometricGeocentricEcliptic(OrbitForces& forces, const double* y, double t_et, Vec3* out);

/// The model of an ephemeris file's constants: its GM (see EphemerisGravity),
/// Earth/Moon ratio and light speed (CLIGHT and the AU; the IAU value of c
/// where the file has no CLIGHT).
/// A GM the file lacks leaves its entry NaN and, when `missing` is given, its
/// name there (the first one missing).
OrbitModel EphemerisModel(ForceModel force_model, const JplEphemeris* ephemeris, int ncon,
                          const char (*names)[6], const double* values,
                          std::string* missing = nullptr);

/// The equations of motion: y[1..3] position (AU), y[4..6] velocity (AU/day).
void OrbitDerivatives(OrbitForces& forces, double t_et, const double* y, double* dy);

/// A solver of six equations that integrates with the given forces (which must
/// outlive it).
AdamsSolver OrbitSolver(OrbitForces* forces);

/// The gravitational parameters of an ephemeris file's constants (GMS, GM1, GM2,
/// GMB, GM4 .. GM9); a missing one is NaN, and its name goes to *missing.
GravityTable EphemerisGravity(int ncon, const char (*names)[6], const double* values,
                              std::string* missing = nullptr);

/// Integrates to tout (MJD, ET) with the model's relative error, continuing as
/// long as the solver asks. `going_on`: the solver goes on from where its last
/// call ended (at t, with y as it left it); otherwise it starts afresh at t.
/// Ok when tout is reached; otherwise a time that is not finite or invalid
/// input (kOutOfRange), a failed planet query (kEphemeris), a state that stops
/// being finite or an integration that makes no progress (kDegenerate).
/// How far the integrator may step past the time asked for and interpolate
/// back (slow orbits take steps of weeks), days; IntegrateTo stops its steps at
/// the ephemeris's ends.
constexpr double kIntegratorReachDays = 60.0;

Status IntegrateTo(AdamsSolver* solver, OrbitForces* forces, double* y, double& t_et,
                   double tout_et, bool going_on = false);

/// An orbit's state at one instant: y[1..6] and its time (MJD, ET), in the
/// integration frame or (not yet moved there) heliocentric.
struct OrbitState {
  double y[7] = {};
  double t_et = 0;
  bool in_integration_frame = false;
};

class UMAstOrbCalc {
 public:
  /// The orbit from its elements under a model, with the bodies of the
  /// ephemeris (lent); own_number: the catalog number (0 for none);
  /// given_et_ut_seconds: the project's ET_UT, NaN for none: ET - UT at each
  /// instant is DeltaTAt(t_ut, given_et_ut_seconds), the clock of the shadow's
  /// geometry (astro/DeltaT.h); equinoxes in Julian centuries from J2000 (the
  /// program passes 0 for both).
  UMAstOrbCalc(ZEDModuleInterface* parent, JplEphemeris* ephemeris, const OrbitModel& model,
               int32_t own_number, const OrbitalElements& elements, double given_et_ut_seconds,
               double elements_equinox_centuries, double output_equinox_centuries);
  /// The orbit from a state that another computation reached.
  UMAstOrbCalc(ZEDModuleInterface* parent, JplEphemeris* ephemeris, const OrbitModel& model,
               int32_t own_number, const OrbitState& state, double given_et_ut_seconds,
               double output_equinox_centuries);
  UMAstOrbCalc(const UMAstOrbCalc&) = delete;
  UMAstOrbCalc& operator=(const UMAstOrbCalc&) = delete;

  /// Geocentric J2000 equatorial position (AU) at t_ut (MJD, UT), the orbit taken
  /// at t_ut + DeltaTAt(t_ut) (ET): 0, or 2 when the integration failed (out
  /// untouched; its error lines printed, unless the ephemeris found a damaged
  /// record, which the run says once).
  int ProcessAsteroid(double t_ut, Vec3* out);

  /// The state: y[1..6], J2000 ecliptic, heliocentric (planets-only model; in
  /// the full model barycentric once integrated), and its time (MJD, ET).
  const double* State() const { return y_; }
  double Time() const { return t_; }
  const AdamsSolver& Solver() const { return solver_; }
  OrbitState Snapshot() const;
  /// The ephemeris it was given (lent).
  JplEphemeris* Ephemeris() const { return forces_.ephemeris; }

 private:
  ZEDTableModule module_;
  OrbitForces forces_;
  AdamsSolver solver_;
  double y_[7] = {};
  double t_;
  bool in_integration_frame_ = false;
  bool going_on_ = false;  // the solver goes on from its last output
  double given_et_ut_;     // the project's ET_UT, NaN for none
  double output_equinox_;
  Mat3 output_precession_;
};

/// Anything that gives a geocentric position at an MJD (UT).
class PositionSource {
 public:
  virtual Vec3 Position(double t_ut) = 0;
  virtual ~PositionSource() = default;
};

/// An asteroid's positions from its own orbit computation; a failed step prints
/// "ERROR: pUMAstOrbCalc->ProcessAsteroid\n" (nothing when the ephemeris found a
/// damaged record: the run says that once) and gives the zero vector, and so
/// does, silently, every later call (Failed() then tells).
class AsteroidPositionSource : public PositionSource {
 public:
  template <typename... Args>
  explicit AsteroidPositionSource(Args&&... args) : calc_(std::forward<Args>(args)...) {}
  Vec3 Position(double t_ut) override;
  UMAstOrbCalc& Calc() { return calc_; }
  bool Failed() const { return failed_; }

 private:
  UMAstOrbCalc calc_;
  bool failed_ = false;
};
