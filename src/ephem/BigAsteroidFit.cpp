/*
 * Turns each body's elements into a table of positions that can be read at any time in the period.
 * All bodies share one set of node times; each is integrated away from its epoch in both
 * directions, its position is kept at the nodes, and the pieces are then fitted one coordinate at
 * a time. A body enters the tables only when all its nodes have been reached, and otherwise goes
 * into the failures while the loop moves on.
 */
#include "ephem/BigAsteroidFit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "astro/Chebyshev.h"
#include "ephem/AdamsSolver.h"
#include "ephem/UMAstOrbCalc.h"

namespace {
constexpr int kNodes = BigAsteroids::kNodes;
size_t NodeAt(int p, int j) { return BigAsteroids::NodeAt(p, j); }
size_t SeriesAt(int p, int c) { return BigAsteroids::SeriesAt(p, c); }
size_t PositionAt(int p, int j, int c) { return BigAsteroids::PositionAt(p, j, c); }
double NodeTau(int j) { return BigAsteroids::NodeTau(j); }
}  // namespace

std::vector<BigAsteroids::Failure> FitBigAsteroids(BigAsteroids* tables, JplEphemeris* ephemeris,
                                                   const OrbitModel& model,
                                                   const std::vector<BigAsteroids::Body>& bodies,
                                                   double first_et, double last_et) {
  using Body = BigAsteroids::Body;
  std::vector<BigAsteroids::Failure> failures;
  // This comes first because it sets the piece length and count read below, and it drops the
  // bodies of an earlier run.
  tables->Start(first_et, last_et);
  const double first = first_et, piece_days = tables->PieceDays();
  const int pieces = tables->Pieces();
  OrbitModel alone = model;
  // The copy is detached from the tables, so no force evaluation reads them while they are being
  // filled.
  alone.big_asteroids = nullptr;
  // The fit's nodes, the same for every body.
  std::vector<double> times(static_cast<size_t>(pieces) * kNodes);
  for (int p = 0; p < pieces; ++p)
    for (int j = 0; j < kNodes; ++j)
      // The piece's start first (exact on a grid of whole days), so that a
      // piece has the same nodes wherever a run's table begins.
      times[NodeAt(p, j)] = (first + piece_days * p) + piece_days * 0.5 * (NodeTau(j) + 1.0);
  for (const Body& body : bodies) {
    OrbitForces forces{ephemeris, alone, body.number};
    std::vector<double> positions(static_cast<size_t>(pieces) * kNodes * 3);
    // Forwards from the epoch through the later nodes, backwards through the
    // earlier ones, each in time order.
    double y0[7] = {};
    StateFromElements(body.elements, kGaussK2, y0);
    const double epoch = body.elements.epoch_et;
    if (!ToIntegrationFrame(forces, epoch, y0).ok()) {
      failures.push_back({body.number, "the ephemeris does not cover its epoch", true});
      continue;
    }
    bool integrated = true, ephemeris_failed = false;
    // Both directions start from y0 with a new solver. With five nodes and the epoch between the
    // second and third, the forward pass takes 2, 3, 4 and the backward pass 1, 0.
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
        // A node exactly at the epoch belongs to the forward pass, so each node is filled once.
        if ((direction > 0) != (tk >= epoch)) continue;
        if (!integrated) break;
        const Status status = IntegrateTo(&solver, &forces, y, t, tk, going_on);
        if (!status.ok()) {
          integrated = false;
          ephemeris_failed = ephemeris_failed || status.code == StatusCode::kEphemeris;
          break;
        }
        // Later nodes continue the same integration instead of starting it afresh.
        going_on = true;
        for (int c = 0; c < 3; ++c) positions[static_cast<size_t>(index * 3 + c)] = y[c + 1];
      }
    }
    if (!integrated) {
      failures.push_back(
          {body.number, "its orbit cannot be integrated over the period", ephemeris_failed});
      continue;
    }
    std::vector<double> coefficients(static_cast<size_t>(pieces) * 3 * kNodes, 0.0);
    for (int p = 0; p < pieces; ++p) {
      for (int c = 0; c < 3; ++c) {
        // Node j of the piece, ascending in time, is the fit's node kDegree - j.
        double values[kNodes];
        // With degree 12, the earliest node goes to values[12] and the latest to values[0].
        for (int j = 0; j < kNodes; ++j)
          values[BigAsteroids::kDegree - j] = positions[PositionAt(p, j, c)];
        ChebyshevFit(values, BigAsteroids::kDegree, &coefficients[SeriesAt(p, c)]);
      }
    }
    // Bodies are numbered in the tables by the order of these calls, so one left out shifts those
    // after it: use Number(i), not the place in bodies.
    tables->Add(body, std::move(coefficients));
  }
  return failures;
}
