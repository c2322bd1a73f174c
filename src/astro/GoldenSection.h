// The minimum of a function of one variable that has one minimum on an
// interval (golden-section search): the refinement of a sampled minimum.
#pragma once

#include <cmath>

/// The x in [lo, hi] where f is least, to within `tolerance` (same unit as x),
/// at most 60 narrowings; f is evaluated once a narrowing.
template <typename F>
double GoldenSectionMinimum(F&& f, double lo, double hi, double tolerance) {
  const double invphi = (std::sqrt(5.0) - 1.0) / 2.0;
  double x1 = hi - invphi * (hi - lo), x2 = lo + invphi * (hi - lo);
  double f1 = f(x1), f2 = f(x2);
  for (int k = 0; k < 60 && hi - lo > tolerance; ++k) {
    if (f1 < f2) {
      hi = x2, x2 = x1, f2 = f1;
      x1 = hi - invphi * (hi - lo), f1 = f(x1);
    } else {
      lo = x1, x1 = x2, f1 = f2;
      x2 = lo + invphi * (hi - lo), f2 = f(x2);
    }
  }
  return f1 < f2 ? x1 : x2;
}
