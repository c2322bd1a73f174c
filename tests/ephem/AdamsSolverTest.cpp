#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ephem/AdamsSolver.h"
#include "ephem/UMAstOrbCalc.h"

namespace {

// Harmonic oscillator y'' = -y as y1' = y2, y2' = -y1: y1 = sin t, y2 = cos t.
void Oscillator(double, const double* y, double* dy) {
  dy[1] = y[2];
  dy[2] = -y[1];
}

// Two bodies with GM = 1 in the plane (3-D so that z stays exactly 0 is avoided:
// the orbit is inclined).
void Kepler(double, const double* y, double* dy) {
  const double r = std::sqrt(y[1] * y[1] + y[2] * y[2] + y[3] * y[3]);
  const double f = -1.0 / (r * r * r);
  dy[1] = y[4], dy[2] = y[5], dy[3] = y[6];
  dy[4] = f * y[1], dy[5] = f * y[2], dy[6] = f * y[3];
}

// y' = -2000 (y - cos t): stiff once the transient has died out.
void Stiff(double t, const double* y, double* dy) { dy[1] = -2000.0 * (y[1] - std::cos(t)); }

std::vector<double> g_evaluation_times;
void RecordingOscillator(double t, const double* y, double* dy) {
  g_evaluation_times.push_back(t);
  Oscillator(t, y, dy);
}

TEST(AdamsSolver, HarmonicOscillatorOverManyPeriods) {
  // Local error 1e-10 per unit step; over 100 periods the global error stays
  // below 1e-7 (it grows about linearly with the length of the integration).
  AdamsSolver solver(Oscillator, 2);
  double t0 = 0.3, t = t0;
  double y[3] = {0, std::sin(t0), std::cos(t0)};
  for (int i = 1; i <= 100; ++i) {
    double relerr = 1e-10, abserr = 0.0;
    int status = AdamsSolver::kStart;
    const double tout = t0 + i * 2.0 * M_PI;
    do {
      solver.Integrate(y, t, tout, relerr, abserr, status, true);
    } while (status == 3 || status == 4 || status == 5);
    ASSERT_EQ(AdamsSolver::kReached, status);
    ASSERT_EQ(tout, t);
  }
  // Measured 1.8e-9 and 2.4e-9.
  EXPECT_NEAR(std::sin(t), y[1], 5e-9);
  EXPECT_NEAR(std::cos(t), y[2], 5e-9);
}

TEST(AdamsSolver, KeplerOrbitAgainstTheAnalyticSolutionOverTwentyRevolutions) {
  // An ellipse of e = 0.3 (a = 1, GM = 1, period 2 pi), inclined by 0.4 rad.
  const double e = 0.3;
  const Mat3 to_space = OrbitOrientation(0.7, 0.4, 1.1);
  auto analytic = [&](double m) {
    Vec3 r, v;
    EllipticOrbitState(1.0, m, 1.0, e, &r, &v);
    return std::make_pair(to_space * r, to_space * v);
  };
  auto [r0, v0] = analytic(0.25);
  double y[7] = {0, r0.x(), r0.y(), r0.z(), v0.x(), v0.y(), v0.z()};
  double t = 0.0;
  AdamsSolver solver(Kepler, 6);
  OrbitForces unused;  // the Kepler problem needs no ephemeris
  unused.model.relative_error = 1e-10;
  ASSERT_TRUE(IntegrateTo(&solver, &unused, y, t, 40.0 * M_PI).ok());
  auto [r1, v1] = analytic(0.25 + 40.0 * M_PI);
  // Twenty revolutions at relerr 1e-10, in units of the orbit's size: measured
  // x 1.6e-8, y 1.3e-8, z 3.3e-10, vx 1.8e-8.
  EXPECT_NEAR(r1.x(), y[1], 4e-8);
  EXPECT_NEAR(r1.y(), y[2], 4e-8);
  EXPECT_NEAR(r1.z(), y[3], 1e-9);
  EXPECT_NEAR(v1.x(), y[4], 4e-8);
  // The energy, an invariant of the motion: measured 1.6e-10.
  const double energy0 = 0.5 * Dot(v0, v0) - 1.0 / Norm(r0);
  const Vec3 r(y[1], y[2], y[3]), v(y[4], y[5], y[6]);
  EXPECT_NEAR(energy0, 0.5 * Dot(v, v) - 1.0 / Norm(r), 4e-10);
  // Backward to the start: measured x 2.8e-7, z 1.4e-8.
  ASSERT_TRUE(IntegrateTo(&solver, &unused, y, t, 0.0).ok());
  EXPECT_NEAR(r0.x(), y[1], 6e-7);
  EXPECT_NEAR(r0.z(), y[3], 3e-8);
}

TEST(AdamsSolver, SameTargetReturnsAtOnceWithTheStatusUnchanged) {
  AdamsSolver solver(Oscillator, 2);
  double y[3] = {0, 0.5, 0.8}, t = 1.0, relerr = 1e-10, abserr = 0.0;
  int status = AdamsSolver::kStart;
  solver.Integrate(y, t, 1.0, relerr, abserr, status, true);
  EXPECT_EQ(AdamsSolver::kStart, status);
  EXPECT_EQ(0.5, y[1]);
  EXPECT_EQ(0, solver.Evaluations());
}

TEST(AdamsSolver, InvalidInput) {
  struct Case {
    int neqn;
    double relerr, abserr;
    int status;
    const char* why;
  } cases[] = {
      {2, 0.0, 0.0, 1, "both tolerances zero"},
      {2, -1e-10, 0.0, 1, "negative relerr"},
      {2, 1e-10, -1.0, 1, "negative abserr"},
      {0, 1e-10, 0.0, 1, "no equations"},
      {2, 1e-10, 0.0, 7, "status 7"},
      {2, 1e-10, 0.0, 0, "status 0"},
      {2, 1e-10, 0.0, 2, "continuing from a t the solver never returned"},
  };
  for (const Case& c : cases) {
    AdamsSolver solver(Oscillator, c.neqn);
    double y[3] = {0, 0.5, 0.8}, t = 1.0, relerr = c.relerr, abserr = c.abserr;
    int status = c.status;
    solver.Integrate(y, t, 2.0, relerr, abserr, status, true);
    EXPECT_EQ(AdamsSolver::kInvalidInput, status) << c.why;
    EXPECT_EQ(1.0, t) << c.why;
    EXPECT_EQ(0.5, y[1]) << c.why;
  }
  // relerr 1e-10 with abserr 0 is valid.
  AdamsSolver solver(Oscillator, 2);
  double y[3] = {0, 0.5, 0.8}, t = 1.0, relerr = 1e-10, abserr = 0.0;
  int status = 1;
  solver.Integrate(y, t, 1.5, relerr, abserr, status, true);
  EXPECT_EQ(AdamsSolver::kReached, status);
}

TEST(AdamsSolver, FiveHundredStepsThenContinue) {
  AdamsSolver solver(Oscillator, 2);
  double t = 0.3, y[3] = {0, std::sin(0.3), std::cos(0.3)}, relerr = 1e-12, abserr = 0.0;
  int status = AdamsSolver::kStart;
  const double tout = 0.3 + 400.0 * M_PI;
  solver.Integrate(y, t, tout, relerr, abserr, status, true);
  ASSERT_EQ(AdamsSolver::kTooManySteps, status);
  EXPECT_GT(t, 0.3);
  EXPECT_LT(t, tout);
  EXPECT_NEAR(std::sin(t), y[1], 1e-8);  // y and t at the point reached
  int calls = 1;
  while (status == AdamsSolver::kTooManySteps) {
    solver.Integrate(y, t, tout, relerr, abserr, status, true);
    ++calls;
  }
  EXPECT_EQ(AdamsSolver::kReached, status);
  EXPECT_GT(calls, 2);
  EXPECT_NEAR(std::sin(tout), y[1], 1e-7);
}

TEST(AdamsSolver, TolerancesBelowMachinePrecisionAreRaised) {
  AdamsSolver solver(Oscillator, 2);
  double t = 0.3, y[3] = {0, std::sin(0.3), std::cos(0.3)}, relerr = 1e-20, abserr = 0.0;
  int status = AdamsSolver::kStart;
  solver.Integrate(y, t, 1.0, relerr, abserr, status, true);
  ASSERT_EQ(AdamsSolver::kToleranceRaised, status);
  EXPECT_GT(relerr, 1e-20);
  solver.Integrate(y, t, 1.0, relerr, abserr, status, true);
  EXPECT_EQ(AdamsSolver::kReached, status);
  EXPECT_NEAR(std::sin(1.0), y[1], 1e-12);
}

TEST(AdamsSolver, StiffProblemIsReported) {
  AdamsSolver solver(Stiff, 1);
  double t = 0.0, y[2] = {0, 1.0}, relerr = 1e-6, abserr = 1e-6;
  int status = AdamsSolver::kStart;
  int stiff = 0;
  for (int call = 0; call < 20 && status != AdamsSolver::kReached; ++call) {
    solver.Integrate(y, t, 100.0, relerr, abserr, status, true);
    if (status == AdamsSolver::kStiff) ++stiff;
  }
  EXPECT_GT(stiff, 0);
}

TEST(AdamsSolver, TargetInsideTheLastStepIsInterpolated) {
  g_evaluation_times.clear();
  AdamsSolver solver(RecordingOscillator, 2);
  double t = 0.3, y[3] = {0, std::sin(0.3), std::cos(0.3)}, relerr = 1e-10, abserr = 0.0;
  int status = AdamsSolver::kStart;
  solver.Integrate(y, t, 2.0, relerr, abserr, status, true);
  ASSERT_EQ(AdamsSolver::kReached, status);
  EXPECT_NEAR(std::sin(2.0), y[1], 1e-9);
  EXPECT_NEAR(std::cos(2.0), solver.OutputDerivative()[1], 1e-8);
  // The solver stepped past 2.0 and never evaluated the system there.
  double last = 0;
  for (double e : g_evaluation_times) {
    EXPECT_NE(2.0, e);
    last = std::max(last, e);
  }
  EXPECT_GT(last, 2.0);
  // Without permission to pass the target it stops on it.
  g_evaluation_times.clear();
  AdamsSolver exact(RecordingOscillator, 2);
  t = 0.3, y[1] = std::sin(0.3), y[2] = std::cos(0.3), status = 1;
  exact.Integrate(y, t, 2.0, relerr, abserr, status, false);
  ASSERT_EQ(AdamsSolver::kReached, status);
  for (double e : g_evaluation_times) EXPECT_LE(e, 2.0 + 1e-12);
  EXPECT_NEAR(std::sin(2.0), y[1], 1e-9);
}

}  // namespace
