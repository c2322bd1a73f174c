// An independent model of an asteroid's motion for the validation tests: the
// same forces as the program (the Sun and nine planets of the ephemeris, IAU 1976
// masses) written out again, integrated with the classical Runge-Kutta method of
// order 4 at small fixed steps.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "catalogs/AsteroidRecord.h"
#include "ephem/JplEphemeris.h"

namespace umtest {

struct State {
  double r[3], v[3];
};

class ReferenceOrbit {
 public:
  explicit ReferenceOrbit(JplEphemeris* e) : e_(e) {
    const double k2 = 0.01720209895 * 0.01720209895;
    const double ratios[9] = {6023600, 408523.5, 328900.5, 3098710, 1047.355,
                              3498.5,  22869,    19314,    3000000};
    gm_[0] = k2;
    for (int i = 0; i < 9; ++i) gm_[i + 1] = k2 / ratios[i];
  }
  // Equatorial to ecliptic by the J2000 obliquity.
  static void ToEcliptic(const double q[3], double out[3]) {
    const double eps = 23.43929111 * M_PI / 180, c = std::cos(eps), s = std::sin(eps);
    out[0] = q[0];
    out[1] = c * q[1] + s * q[2];
    out[2] = -s * q[1] + c * q[2];
  }
  static void ToEquator(const double q[3], double out[3]) {
    const double eps = 23.43929111 * M_PI / 180, c = std::cos(eps), s = std::sin(eps);
    out[0] = q[0];
    out[1] = c * q[1] - s * q[2];
    out[2] = s * q[1] + c * q[2];
  }
  void Acceleration(double t, const double r[3], double a[3]) const {
    const double rn = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    for (int k = 0; k < 3; ++k) a[k] = -gm_[0] * r[k] / (rn * rn * rn);
    for (int body = 1; body <= 9; ++body) {
      double q[6], p[3];
      EXPECT_EQ(0, EphemerisQuery(e_, t + 2400000.5, body, 11, q, 0));
      ToEcliptic(q, p);
      double d[3], dn = 0, pn = 0;
      for (int k = 0; k < 3; ++k) {
        d[k] = r[k] - p[k];
        dn += d[k] * d[k];
        pn += p[k] * p[k];
      }
      dn = std::sqrt(dn);
      pn = std::sqrt(pn);
      for (int k = 0; k < 3; ++k)
        a[k] -= gm_[body] * (d[k] / (dn * dn * dn) + p[k] / (pn * pn * pn));
    }
  }
  // Astrometric geocentric J2000 equatorial position (AU) of the asteroid in state
  // s at t (MJD, ET): the Sun's geocentric position added, light time removed to
  // first order with the velocity, as the program defines it.
  void Astrometric(const State& s, double t, double out[3]) const {
    double q[6], sun[3], g[3], distance = 0;
    EXPECT_EQ(0, EphemerisQuery(e_, t + 2400000.5, 11, 3, q, 0));
    ToEcliptic(q, sun);
    for (int k = 0; k < 3; ++k) {
      g[k] = s.r[k] + sun[k];
      distance += g[k] * g[k];
    }
    distance = std::sqrt(distance);
    for (int k = 0; k < 3; ++k) g[k] -= distance / 173.14 * s.v[k];
    ToEquator(g, out);
  }
  // Runge-Kutta of order 4 with n equal steps from t0 to t1.
  State Propagate(State s, double t0, double t1, int n) const {
    const double h = (t1 - t0) / n;
    for (int i = 0; i < n; ++i) {
      const double t = t0 + i * h;
      double k[4][6], y[6], tmp[6];
      for (int j = 0; j < 3; ++j) y[j] = s.r[j], y[j + 3] = s.v[j];
      const double offsets[4] = {0, h / 2, h / 2, h};
      for (int stage = 0; stage < 4; ++stage) {
        for (int j = 0; j < 6; ++j) tmp[j] = y[j] + (stage ? offsets[stage] * k[stage - 1][j] : 0);
        Acceleration(t + offsets[stage], tmp, &k[stage][3]);
        for (int j = 0; j < 3; ++j) k[stage][j] = tmp[j + 3];
      }
      for (int j = 0; j < 6; ++j) y[j] += h / 6 * (k[0][j] + 2 * k[1][j] + 2 * k[2][j] + k[3][j]);
      for (int j = 0; j < 3; ++j) s.r[j] = y[j], s.v[j] = y[j + 3];
    }
    return s;
  }

 private:
  JplEphemeris* e_;
  double gm_[10];
};

// Kepler's equation and the state in the orbit plane, written out again.
inline State InitialState(const AsteroidRecord& a) {
  const double k2 = 0.01720209895 * 0.01720209895;
  double m = std::fmod(a.M, 2 * M_PI), ecc = m;
  for (int i = 0; i < 50; ++i) ecc -= (ecc - a.E * std::sin(ecc) - m) / (1 - a.E * std::cos(ecc));
  const double x = a.A * (std::cos(ecc) - a.E);
  const double y = a.A * std::sqrt(1 - a.E * a.E) * std::sin(ecc);
  const double n = std::sqrt(k2 / (a.A * a.A * a.A)) / (1 - a.E * std::cos(ecc));
  const double vx = -a.A * n * std::sin(ecc),
               vy = a.A * n * std::sqrt(1 - a.E * a.E) * std::cos(ecc);
  // Rotate by omega about z, i about x, node about z.
  auto rotate = [&](double px, double py, double out[3]) {
    const double cw = std::cos(a.W), sw = std::sin(a.W), ci = std::cos(a.I), si = std::sin(a.I);
    const double co = std::cos(a.O), so = std::sin(a.O);
    const double x1 = cw * px - sw * py, y1 = sw * px + cw * py;
    const double y2 = ci * y1, z2 = si * y1;
    out[0] = co * x1 - so * y2;
    out[1] = so * x1 + co * y2;
    out[2] = z2;
  };
  State s;
  rotate(x, y, s.r);
  rotate(vx, vy, s.v);
  return s;
}

}  // namespace umtest
