// The orbit of one asteroid: osculating elements to a heliocentric state,
// numerical integration with the Sun and nine planets (J2000 ecliptic, AU, days
// of ephemeris time), and the astrometric geocentric position in the J2000
// equator, corrected for light time.
#pragma once

#include <memory>
#include <utility>

#include "astro/Constants.h"
#include "astro/Vec3.h"
#include "ephem/AdamsSolver.h"
#include "ephem/OrbitalElements.h"
#include "shell/ZEDModule.h"

struct JplEphemeris;
class AdamsSolver;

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

/// The forces on an orbit: the planets of an ephemeris with a table of
/// gravitational parameters, and whether a planet query has failed since the
/// integration began (the integration then stops).
struct OrbitForces {
  JplEphemeris* ephemeris = nullptr;
  GravityTable gravity = {};
  bool ephemeris_failed = false;
};

/// Heliocentric acceleration (AU/day^2, J2000 ecliptic) at heliocentric r (AU)
/// and t_et (MJD, ET) from the Sun and nine planets. A failed planet query prints
/// "JPL_ERR" (once per integration), sets forces.ephemeris_failed and gives NaN.
Vec3 PerturbedAcceleration(OrbitForces& forces, double t_et, const Vec3& r);

/// The equations of motion: y[1..3] position (AU), y[4..6] velocity (AU/day).
void OrbitDerivatives(OrbitForces& forces, double t_et, const double* y, double* dy);

/// A solver of six equations that integrates with the given forces (which must
/// outlive it).
AdamsSolver OrbitSolver(OrbitForces* forces);

/// The gravitational parameters of an ephemeris file's constants (GMS, GM1, GM2,
/// GMB, GM4 .. GM9). Prints "Can't find constant." and ends the process with
/// status 1 when one is missing.
GravityTable EphemerisGravity(int ncon, const char (*names)[6], const double* values);

/// Integrates to tout (MJD, ET) with relerr 1e-10, continuing as long as the
/// solver asks.
/// 0 when tout is reached; 1 on invalid input, a time that is not finite, a
/// failed planet query (printed once as "JPL_ERR"), a state that stops being
/// finite, or an integration that makes no progress.
int IntegrateTo(AdamsSolver* solver, OrbitForces* forces, double* y, double& t_et, double tout_et);

class UMAstOrbCalc {
 public:
  /// The orbit from its elements, with the planets of the ephemeris (lent);
  /// fallback_dt_seconds: ET - UT for dates outside the built-in table; equinoxes
  /// in Julian centuries from J2000 (the program passes 0 for both).
  UMAstOrbCalc(ZEDModuleInterface* parent, JplEphemeris* ephemeris, const OrbitalElements& elements,
               double fallback_dt_seconds, double elements_equinox_centuries,
               double output_equinox_centuries);
  UMAstOrbCalc(const UMAstOrbCalc&) = delete;
  UMAstOrbCalc& operator=(const UMAstOrbCalc&) = delete;

  /// Geocentric J2000 equatorial position (AU) at t_ut (MJD, UT): 0, or 2 when the
  /// integration failed (out untouched).
  int ProcessAsteroid(double t_ut, Vec3* out);

  /// The state: y[1..6], heliocentric J2000 ecliptic, and its time (MJD, ET).
  const double* State() const { return y_; }
  double Time() const { return t_; }
  const AdamsSolver& Solver() const { return solver_; }

 private:
  ZEDTableModule module_;
  OrbitForces forces_;
  AdamsSolver solver_;
  double y_[7] = {};
  double t_;
  double fallback_dt_;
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
/// "ERROR: pUMAstOrbCalc->ProcessAsteroid\n" and gives the zero vector, and so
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
