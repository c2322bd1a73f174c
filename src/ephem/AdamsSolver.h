// Variable-order (1 to 12), variable-step Adams PECE integrator with local
// extrapolation: the method of Shampine and Gordon (driver, step and
// interpolation). Arrays of the system are indexed from 1; index 0 is unused.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

/// Derivatives dy[1..neqn] of the system at t and y[1..neqn].
using DerivativeFunction = std::function<void(double t, const double* y, double* dy)>;

class AdamsSolver {
 public:
  /// status values of Integrate
  enum Status {
    kStart = 1,
    kReached = 2,
    kToleranceRaised = 3,
    kTooManySteps = 4,
    kStiff = 5,
    kInvalidInput = 6,
  };

  AdamsSolver(DerivativeFunction f, int neqn);

  /// Integrates y (1-based) from t to tout. On status 2, y holds the solution at
  /// tout and t = tout; on 3, 4 and 5 y and t hold the point reached (3 also
  /// raises relerr and abserr) and a further call continues; 6 is invalid input.
  /// status 1 starts a new integration. permit_past lets the integration step
  /// beyond tout (up to t + 100 (tout - t), and never past `limit` when it is
  /// finite: where the derivatives cannot be evaluated) and interpolate back.
  void Integrate(double* y, double& t, double tout, double& relerr, double& abserr, int& status,
                 bool permit_past, double limit = std::numeric_limits<double>::quiet_NaN());

  /// Whether a call has stepped and left a point to go on from (a call asked
  /// for the time it stood at returns at once and leaves none).
  bool HasRun() const { return has_run_; }
  /// Derivative at the last output point (after status 2 by interpolation).
  const double* OutputDerivative() const { return ypout_.data(); }
  /// Right-hand side evaluations since construction.
  long Evaluations() const { return evaluations_; }

 private:
  static constexpr int kMaxOrder = 12;
  static constexpr int kMaxSteps = 500;
  static constexpr int kStiffSteps = 50;

  /// One step from x; false when the step size or tolerance is too small (crash).
  bool Step(double& eps);
  void Interpolate(double xout, double* yout);
  void Evaluate(double t, const double* y, double* dy) {
    ++evaluations_;
    f_(t, y, dy);
  }
  double& Phi(int l, int i) { return phi_[static_cast<size_t>(l) * 17 + static_cast<size_t>(i)]; }
  /// Root sum of squares of v[l] / wt[l].
  double WeightedNorm(const double* v) const;

  DerivativeFunction f_;
  int neqn_;
  std::vector<double> yy_, wt_, p_, yp_, ypout_, phi_;
  double alpha_[kMaxOrder + 1] = {}, beta_[kMaxOrder + 1] = {}, v_[kMaxOrder + 1] = {},
                            w_[kMaxOrder + 1] = {}, psi_[kMaxOrder + 1] = {};
  double sig_[kMaxOrder + 2] = {}, g_[kMaxOrder + 2] = {};
  double x_ = 0, h_ = 0, hold_ = 0, told_ = 0, delsgn_ = 1;
  int ns_ = 0, kold_ = 0, k_ = 0;
  bool old_permit_ = false, phase1_ = false, start_ = false, nornd_ = false;
  bool has_run_ = false;  // a call has ended after stepping, with told_ set
  long evaluations_ = 0;
};
