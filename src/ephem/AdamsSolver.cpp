/*
 * Carries a system of differential equations from t to tout with steps whose size and order follow
 * the estimated error. Integrate is the driver: it sets the error weights, calls Step until x_ has
 * reached or passed tout, then has Interpolate work out the answer from the differences in phi_.
 * The inner state (x_, yy_, phi_, psi_) may stand ahead of the point handed to the caller, so a
 * later call in the same direction can go on from it, sometimes without a new step.
 */
#include "ephem/AdamsSolver.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kTwoU = 4.440892098500626e-16;
constexpr double kFourU = 8.881784197001252e-16;
const double kTwo[14] = {0, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
const double kGstr[14] = {0,      0.500,   0.0833,  0.0417,  0.0264,  0.0188,  0.0143,
                          0.0114, 0.00936, 0.00789, 0.00679, 0.00592, 0.00524, 0.00468};

double WithSign(double magnitude, double sign) {
  return sign >= 0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

}  // namespace

// Element 0 of each array is spare. phi_ has 17 columns per component: 1 to 14 hold differences
// (column k_ + 2 at order 12 is the last), 15 and 16 carry rounding errors.
AdamsSolver::AdamsSolver(DerivativeFunction f, int neqn)
    : f_(std::move(f)),
      neqn_(neqn),
      yy_(static_cast<size_t>(std::max(neqn, 0) + 1)),
      wt_(yy_.size()),
      p_(yy_.size()),
      yp_(yy_.size()),
      ypout_(yy_.size()),
      phi_(yy_.size() * 17) {}

double AdamsSolver::WeightedNorm(const double* v) const {
  double sum = 0.0;
  for (int l = 1; l <= neqn_; ++l) sum += (v[l] / wt_[l]) * (v[l] / wt_[l]);
  return std::sqrt(sum);
}

void AdamsSolver::Integrate(double* y, double& t, double tout, double& relerr, double& abserr,
                            int& status, bool permit_past, double limit) {
  if (tout == t) return;
  double eps = std::max(relerr, abserr);
  // A continuation must come back with the t of the last return. Both tolerances at 0 are refused
  // because eps divides them below.
  if (neqn_ < 1 || relerr < 0.0 || abserr < 0.0 || eps <= 0.0 || status < 1 || status > 6 ||
      (status != kStart && t != told_)) {
    status = kInvalidInput;
    return;
  }
  const double del = tout - t;
  const double absdel = std::fabs(del);
  double tend = permit_past ? t + 100.0 * del : tout;
  // Steps stop at the limit, as far as it lies beyond tout.
  if (permit_past && std::isfinite(limit)) {
    // The limit never pulls the end in front of tout: from 0 to 10, a limit of 400 gives 400, but
    // a limit of 5 gives 10.
    if (del > 0.0) tend = std::max(std::min(tend, limit), tout);
    if (del < 0.0) tend = std::min(std::max(tend, limit), tout);
  }
  int steps = 0, low_order_steps = 0;
  bool stiff = false;
  const double releps = relerr / eps;
  const double abseps = abserr / eps;

  // A fresh start also follows a call that was not permitted to pass its tout, or a change of
  // direction. Only here is the caller's y read; otherwise the solver goes on from yy_, and a
  // changed y has no effect.
  if (status == kStart || !old_permit_ || del * delsgn_ <= 0.0) {
    start_ = true;
    x_ = t;
    for (int l = 1; l <= neqn_; ++l) yy_[l] = y[l];
    delsgn_ = del >= 0.0 ? 1.0 : -1.0;
    h_ = WithSign(std::max(std::fabs(tout - x_), kFourU * std::fabs(x_)), tout - x_);
  }

  for (;;) {
    // An earlier call may have left x_ beyond the new tout: with x_ at 12, a call from 5 to 8
    // finds 7 >= 3 and interpolates without stepping.
    if (std::fabs(x_ - t) >= absdel) {
      Interpolate(tout, y);
      status = kReached;
      t = tout;
      told_ = t;
      has_run_ = true;
      old_permit_ = permit_past;
      return;
    }
    // What remains is shorter than the smallest step that Step accepts, so a single Euler step
    // covers it.
    if (!permit_past && std::fabs(tout - x_) < kFourU * std::fabs(x_)) {
      h_ = tout - x_;
      Evaluate(x_, yy_.data(), yp_.data());
      for (int l = 1; l <= neqn_; ++l) y[l] = yy_[l] + h_ * yp_[l];
      status = kReached;
      t = tout;
      told_ = t;
      has_run_ = true;
      old_permit_ = false;
      return;
    }
    if (steps >= kMaxSteps) {
      status = stiff ? kStiff : kTooManySteps;
      for (int l = 1; l <= neqn_; ++l) y[l] = yy_[l];
      t = x_;
      told_ = t;
      has_run_ = true;
      old_permit_ = true;
      return;
    }
    // Without permit_past, tend is tout, so the last step is cut to end there.
    h_ = WithSign(std::min(std::fabs(h_), std::fabs(tend - x_)), h_);
    // eps times this weight is relerr * |y| + abserr: with 1e-10 and 1e-12, eps is 1e-10 and the
    // weight |y| + 0.01.
    for (int l = 1; l <= neqn_; ++l) wt_[l] = releps * std::fabs(yy_[l]) + abseps;
    if (!Step(eps)) {
      status = kToleranceRaised;
      relerr = eps * releps;
      abserr = eps * abseps;
      for (int l = 1; l <= neqn_; ++l) y[l] = yy_[l];
      t = x_;
      told_ = t;
      has_run_ = true;
      old_permit_ = true;
      return;
    }
    ++steps;
    ++low_order_steps;
    // One step above order 4 restarts the count. A run of 50 marks this call as stiff, which only
    // changes the status given if the steps run out.
    if (kold_ > 4) low_order_steps = 0;
    if (low_order_steps >= kStiffSteps) stiff = true;
  }
}

bool AdamsSolver::Step(double& eps) {
  double* y = yy_.data();
  // Block 0: step size and tolerance against the machine precision; start.
  if (std::fabs(h_) < kFourU * std::fabs(x_)) {
    h_ = WithSign(kFourU * std::fabs(x_), h_);
    return false;
  }
  const double p5eps = 0.5 * eps;
  const double round = kTwoU * WeightedNorm(y);
  // Half the tolerance must not be below the rounding error of y; if it is, eps is raised to just
  // over twice that error and no step is made.
  if (p5eps < round) {
    eps = 2.0 * round * (1.0 + kFourU);
    return false;
  }
  g_[1] = 1.0;
  g_[2] = 0.5;
  sig_[1] = 1.0;
  if (start_) {
    Evaluate(x_, y, yp_.data());
    for (int l = 1; l <= neqn_; ++l) {
      Phi(l, 1) = yp_[l];
      Phi(l, 2) = 0.0;
    }
    const double sum = WeightedNorm(yp_.data());
    double absh = std::fabs(h_);
    // Limits the first step by the size of the derivative: eps = 1e-10 and sum = 1 allow at most
    // 2.5e-6. A sum of 0 fails the test, so it is never divided by.
    if (eps < 16.0 * sum * h_ * h_) absh = 0.25 * std::sqrt(eps / sum);
    h_ = WithSign(std::max(absh, kFourU * std::fabs(x_)), h_);
    hold_ = 0.0;
    k_ = 1;
    kold_ = 0;
    start_ = false;
    phase1_ = true;
    nornd_ = true;
    // Rounding errors are carried from step to step (columns 15 and 16) only when the tolerance is
    // close to the machine precision.
    if (p5eps <= 100.0 * round) {
      nornd_ = false;
      for (int l = 1; l <= neqn_; ++l) Phi(l, 15) = 0.0;
    }
  }
  int ifail = 0;
  double erk = 0, erkm1 = 0, erkm2 = 0, absh = 0;
  int knew = 0;
  for (;;) {
    // Block 1: coefficients of the formulas for this step.
    const int kp1 = k_ + 1, kp2 = k_ + 2, km1 = k_ - 1, km2 = k_ - 2;
    // ns_ counts the steps at the present size, this one included, up to kold_ + 1. Coefficients
    // below that index still hold from the step before, so only the others are recomputed.
    if (h_ != hold_) ns_ = 0;
    if (ns_ <= kold_) ++ns_;
    const int nsp1 = ns_ + 1;
    if (k_ >= ns_) {
      beta_[ns_] = 1.0;
      alpha_[ns_] = 1.0 / ns_;
      double temp1 = h_ * ns_;
      sig_[nsp1] = 1.0;
      for (int i = nsp1; i <= k_; ++i) {
        // The old value is kept before it is overwritten, since the next sum needs it. psi_[i]
        // becomes the sum of the last i step sizes: after a step of 0.1, one of 0.2 gives psi_[1]
        // = 0.2 and psi_[2] = 0.3.
        const double temp2 = psi_[i - 1];
        psi_[i - 1] = temp1;
        beta_[i] = beta_[i - 1] * psi_[i - 1] / temp2;
        temp1 = temp2 + h_;
        alpha_[i] = h_ / temp1;
        sig_[i + 1] = i * alpha_[i] * sig_[i];
      }
      psi_[k_] = temp1;
      if (ns_ <= 1) {
        for (int iq = 1; iq <= k_; ++iq) {
          v_[iq] = 1.0 / (iq * (iq + 1));
          w_[iq] = v_[iq];
        }
      } else {
        if (k_ > kold_) {
          v_[k_] = 1.0 / (k_ * kp1);
          for (int j = 1; j <= ns_ - 2; ++j) {
            const int i = k_ - j;
            v_[i] -= alpha_[j + 1] * v_[i + 1];
          }
        }
        const double temp5 = alpha_[ns_];
        for (int iq = 1; iq <= kp1 - ns_; ++iq) {
          v_[iq] -= temp5 * v_[iq + 1];
          w_[iq] = v_[iq];
        }
        g_[nsp1] = w_[1];
      }
      for (int i = ns_ + 2; i <= kp1; ++i) {
        const double temp6 = alpha_[i - 1];
        for (int iq = 1; iq <= kp2 - i; ++iq) w_[iq] -= temp6 * w_[iq + 1];
        g_[i] = w_[1];
      }
    }

    // Block 2: predict, evaluate, estimate the local errors.
    for (int i = nsp1; i <= k_; ++i) {
      for (int l = 1; l <= neqn_; ++l) Phi(l, i) *= beta_[i];
    }
    for (int l = 1; l <= neqn_; ++l) {
      // The highest difference is set aside in column k + 2; after a successful step it gives the
      // difference used to judge order k + 1.
      Phi(l, kp2) = Phi(l, kp1);
      Phi(l, kp1) = 0.0;
      p_[l] = 0.0;
    }
    // Runs from the highest column down, so that each one adds the column above it already summed.
    // This turns the differences into their predicted values at the new point.
    for (int j = 1; j <= k_; ++j) {
      const int i = kp1 - j;
      for (int l = 1; l <= neqn_; ++l) {
        p_[l] += g_[i] * Phi(l, i);
        Phi(l, i) += Phi(l, i + 1);
      }
    }
    if (!nornd_) {
      for (int l = 1; l <= neqn_; ++l) {
        const double tau = h_ * p_[l] - Phi(l, 15);
        p_[l] = y[l] + tau;
        Phi(l, 16) = (p_[l] - y[l]) - tau;
      }
    } else {
      for (int l = 1; l <= neqn_; ++l) p_[l] = y[l] + h_ * p_[l];
    }
    const double xold = x_;
    x_ += h_;
    absh = std::fabs(h_);
    Evaluate(x_, p_.data(), yp_.data());

    erkm2 = erkm1 = erk = 0.0;
    for (int l = 1; l <= neqn_; ++l) {
      const double temp3 = 1.0 / wt_[l];
      const double temp4 = yp_[l] - Phi(l, 1);
      if (km2 > 0) erkm2 += ((Phi(l, km1) + temp4) * temp3) * ((Phi(l, km1) + temp4) * temp3);
      if (km2 >= 0) erkm1 += ((Phi(l, k_) + temp4) * temp3) * ((Phi(l, k_) + temp4) * temp3);
      erk += (temp4 * temp3) * (temp4 * temp3);
    }
    if (km2 > 0) erkm2 = absh * sig_[km1] * kGstr[km2] * std::sqrt(erkm2);
    if (km2 >= 0) erkm1 = absh * sig_[k_] * kGstr[km1] * std::sqrt(erkm1);
    const double temp5 = absh * std::sqrt(erk);
    // The error tested is the difference between the results of orders k and k + 1; erk is the
    // estimate for order k that steers the next order and size.
    const double err = temp5 * (g_[k_] - g_[kp1]);
    erk = temp5 * sig_[kp1] * kGstr[k_];
    knew = k_;
    // The order drops by one if neither lower estimate exceeds erk. At order 2 there is just one
    // to compare, and it must be at most half of erk.
    if (km2 > 0) {
      if (std::max(erkm1, erkm2) <= erk) knew = km1;
    } else if (km2 == 0) {
      if (erkm1 <= 0.5 * erk) knew = km1;
    }
    if (err <= eps) break;

    // Block 3: the step failed; restore and try a smaller step.
    phase1_ = false;
    x_ = xold;
    // Undoes the prediction. The columns go upwards here, because column i has to subtract column
    // i + 1 while that still holds its summed value.
    for (int i = 1; i <= k_; ++i) {
      const double temp1 = 1.0 / beta_[i];
      for (int l = 1; l <= neqn_; ++l) Phi(l, i) = temp1 * (Phi(l, i) - Phi(l, i + 1));
    }
    for (int i = 2; i <= k_; ++i) psi_[i - 1] = psi_[i] - h_;
    ++ifail;
    double temp2 = 0.5;
    // The first three failures halve the step, and the third also falls back to order 1. From the
    // fourth on, the error of order 1 goes with h squared, hence the root: p5eps / erk = 1/16
    // gives a factor of 0.25.
    if (ifail > 3 && p5eps < 0.25 * erk) temp2 = std::sqrt(p5eps / erk);
    if (ifail >= 3) knew = 1;
    h_ = temp2 * h_;
    k_ = knew;
    // At x = 0 the relative bound is 0: a step halved to nothing ends the try too
    // (a state component of exactly 0 with no absolute error never passes).
    if (std::fabs(h_) < kFourU * std::fabs(x_) || h_ == 0.0) {
      // x_ and the differences are already restored, so the caller can go on from here with the
      // doubled eps.
      h_ = WithSign(kFourU * std::fabs(x_), h_);
      eps += eps;
      return false;
    }
  }

  // Block 4: the step succeeded; correct, evaluate, update the differences.
  const int kp1 = k_ + 1, kp2 = k_ + 2, km1 = k_ - 1;
  kold_ = k_;
  hold_ = h_;
  // The corrector uses g_[k + 1], one order above the predictor; this is the local extrapolation.
  const double temp1 = h_ * g_[kp1];
  if (!nornd_) {
    for (int l = 1; l <= neqn_; ++l) {
      const double rho = temp1 * (yp_[l] - Phi(l, 1)) - Phi(l, 16);
      y[l] = p_[l] + rho;
      Phi(l, 15) = (y[l] - p_[l]) - rho;
    }
  } else {
    for (int l = 1; l <= neqn_; ++l) y[l] = p_[l] + temp1 * (yp_[l] - Phi(l, 1));
  }
  // The second evaluation, at the corrected y, is the one the stored differences are built on.
  Evaluate(x_, y, yp_.data());
  for (int l = 1; l <= neqn_; ++l) {
    Phi(l, kp1) = yp_[l] - Phi(l, 1);
    Phi(l, kp2) = Phi(l, kp1) - Phi(l, kp2);
  }
  for (int i = 1; i <= k_; ++i) {
    for (int l = 1; l <= neqn_; ++l) Phi(l, i) += Phi(l, kp1);
  }

  // Order for the next step.
  double erkp1 = 0.0;
  // While phase1_ lasts, both order and step size grow after each success (1, 2, 3 and h, 2h, 4h).
  // A failed step, a preference for a lower order or order 12 ends it.
  if (knew == km1 || k_ == kMaxOrder) phase1_ = false;
  bool raise = false, lower = false;
  if (phase1_) {
    raise = true;
  } else if (knew == km1) {
    lower = true;
  } else if (kp1 <= ns_) {
    for (int l = 1; l <= neqn_; ++l) erkp1 += (Phi(l, kp2) / wt_[l]) * (Phi(l, kp2) / wt_[l]);
    erkp1 = absh * kGstr[kp1] * std::sqrt(erkp1);
    if (k_ <= 1) {
      raise = erkp1 < 0.5 * erk;
    } else if (erkm1 <= std::min(erk, erkp1)) {
      lower = true;
    } else {
      raise = !(erkp1 >= erk || k_ == kMaxOrder);
    }
  }
  if (raise) {
    k_ = kp1;
    erk = erkp1;
  } else if (lower) {
    k_ = km1;
    erk = erkm1;
  }

  // Step size for the next step.
  double hnew = h_ + h_;
  // Doubling must leave the error within half of eps: at the new order 3, erk may be at most p5eps
  // / 16. If erk is merely within p5eps the size stays, otherwise it shrinks by a factor between
  // 0.5 and 0.9.
  if (!phase1_ && !(p5eps >= erk * kTwo[k_ + 1])) {
    hnew = h_;
    if (!(p5eps >= erk)) {
      const double r = std::pow(p5eps / erk, 1.0 / (k_ + 1));
      hnew = absh * std::max(0.5, std::min(0.9, r));
      hnew = WithSign(std::max(hnew, kFourU * std::fabs(x_)), h_);
    }
  }
  h_ = hnew;
  return true;
}

// Evaluates the last step's polynomial at xout, using kold_ and not k_, which may already be the
// next step's order. Only ypout_ and yout are written, so the integration can go on undisturbed.
// At xout = x_, hi is 0 and the results are yy_ and column 1 of the differences.
void AdamsSolver::Interpolate(double xout, double* yout) {
  double g[kMaxOrder + 2], w[kMaxOrder + 2], rho[kMaxOrder + 2];
  const double hi = xout - x_;
  const int ki = kold_ + 1;
  const int kip1 = ki + 1;
  for (int i = 1; i <= ki; ++i) w[i] = 1.0 / i;
  g[1] = 1.0;
  rho[1] = 1.0;
  double term = 0.0;
  for (int j = 2; j <= ki; ++j) {
    const double psijm1 = psi_[j - 1];
    const double gamma = (hi + term) / psijm1;
    const double eta = hi / psijm1;
    for (int i = 1; i <= kip1 - j; ++i) w[i] = gamma * w[i] - eta * w[i + 1];
    g[j] = w[1];
    rho[j] = gamma * rho[j - 1];
    term = psijm1;
  }
  for (int l = 1; l <= neqn_; ++l) {
    ypout_[l] = 0.0;
    yout[l] = 0.0;
  }
  // Sums from the highest difference down, so the usually smaller terms are added first.
  for (int j = 1; j <= ki; ++j) {
    const int i = kip1 - j;
    for (int l = 1; l <= neqn_; ++l) {
      yout[l] += g[i] * Phi(l, i);
      ypout_[l] += rho[i] * Phi(l, i);
    }
  }
  for (int l = 1; l <= neqn_; ++l) yout[l] = yy_[l] + hi * yout[l];
}
