#include "ephem/BigAsteroids.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "astro/Chebyshev.h"
#include "astro/Constants.h"
#include "ephem/JplEphemeris.h"

namespace {

// km^3/s^2 to AU^3/day^2 with the IAU 2012 astronomical unit.
constexpr double GmAuDay(double km3_s2) {
  return km3_s2 * kSecondsPerDay * kSecondsPerDay / (kAuKmIau2012 * kAuKmIau2012 * kAuKmIau2012);
}

}  // namespace

const BigAsteroidConstant kBigAsteroidConstants[3] = {
    {1, "MA0001", GmAuDay(62.6284)},
    {2, "MA0002", GmAuDay(13.665878)},
    {4, "MA0004", GmAuDay(17.288245)},
};

double BigAsteroidGm(int i, int ncon, const char (*names)[6], const double* values) {
  double gm = kBigAsteroidConstants[i].fallback_gm_au3_d2;
  LookUpEphemerisConstant(ncon, names, values, kBigAsteroidConstants[i].name, &gm);
  return gm;
}

double BigAsteroids::NodeTau(int j) { return ChebyshevNode(kDegree - j, kDegree); }

void BigAsteroids::Start(double first_et, double last_et) {
  bodies_.clear();
  coefficients_.clear();
  // Pieces of at most kPieceDays that cover the span exactly (the ephemeris may
  // end right after it).
  first_ = first_et;
  pieces_ = std::max(1, static_cast<int>(std::ceil((last_et - first_et) / kPieceDays)));
  piece_days_ = (last_et - first_et) / pieces_;
}

void BigAsteroids::Add(const Body& body, std::vector<double> coefficients) {
  bodies_.push_back(body);
  coefficients_.push_back(std::move(coefficients));
}

bool BigAsteroids::Position(int i, double t_et, Vec3* out) const {
  const double x = (t_et - first_) / piece_days_;
  if (!(x >= 0.0 && x <= pieces_)) return false;
  const int p = std::min(static_cast<int>(x), pieces_ - 1);
  const double tau = 2.0 * (x - p) - 1.0;
  const std::vector<double>& all = coefficients_[static_cast<size_t>(i)];
  const double* const a[3] = {&all[SeriesAt(p, 0)], &all[SeriesAt(p, 1)], &all[SeriesAt(p, 2)]};
  const double halves[3] = {a[0][0] / 2.0, a[1][0] / 2.0, a[2][0] / 2.0};
  double v[3];
  ChebyshevSum3(a, kDegree, tau, halves, v);
  *out = Vec3(v[0], v[1], v[2]);
  return true;
}
