#include "ephem/UMAstOrbCalc.h"

#include <cmath>
#include <cstdio>

#include "astro/Calendar.h"
#include "astro/Frames.h"
#include "ephem/JplEphemeris.h"

namespace {

// Each text ends its line, so that the next message never shares it.
const char* const kMessages[] = {"No error.\n", "ET_UT processing.\n", "Integration.\n"};
enum { kIntegrationError = 2 };

constexpr double kRelativeError = 1e-10;
// Continuation calls of IntegrateTo, 500 steps each: far more than any orbit needs.
constexpr int kMaxContinuations = 2000;

const Mat3& EquatorToEcliptic() {
  static const Mat3 m = RotX(kJ2000ObliquityDeg * kDegToRad);
  return m;
}

}  // namespace

const GravityTable& OrbitGravity() {
  static const GravityTable table = [] {
    GravityTable t;
    t.gm[0] = kGaussK2;
    for (int i = 0; i < 9; ++i) t.gm[i + 1] = kGaussK2 / kIau1976SunPlanetMassRatios[i];
    return t;
  }();
  return table;
}

double EccAnom(double m, double e) {
  const double tolerance = 100.0 * 2.220446049250313e-16;
  m = FloorMod(m, 2.0 * M_PI);
  double ecc = e < 0.8 ? m : M_PI;
  for (int i = 1;; ++i) {
    const double f = ecc - e * std::sin(ecc) - m;
    ecc -= f / (1.0 - e * std::cos(ecc));
    if (i == 15) {
      std::fprintf(stderr, " Convergence problems in EccAnom\n");
      return ecc;
    }
    if (std::fabs(f) <= tolerance) return ecc;
  }
}

void EllipticOrbitState(double gm, double m, double a, double e, Vec3* r, Vec3* v) {
  const double k = std::sqrt(gm / a);
  const double ecc = EccAnom(m, e);
  const double c = std::cos(ecc), s = std::sin(ecc);
  const double q = std::sqrt((1.0 - e) * (1.0 + e));
  const double d = 1.0 - e * c;
  *r = Vec3(a * (c - e), a * q * s, 0.0);
  *v = Vec3(-k * s / d, k * q * c / d, 0.0);
}

Mat3 OrbitOrientation(double node, double inclination, double omega) {
  return RotZ(-node) * RotX(-inclination) * RotZ(-omega);
}

Vec3 PerturbedAcceleration(OrbitForces& forces, double t_et, const Vec3& r) {
  const GravityTable& gravity = forces.gravity;
  const double rn = Norm(r);
  Vec3 acc = (-gravity.gm[0] / (rn * rn * rn)) * r;
  JplEphemeris* e = forces.ephemeris;
  // The nine planets from one interpolation of the record.
  double planets[9][3];
  if (e == nullptr || PlanetsHeliocentric(e, t_et + kJdMinusMjd, planets) != 0) {
    // Every later step would fail the same way: say it once, and stop the integration.
    if (!forces.ephemeris_failed) {
      std::printf("JPL_ERR\n");
      std::fflush(stdout);
    }
    forces.ephemeris_failed = true;
    const double nan = std::nan("");
    return Vec3(nan, nan, nan);
  }
  for (int body = kMercury; body <= kPluto; ++body) {
    const double* out = planets[body - kMercury];
    const Vec3 ri = EquatorToEcliptic() * Vec3(out[0], out[1], out[2]);
    const Vec3 d = r - ri;
    const double dn = Norm(d), rin = Norm(ri);
    const double gm = gravity.gm[body];
    acc = acc - (gm / (dn * dn * dn)) * d - (gm / (rin * rin * rin)) * ri;
  }
  return acc;
}

void OrbitDerivatives(OrbitForces& forces, double t_et, const double* y, double* dy) {
  const Vec3 acc = PerturbedAcceleration(forces, t_et, Vec3(y[1], y[2], y[3]));
  dy[0] = 0.0;
  dy[1] = y[4];
  dy[2] = y[5];
  dy[3] = y[6];
  dy[4] = acc.x();
  dy[5] = acc.y();
  dy[6] = acc.z();
}

AdamsSolver OrbitSolver(OrbitForces* forces) {
  return AdamsSolver([forces](double t_et, const double* y,
                              double* dy) { OrbitDerivatives(*forces, t_et, y, dy); },
                     6);
}

