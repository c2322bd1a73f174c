// The one Chebyshev fit and sum: a series is found again from its values at
// the nodes, and a smooth function is reproduced between them.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/Chebyshev.h"

namespace {

TEST(Chebyshev, FitFindsTheSeriesItsValuesCameFrom) {
  // 0.5 T0 + 2 T1 - 3 T4 + 0.25 T7 (c[0] = 1: the sum takes half of it).
  constexpr int kDegree = 7;
  const double series[kDegree + 1] = {1.0, 2.0, 0.0, 0.0, -3.0, 0.0, 0.0, 0.25};
  double values[kDegree + 1], fitted[kDegree + 1];
  double node_worst = 0.0;
  for (int j = 0; j <= kDegree; ++j) {
    const double tau = ChebyshevNode(j, kDegree);
    values[j] = ChebyshevSum(series, kDegree, tau, series[0] / 2.0);
    node_worst = std::fmax(node_worst, std::fabs(std::cos((kDegree + 1) * std::acos(tau))));
  }
  ChebyshevFit(values, kDegree, fitted);
  double worst = 0.0;
  for (int i = 0; i <= kDegree; ++i) worst = std::fmax(worst, std::fabs(series[i] - fitted[i]));
  // The nodes are the zeros of T8 (measured 2.4e-15); the coefficients come
  // back to rounding (measured 1.3e-15).
  EXPECT_LT(node_worst, 5e-15);
  EXPECT_LT(worst, 3e-15);
}

TEST(Chebyshev, ElevenDegreesReproduceASmoothFunctionBetweenTheNodes) {
  constexpr int kDegree = 11;
  double values[kDegree + 1], c[kDegree + 1];
  for (int j = 0; j <= kDegree; ++j) values[j] = std::exp(ChebyshevNode(j, kDegree));
  ChebyshevFit(values, kDegree, c);
  double worst = 0.0;
  for (double tau = -1.0; tau <= 1.0; tau += 1.0 / 64)
    worst = std::fmax(worst, std::fabs(ChebyshevSum(c, kDegree, tau, c[0] / 2.0) - std::exp(tau)));
  // The truncation of e^x after T11: about 2 I12(1) = 1.0e-12 (measured 1.13e-12).
  EXPECT_LT(worst, 2.3e-12);
}

}  // namespace
