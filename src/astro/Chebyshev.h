// Chebyshev series: the fit through values at the Chebyshev nodes and the sum by
// Clenshaw's recurrence; the one home of both for the daily path fits
// (ephem/ZEDCheb) and the big asteroids' tables (ephem/BigAsteroidFit).
#pragma once

#include <cmath>

/// Node j (0..degree) of a fit of `degree` on [-1, 1]: cos(pi (2j + 1) / (2 degree
/// + 2)); j = degree is the earliest, j = 0 the latest.
inline double ChebyshevNode(int j, int degree) {
  return std::cos(M_PI * (2 * j + 1) / (2 * degree + 2));
}

/// The coefficients c[0..degree] of the series of `degree` through values[j] at
/// ChebyshevNode(j, degree); c[0] in full (the sum takes c[0] / 2).
inline void ChebyshevFit(const double* values, int degree, double* c) {
  for (int i = 0; i <= degree; ++i) c[i] = 0.0;
  for (int j = degree; j >= 0; --j) {
    const double tau = ChebyshevNode(j, degree);
    double t0 = 1.0, t1 = tau;
    for (int i = 0; i <= degree; ++i) {
      const double ti = i == 0 ? 1.0 : i == 1 ? tau : 2.0 * tau * t1 - t0;
      if (i >= 2) {
        t0 = t1;
        t1 = ti;
      }
      c[i] += values[j] * ti;
    }
  }
  const double scale = 2.0 / (degree + 1);
  for (int i = 0; i <= degree; ++i) c[i] *= scale;
}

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

/// ChebyshevSum of three series of one degree at one tau (a position's x, y
/// and z), each with its own c0_term: the same three values, their
/// recurrences run side by side rather than one after the other.
inline void ChebyshevSum3(const double* const c[3], int degree, double tau, const double c0_term[3],
                          double out[3]) {
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0, z1 = 0.0, z2 = 0.0;
  for (int k = degree; k >= 1; --k) {
    const double x = 2.0 * tau * x1 - x2 + c[0][k];
    const double y = 2.0 * tau * y1 - y2 + c[1][k];
    const double z = 2.0 * tau * z1 - z2 + c[2][k];
    x2 = x1, x1 = x;
    y2 = y1, y1 = y;
    z2 = z1, z1 = z;
  }
  out[0] = tau * x1 - x2 + c0_term[0];
  out[1] = tau * y1 - y2 + c0_term[1];
  out[2] = tau * z1 - z2 + c0_term[2];
}