GravityTable EphemerisGravity(int ncon, const char (*names)[6], const double* values) {
  static const char* const kNames[10] = {"GMS   ", "GM1   ", "GM2   ", "GMB   ", "GM4   ",
                                         "GM5   ", "GM6   ", "GM7   ", "GM8   ", "GM9   "};
  GravityTable gravity;
  for (int i = 0; i < 10; ++i)
    gravity.gm[i] = FindEphemerisConstant(ncon, names, values, kNames[i]);
  return gravity;
}

int IntegrateTo(AdamsSolver* solver, OrbitForces* forces, double* y, double& t, double tout) {
  // A time that is not finite would never be reached.
  if (!std::isfinite(t) || !std::isfinite(tout)) return 1;
  double relerr = kRelativeError, abserr = 0.0;
  int status = AdamsSolver::kStart;
  forces->ephemeris_failed = false;
  for (int call = 0; call < kMaxContinuations; ++call) {
    solver->Integrate(y, t, tout, relerr, abserr, status, true);
    if (forces->ephemeris_failed) return 1;
    // A state that is no longer finite (an orbit that cannot be propagated) is
    // no result, even where the solver reached tout with it.
    for (int l = 1; l <= 6; ++l)
      if (!std::isfinite(y[l])) return 1;
    if (!std::isfinite(t)) return 1;
    if (status == AdamsSolver::kStart || status == AdamsSolver::kReached) return 0;
    if (status == AdamsSolver::kInvalidInput) return 1;
  }
  return 1;
}

UMAstOrbCalc::UMAstOrbCalc(ZEDModuleInterface* parent, JplEphemeris* ephemeris,
                           const OrbitalElements& elements, double fallback_dt_seconds,
                           double elements_equinox_centuries, double output_equinox_centuries)
    : module_("UMAstOrbCalc", parent, kMessages),
      forces_{ephemeris, OrbitGravity()},
      solver_(OrbitSolver(&forces_)),
      t_(elements.epoch_et),
      fallback_dt_(fallback_dt_seconds),
      output_equinox_(output_equinox_centuries),
      output_precession_(EclipticPrecession(0.0, output_equinox_centuries)) {
  const Mat3 p = EclipticPrecession(elements_equinox_centuries, 0.0) *
                 OrbitOrientation(elements.node, elements.inclination, elements.perihelion_arg);
  Vec3 r, v;
  EllipticOrbitState(kGaussK2, elements.mean_anomaly, elements.semimajor_axis_au,
                     elements.eccentricity, &r, &v);
  const Vec3 rp = p * r, vp = p * v;
  y_[1] = rp.x(), y_[2] = rp.y(), y_[3] = rp.z();
  y_[4] = vp.x(), y_[5] = vp.y(), y_[6] = vp.z();
}

int UMAstOrbCalc::ProcessAsteroid(double t_ut, Vec3* out) {
  double dt;
  unsigned char valid;
  EtMinusUt((t_ut - kMjdJ2000) / kDaysPerCentury, &dt, &valid);
  if (!valid) dt = fallback_dt_;
  if (IntegrateTo(&solver_, &forces_, y_, t_, t_ut + dt / kSecondsPerDay) != 0) {
    module_.Error(kIntegrationError, nullptr, nullptr);
    return 2;
  }
  const Vec3 rh = output_precession_ * Vec3(y_[1], y_[2], y_[3]);
  const Vec3 vh = output_precession_ * Vec3(y_[4], y_[5], y_[6]);
  Vec3 s = rh + SunGeocentricEcliptic(forces_.ephemeris, t_);
  s = s - (Norm(s) / kLightSpeedAuPerDay) * vh;
  *out = EquatorFromEcliptic(output_equinox_) * s;
  return 0;
}

Vec3 AsteroidPositionSource::Position(double t) {
  // After a failure the orbit is lost: say so once, not at every later node.
  if (failed_) return Vec3();
  Vec3 out;
  if (calc_.ProcessAsteroid(t, &out) != 0) {
    std::printf("ERROR: pUMAstOrbCalc->ProcessAsteroid\n");
    std::fflush(stdout);
    failed_ = true;
    return Vec3();
  }
  return out;
}
