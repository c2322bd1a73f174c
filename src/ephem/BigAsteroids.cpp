#include "ephem/BigAsteroids.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "astro/Constants.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"

namespace {

// km^3/s^2 to AU^3/day^2 with the IAU 2012 astronomical unit.
constexpr double kAuKm2012 = 149597870.7;
constexpr double GmAuDay(double km3_s2) {
  return km3_s2 * kSecondsPerDay * kSecondsPerDay / (kAuKm2012 * kAuKm2012 * kAuKm2012);
}

constexpr int kNodes = BigAsteroids::kDegree + 1;

// Offsets into the per-body arrays: node j of piece p; coefficients of
// coordinate c of piece p; coordinate c of node j of piece p.
size_t NodeAt(int p, int j) { return static_cast<size_t>(p) * kNodes + static_cast<size_t>(j); }
size_t SeriesAt(int p, int c) {
  return (static_cast<size_t>(p) * 3 + static_cast<size_t>(c)) * kNodes;
}
size_t PositionAt(int p, int j, int c) { return NodeAt(p, j) * 3 + static_cast<size_t>(c); }

// The Chebyshev node j of a piece, in [-1, 1] (ascending with j).
double NodeTau(int j) { return -std::cos(M_PI * (2 * j + 1) / (2.0 * kNodes)); }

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

std::vector<BigAsteroids::Failure> BigAsteroids::Build(JplEphemeris* ephemeris,
                                                       const OrbitModel& model,
                                                       const std::vector<Body>& bodies,
                                                       double first_et, double last_et) {
  std::vector<Failure> failures;
  bodies_.clear();
  coefficients_.clear();
  // Pieces of at most kPieceDays that cover the span exactly (the ephemeris may
  // end right after it).
  first_ = first_et;
  pieces_ = std::max(1, static_cast<int>(std::ceil((last_et - first_et) / kPieceDays)));
  piece_days_ = (last_et - first_et) / pieces_;
  OrbitModel alone = model;
  alone.big_asteroids = nullptr;
  // The fit's nodes, the same for every body.
  std::vector<double> times(static_cast<size_t>(pieces_) * kNodes);
  for (int p = 0; p < pieces_; ++p)
    for (int j = 0; j < kNodes; ++j)
      // The piece's start first (exact on a grid of whole days), so that a
      // piece has the same nodes wherever a run's table begins.
      times[NodeAt(p, j)] = (first_ + piece_days_ * p) + piece_days_ * 0.5 * (NodeTau(j) + 1.0);
  for (const Body& body : bodies) {
    OrbitForces forces{ephemeris, alone, body.number};
    std::vector<double> positions(static_cast<size_t>(pieces_) * kNodes * 3);
    // Forwards from the epoch through the later nodes, backwards through the
    // earlier ones, each in time order.
    double y0[7] = {};
    StateFromElements(body.elements, kGaussK2, y0);
    const double epoch = body.elements.epoch_et;
    if (!ToIntegrationFrame(forces, epoch, y0)) {
      failures.push_back({body.number, "the ephemeris does not cover its epoch"});
      continue;
    }
    bool integrated = true;
    for (int direction : {1, -1}) {
      double y[7];
      std::copy(y0, y0 + 7, y);
      double t = epoch;
      AdamsSolver solver = OrbitSolver(&forces);
      bool going_on = false;
      const long n = static_cast<long>(times.size());
      for (long k = 0; k < n; ++k) {
        const long index = direction > 0 ? k : n - 1 - k;
        const double tk = times[static_cast<size_t>(index)];
        if ((direction > 0) != (tk >= epoch)) continue;
        if (!integrated || IntegrateTo(&solver, &forces, y, t, tk, going_on) != 0) {
          integrated = false;
          break;
        }
        going_on = true;
        for (int c = 0; c < 3; ++c) positions[static_cast<size_t>(index * 3 + c)] = y[c + 1];
      }
    }
    if (!integrated) {
      failures.push_back({body.number, "its orbit cannot be integrated over the period"});
      continue;
    }
    std::vector<double> coefficients(static_cast<size_t>(pieces_) * 3 * kNodes, 0.0);
    for (int p = 0; p < pieces_; ++p) {
      for (int c = 0; c < 3; ++c) {
        double* out = &coefficients[SeriesAt(p, c)];
        for (int j = 0; j < kNodes; ++j) {
          const double value = positions[PositionAt(p, j, c)];
          const double theta = std::acos(NodeTau(j));
          for (int i = 0; i < kNodes; ++i) out[i] += value * std::cos(i * theta);
        }
        for (int i = 0; i < kNodes; ++i) out[i] *= 2.0 / kNodes;
        out[0] *= 0.5;
      }
    }
    bodies_.push_back(body);
    coefficients_.push_back(std::move(coefficients));
  }
  return failures;
}

bool BigAsteroids::Position(int i, double t_et, Vec3* out) const {
  const double x = (t_et - first_) / piece_days_;
  if (!(x >= 0.0 && x <= pieces_)) return false;
  const int p = std::min(static_cast<int>(x), pieces_ - 1);
  const double tau = 2.0 * (x - p) - 1.0;
  const std::vector<double>& all = coefficients_[static_cast<size_t>(i)];
  double v[3];
  for (int c = 0; c < 3; ++c) {
    const double* a = &all[SeriesAt(p, c)];
    // Clenshaw's recurrence.
    double b1 = 0.0, b2 = 0.0;
    for (int k = kNodes - 1; k >= 1; --k) {
      const double b = 2.0 * tau * b1 - b2 + a[k];
      b2 = b1;
      b1 = b;
    }
    v[c] = tau * b1 - b2 + a[0];
  }
  *out = Vec3(v[0], v[1], v[2]);
  return true;
}
