// The sum of a Chebyshev series by Clenshaw's recurrence: the one evaluation
// of the daily path fits (ephem/ZEDCheb) and the big asteroids' tables.
#pragma once

/// sum_{k=1..degree} c[k] T_k(tau) + c0_term, tau in [-1, 1]; c0_term is c[0]
/// or c[0] / 2, as the series' convention has it.
inline double ChebyshevSum(const double* c, int degree, double tau, double c0_term) {
  double b1 = 0.0, b2 = 0.0;
  for (int k = degree; k >= 1; --k) {
    const double b = 2.0 * tau * b1 - b2 + c[k];
    b2 = b1;
    b1 = b;
  }
  return tau * b1 - b2 + c0_term;
}
