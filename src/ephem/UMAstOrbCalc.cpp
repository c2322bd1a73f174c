#include "ephem/UMAstOrbCalc.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "astro/Calendar.h"
#include "astro/DeltaT.h"
#include "astro/Frames.h"
#include "base/RunLog.h"
#include "ephem/BigAsteroids.h"
#include "ephem/EphemerisReport.h"
#include "ephem/JplEphemeris.h"

namespace {

// Each text ends its line, so that the next message never shares it.
const char* const kMessages[] = {"No error.\n", "ET_UT processing.\n", "Integration.\n"};
enum { kIntegrationError = 2 };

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
      // Said in the run's log with everything else (it was once a line on stderr).
      LogPrintf(" Convergence problems in EccAnom\n");
      LogFlush();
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

namespace {

// Marks the integration as failed by the ephemeris: every later step would
// fail the same way. The stage that asked reports it (once).
void EphemerisFailed(OrbitForces& forces) { forces.ephemeris_failed = true; }

Status EphemerisGap() {
  return Status::Failure(StatusCode::kEphemeris, "the ephemeris has no planets at that time");
}

Vec3 NotANumber() {
  const double nan = std::nan("");
  return Vec3(nan, nan, nan);
}

Vec3 Ecliptic(const double* equatorial) {
  return EquatorToEcliptic() * Vec3(equatorial[0], equatorial[1], equatorial[2]);
}

// Pull of a point mass gm at p on a body at r.
Vec3 PointMassPull(double gm, const Vec3& r, const Vec3& p) {
  const Vec3 d = r - p;
  const double dn = Norm(d);
  return (-gm / (dn * dn * dn)) * d;
}

Vec3 HeliocentricAcceleration(OrbitForces& forces, double t_et, const Vec3& r) {
  const GravityTable& gravity = forces.model.gravity;
  const double rn = Norm(r);
  Vec3 acc = (-gravity.gm[0] / (rn * rn * rn)) * r;
  // The nine planets from one interpolation of the record.
  double planets[9][3];
  if (forces.ephemeris == nullptr ||
      PlanetsHeliocentric(forces.ephemeris, t_et + kJdMinusMjd, planets) != 0) {
    EphemerisFailed(forces);
    return NotANumber();
  }
  for (int body = kMercury; body <= kPluto; ++body) {
    const Vec3 ri = Ecliptic(planets[body - kMercury]);
    const double rin = Norm(ri);
    const double gm = gravity.gm[body];
    acc = acc + PointMassPull(gm, r, ri) - (gm / (rin * rin * rin)) * ri;
  }
  return acc;
}

Vec3 BarycentricAcceleration(OrbitForces& forces, double t_et, const Vec3& r, const Vec3& v) {
  const OrbitModel& model = forces.model;
  SolarSystemBodies bodies;
  if (forces.ephemeris == nullptr ||
      BarycentricBodies(forces.ephemeris, t_et + kJdMinusMjd, &bodies) != 0) {
    EphemerisFailed(forces);
    return NotANumber();
  }
  const double gm_sun = model.gravity.gm[0];
  const Vec3 sun = Ecliptic(bodies.sun), sun_velocity = Ecliptic(bodies.sun + 3);
  Vec3 acc = PointMassPull(gm_sun, r, sun);
  const double earth_share = model.earth_moon_ratio / (1.0 + model.earth_moon_ratio);
  for (int body = kMercury; body <= kPluto; ++body) {
    double gm = model.gravity.gm[body];
    if (body == kEarth) {
      acc = acc + PointMassPull(gm * (1.0 - earth_share), r, Ecliptic(bodies.moon));
      gm *= earth_share;
    }
    acc = acc + PointMassPull(gm, r, Ecliptic(bodies.planets[body - kMercury]));
  }
  if (model.relativity) {
    acc = acc +
          RelativisticAcceleration(gm_sun, model.light_speed_au_per_day, r - sun, v - sun_velocity);
  }
  if (const BigAsteroids* big = model.big_asteroids) {
    for (int i = 0; i < big->Count(); ++i) {
      if (big->Number(i) == forces.own_number) continue;
      Vec3 p;
      if (!big->Position(i, t_et, &p)) {
        EphemerisFailed(forces);
        return NotANumber();
      }
      acc = acc + PointMassPull(big->Gm(i), r, p);
    }
  }
  return acc;
}

}  // namespace

OrbitModel PlanetsOnlyModel() {
  OrbitModel model;
  model.gravity = OrbitGravity();
  return model;
}

Vec3 RelativisticAcceleration(double gm_sun, double c, const Vec3& r, const Vec3& v) {
  const double rn = Norm(r);
  const double factor = gm_sun / (c * c * rn * rn * rn);
  return factor * ((4.0 * gm_sun / rn - Dot(v, v)) * r + (4.0 * Dot(r, v)) * v);
}

Vec3 PerturbedAcceleration(OrbitForces& forces, double t_et, const Vec3& r, const Vec3& v) {
  if (forces.model.force_model == ForceModel::kFull)
    return BarycentricAcceleration(forces, t_et, r, v);
  return HeliocentricAcceleration(forces, t_et, r);
}

void StateFromElements(const OrbitalElements& elements, double gm_sun, double* y) {
  const Mat3 p =
      OrbitOrientation(elements.node_rad, elements.inclination_rad, elements.perihelion_arg_rad);
  Vec3 r, v;
  EllipticOrbitState(gm_sun, elements.mean_anomaly_rad, elements.semimajor_axis_au,
                     elements.eccentricity, &r, &v);
  const Vec3 rp = p * r, vp = p * v;
  y[1] = rp.x(), y[2] = rp.y(), y[3] = rp.z();
  y[4] = vp.x(), y[5] = vp.y(), y[6] = vp.z();
}

Status ToIntegrationFrame(OrbitForces& forces, double t_et, double* y) {
  if (forces.model.force_model != ForceModel::kFull) return Status();
  double sun[6];
  if (forces.ephemeris == nullptr || EphemerisQuery(forces.ephemeris, t_et + kJdMinusMjd, kSun,
                                                    kSolarSystemBarycentre, sun, 1) != 0) {
    EphemerisFailed(forces);
    return EphemerisGap();
  }
  const Vec3 p = Ecliptic(sun), v = Ecliptic(sun + 3);
  y[1] += p.x(), y[2] += p.y(), y[3] += p.z();
  y[4] += v.x(), y[5] += v.y(), y[6] += v.z();
  return Status();
}

Status AstrometricGeocentricEcliptic(OrbitForces& forces, const double* y, double t_et, Vec3* out) {
  JplEphemeris* e = forces.ephemeris;
  const bool heliocentric = forces.model.force_model != ForceModel::kFull;
  const double c = forces.model.light_speed_au_per_day;
  const Vec3 r(y[1], y[2], y[3]), v(y[4], y[5], y[6]);
  // The body's acceleration moves it by up to a km over a light time: its
  // place then is taken to second order in tau.
  const Vec3 a = PerturbedAcceleration(forces, t_et, r, v);
  double earth[6], sun[6] = {};
  if (forces.ephemeris_failed ||
      EphemerisQuery(e, t_et + kJdMinusMjd, kEarth, kSolarSystemBarycentre, earth, 0) != 0) {
    EphemerisFailed(forces);
    return EphemerisGap();
  }
  const Vec3 earth_b = Ecliptic(earth);
  double tau = 0.0;
  Vec3 p;
  // The geometric place, then three passes of the light time: the third
  // changes it by far less than a metre.
  for (int pass = 0; pass < 4; ++pass) {
    p = r - tau * v + (0.5 * tau * tau) * a - earth_b;
    // A heliocentric state needs the Sun where it was when the light left.
    if (heliocentric) {
      if (EphemerisQuery(e, t_et - tau + kJdMinusMjd, kSun, kSolarSystemBarycentre, sun, 0) != 0) {
        EphemerisFailed(forces);
        return EphemerisGap();
      }
      p = p + Ecliptic(sun);
    }
    tau = Norm(p) / c;
  }
  *out = p;
  return Status();
}

OrbitModel EphemerisModel(ForceModel force_model, const JplEphemeris* ephemeris, int ncon,
                          const char (*names)[6], const double* values, std::string* missing) {
  OrbitModel model;
  model.force_model = force_model;
  model.gravity = EphemerisGravity(ncon, names, values, missing);
  model.earth_moon_ratio = ephemeris->emrat;
  double clight_km_s = kIauLightSpeedKmPerSecond;
  LookUpEphemerisConstant(ncon, names, values, "CLIGHT", &clight_km_s);
  model.light_speed_au_per_day = clight_km_s * kSecondsPerDay / ephemeris->au;
  return model;
}

void OrbitDerivatives(OrbitForces& forces, double t_et, const double* y, double* dy) {
  const Vec3 acc =
      PerturbedAcceleration(forces, t_et, Vec3(y[1], y[2], y[3]), Vec3(y[4], y[5], y[6]));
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

GravityTable EphemerisGravity(int ncon, const char (*names)[6], const double* values,
                              std::string* missing) {
  static const char* const kNames[10] = {"GMS   ", "GM1   ", "GM2   ", "GMB   ", "GM4   ",
                                         "GM5   ", "GM6   ", "GM7   ", "GM8   ", "GM9   "};
  GravityTable gravity;
  for (int i = 0; i < 10; ++i) {
    gravity.gm[i] = FindEphemerisConstant(ncon, names, values, kNames[i]);
    if (std::isnan(gravity.gm[i]) && missing != nullptr && missing->empty()) *missing = kNames[i];
  }
  return gravity;
}

Status IntegrateTo(AdamsSolver* solver, OrbitForces* forces, double* y, double& t, double tout,
                   bool going_on) {
  // A time that is not finite would never be reached.
  if (!std::isfinite(t) || !std::isfinite(tout))
    return Status::Failure(StatusCode::kOutOfRange, "a time that is not finite");
  double relerr = forces->model.relative_error, abserr = 0.0;
  // Going on needs a point to go on from: a solver whose only call asked for
  // the time it stood at (a table's node on an orbit's epoch) starts afresh.
  int status = going_on && solver->HasRun() ? AdamsSolver::kReached : AdamsSolver::kStart;
  // The solver steps past tout and interpolates back, but never past the
  // ephemeris's ends: there are no planets there (so every day the period
  // check accepts is computable).
  double limit = std::numeric_limits<double>::quiet_NaN();
  if (forces->ephemeris != nullptr)
    limit = (tout >= t ? forces->ephemeris->end : forces->ephemeris->start) - kJdMinusMjd;
  forces->ephemeris_failed = false;
  for (int call = 0; call < kMaxContinuations; ++call) {
    solver->Integrate(y, t, tout, relerr, abserr, status, true, limit);
    if (forces->ephemeris_failed) return EphemerisGap();
    // A state that is no longer finite (an orbit that cannot be propagated) is
    // no result, even where the solver reached tout with it.
    bool finite = std::isfinite(t);
    for (int l = 1; l <= 6; ++l) finite = finite && std::isfinite(y[l]);
    if (!finite) return Status::Failure(StatusCode::kDegenerate, "the state is no longer finite");
    if (status == AdamsSolver::kStart || status == AdamsSolver::kReached) return Status();
    if (status == AdamsSolver::kInvalidInput)
      return Status::Failure(StatusCode::kOutOfRange, "the solver's input is invalid");
  }
  return Status::Failure(StatusCode::kDegenerate, "the integration makes no progress");
}

UMAstOrbCalc::UMAstOrbCalc(ZEDModuleInterface* parent, JplEphemeris* ephemeris,
                           const OrbitModel& model, int32_t own_number,
                           const OrbitalElements& elements, double given_et_ut_seconds,
                           double elements_equinox_centuries, double output_equinox_centuries)
    : module_("UMAstOrbCalc", parent, kMessages),
      forces_{ephemeris, model, own_number},
      solver_(OrbitSolver(&forces_)),
      t_(elements.epoch_et),
      given_et_ut_(given_et_ut_seconds),
      output_equinox_(output_equinox_centuries),
      output_precession_(EclipticPrecession(0.0, output_equinox_centuries)) {
  StateFromElements(elements, kGaussK2, y_);
  const Mat3 p = EclipticPrecession(elements_equinox_centuries, 0.0);
  const Vec3 r = p * Vec3(y_[1], y_[2], y_[3]), v = p * Vec3(y_[4], y_[5], y_[6]);
  y_[1] = r.x(), y_[2] = r.y(), y_[3] = r.z();
  y_[4] = v.x(), y_[5] = v.y(), y_[6] = v.z();
}

UMAstOrbCalc::UMAstOrbCalc(ZEDModuleInterface* parent, JplEphemeris* ephemeris,
                           const OrbitModel& model, int32_t own_number, const OrbitState& state,
                           double given_et_ut_seconds, double output_equinox_centuries)
    : module_("UMAstOrbCalc", parent, kMessages),
      forces_{ephemeris, model, own_number},
      solver_(OrbitSolver(&forces_)),
      t_(state.t_et),
      in_integration_frame_(state.in_integration_frame),
      given_et_ut_(given_et_ut_seconds),
      output_equinox_(output_equinox_centuries),
      output_precession_(EclipticPrecession(0.0, output_equinox_centuries)) {
  for (int i = 0; i < 7; ++i) y_[i] = state.y[i];
}

OrbitState UMAstOrbCalc::Snapshot() const {
  OrbitState s;
  for (int i = 0; i < 7; ++i) s.y[i] = y_[i];
  s.t_et = t_;
  s.in_integration_frame = in_integration_frame_;
  return s;
}

int UMAstOrbCalc::ProcessAsteroid(double t_ut, Vec3* out) {
  // The geometry's clock: the Earth is turned at t_ut with the same ET - UT.
  const double dt = DeltaTAt(t_ut, given_et_ut_).seconds;
  // The frame change needs the ephemeris at the epoch: done at the first step,
  // so that a failure is reported as every integration failure is.
  if (!in_integration_frame_) {
    forces_.ephemeris_failed = false;
    if (!ToIntegrationFrame(forces_, t_, y_).ok()) {
      // A damaged file is said once, by the run that stops on it.
      if (EphemerisDamaged(forces_.ephemeris)) return 2;
      ReportEphemerisFailure(forces_.ephemeris);
      module_.Error(kIntegrationError, nullptr, nullptr);
      return 2;
    }
    in_integration_frame_ = true;
  }
  Vec3 g;
  Status status = IntegrateTo(&solver_, &forces_, y_, t_, t_ut + dt / kSecondsPerDay, going_on_);
  if (status.ok()) status = AstrometricGeocentricEcliptic(forces_, y_, t_, &g);
  if (!status.ok()) {
    going_on_ = false;
    if (EphemerisDamaged(forces_.ephemeris)) return 2;
    if (status.code == StatusCode::kEphemeris) ReportEphemerisFailure(forces_.ephemeris);
    module_.Error(kIntegrationError, nullptr, nullptr);
    return 2;
  }
  going_on_ = forces_.model.continuous;
  *out = EquatorFromEcliptic(output_equinox_) * (output_precession_ * g);
  return 0;
}

Vec3 AsteroidPositionSource::Position(double t) {
  // After a failure the orbit is lost: say so once, not at every later node.
  if (failed_) return Vec3();
  Vec3 out;
  if (calc_.ProcessAsteroid(t, &out) != 0) {
    if (!EphemerisDamaged(calc_.Ephemeris())) {
      LogPrintf("ERROR: pUMAstOrbCalc->ProcessAsteroid\n");
      LogFlush();
    }
    failed_ = true;
    return Vec3();
  }
  return out;
}
