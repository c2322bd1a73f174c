// An independent model of an asteroid's motion for the validation tests: the
// forces of the program's two models written out again and integrated with the
// classical Runge-Kutta method of order 4 at small fixed steps.
//  - heliocentric: the Sun and nine planets of the ephemeris (the Earth with
//    the mass of the Earth and Moon), with the indirect term;
//  - barycentric: the Sun, nine planets and the Moon where the ephemeris puts
//    them, the Sun's 1PN term, and big asteroids integrated along with the
//    asteroid (they pull it and are pulled by the Sun and planets only).
// Light time is found by integrating back from the observation time, not by a
// series.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "catalogs/AsteroidRecord.h"
#include "ephem/JplEphemeris.h"

namespace umtest {

struct State {
  double r[3], v[3];
};

struct ReferenceForces {
  bool barycentric = false;
  double gm[10] = {};  // Sun, Mercury .. Pluto (Earth + Moon in slot 3), AU^3/day^2
  double emrat = 81.30056;
  double c = 173.14;  // AU/day
  int32_t own_number = 0;
  struct Big {
    int32_t number;
    double gm;
    State heliocentric;  // at the same epoch as the asteroid
  };
  std::vector<Big> big;

  // The program's first model: IAU 1976 masses.
  static ReferenceForces Iau1976() {
    ReferenceForces f;
    const double k2 = 0.01720209895 * 0.01720209895;
    const double ratios[9] = {6023600, 408523.5, 328900.5, 3098710, 1047.355,
                              3498.5,  22869,    19314,    3000000};
    f.gm[0] = k2;
    for (int i = 0; i < 9; ++i) f.gm[i + 1] = k2 / ratios[i];
    return f;
  }
  // The masses, Earth/Moon ratio and light speed of a DE file's constants.
  static ReferenceForces FromFile(const JplEphemeris* e, int ncon, const char (*names)[6],
                                  const double* values, bool barycentric) {
    ReferenceForces f;
    f.barycentric = barycentric;
    const char* const wanted[10] = {"GMS", "GM1", "GM2", "GMB", "GM4",
                                    "GM5", "GM6", "GM7", "GM8", "GM9"};
    for (int i = 0; i < ncon; ++i) {
      const std::string name(names[i], 6);
      for (int k = 0; k < 10; ++k)
        if (name == std::string(wanted[k]) + std::string(6 - std::strlen(wanted[k]), ' '))
          f.gm[k] = values[i];
      if (name == "CLIGHT") f.c = values[i] * 86400 / e->au;
    }
    f.emrat = e->emrat;
    return f;
  }
};

class ReferenceOrbit {
 public:
  ReferenceOrbit(JplEphemeris* e, ReferenceForces forces) : e_(e), f_(std::move(forces)) {}
  explicit ReferenceOrbit(JplEphemeris* e) : ReferenceOrbit(e, ReferenceForces::Iau1976()) {}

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

  // Body `target` (1 Mercury .. 11 Sun, 10 Moon) relative to the barycentre,
  // ecliptic, position and velocity.
  State Barycentric(int target, double t) const {
    double q[6];
    EXPECT_EQ(0, EphemerisQuery(e_, t + 2400000.5, target, 12, q, 1));
    State s;
    ToEcliptic(q, s.r);
    ToEcliptic(q + 3, s.v);
    return s;
  }

  // The system: the asteroid, then the big asteroids; all in the model's frame.
  using System = std::vector<State>;

  // The system at epoch t from heliocentric states.
  System Start(const State& asteroid, double t) const {
    System s{asteroid};
    for (const ReferenceForces::Big& b : f_.big) s.push_back(b.heliocentric);
    if (f_.barycentric) {
      const State sun = Barycentric(11, t);
      for (State& x : s)
        for (int k = 0; k < 3; ++k) x.r[k] += sun.r[k], x.v[k] += sun.v[k];
    }
    return s;
  }

  // Runge-Kutta of order 4 with n equal steps from t0 to t1.
  System Propagate(System s, double t0, double t1, int n) const {
    const double h = (t1 - t0) / n;
    const size_t m = s.size();
    for (int i = 0; i < n; ++i) {
      const double t = t0 + i * h;
      std::vector<double> y(6 * m), k[4], tmp(6 * m);
      for (size_t b = 0; b < m; ++b)
        for (int j = 0; j < 3; ++j) y[6 * b + j] = s[b].r[j], y[6 * b + 3 + j] = s[b].v[j];
      const double offsets[4] = {0, h / 2, h / 2, h};
      for (int stage = 0; stage < 4; ++stage) {
        for (size_t j = 0; j < 6 * m; ++j)
          tmp[j] = y[j] + (stage ? offsets[stage] * k[stage - 1][j] : 0);
        k[stage] = Derivatives(t + offsets[stage], tmp);
      }
      for (size_t j = 0; j < 6 * m; ++j)
        y[j] += h / 6 * (k[0][j] + 2 * k[1][j] + 2 * k[2][j] + k[3][j]);
      for (size_t b = 0; b < m; ++b)
        for (int j = 0; j < 3; ++j) s[b].r[j] = y[6 * b + j], s[b].v[j] = y[6 * b + 3 + j];
    }
    return s;
  }

  // The asteroid alone (no big asteroids), heliocentric start.
  State Propagate(const State& s, double t0, double t1, int n) const {
    ReferenceOrbit alone(e_, f_);
    alone.f_.big.clear();
    return alone.Propagate(alone.Start(s, t0), t0, t1, n)[0];
  }

  // Astrometric geocentric J2000 equatorial position (AU) of the asteroid of
  // system s at t (MJD, ET): light time iterated, the asteroid (and in the
  // heliocentric frame the Sun) where it was when the light left.
  void Astrometric(const System& s, double t, double out[3]) const {
    const State earth = Barycentric(3, t);
    State sun_then = Barycentric(11, t);
    double g[3] = {}, tau = 0;
    for (int iteration = 0; iteration < 4; ++iteration) {
      const State then = tau == 0 ? s[0] : Propagate(s, t, t - tau, 20)[0];
      if (!f_.barycentric) sun_then = Barycentric(11, t - tau);
      double d = 0;
      for (int k = 0; k < 3; ++k) {
        g[k] = then.r[k] - earth.r[k] + (f_.barycentric ? 0 : sun_then.r[k]);
        d += g[k] * g[k];
      }
      tau = std::sqrt(d) / f_.c;
    }
    ToEquator(g, out);
  }

 private:
  std::vector<double> Derivatives(double t, const std::vector<double>& y) const {
    // The pulling bodies at t: barycentric or heliocentric positions.
    double p[11][3];
    double gm[11];
    State sun = Barycentric(11, t);
    int count = 0;
    for (int body = 1; body <= 9; ++body) {
      const State b = Barycentric(body, t);
      if (body == 3 && f_.barycentric) {
        const State moon = Barycentric(10, t);
        for (int k = 0; k < 3; ++k) p[count][k] = moon.r[k];
        gm[count++] = f_.gm[3] / (1 + f_.emrat);
        for (int k = 0; k < 3; ++k) p[count][k] = b.r[k];
        gm[count++] = f_.gm[3] * f_.emrat / (1 + f_.emrat);
        continue;
      }
      for (int k = 0; k < 3; ++k) p[count][k] = b.r[k] - (f_.barycentric ? 0 : sun.r[k]);
      gm[count++] = f_.gm[body];
    }
    const size_t m = y.size() / 6;
    std::vector<double> dy(y.size());
    for (size_t i = 0; i < m; ++i) {
      const double* r = &y[6 * i];
      const double* v = &y[6 * i + 3];
      double a[3] = {};
      // The Sun: at the origin (heliocentric) or where the ephemeris has it.
      double rs[3], vs[3];
      for (int k = 0; k < 3; ++k) {
        rs[k] = r[k] - (f_.barycentric ? sun.r[k] : 0);
        vs[k] = v[k] - (f_.barycentric ? sun.v[k] : 0);
      }
      const double rn = std::sqrt(rs[0] * rs[0] + rs[1] * rs[1] + rs[2] * rs[2]);
      for (int k = 0; k < 3; ++k) a[k] = -f_.gm[0] * rs[k] / (rn * rn * rn);
      if (f_.barycentric) {
        // Schwarzschild term, PPN beta = gamma = 1.
        const double v2 = vs[0] * vs[0] + vs[1] * vs[1] + vs[2] * vs[2];
        const double rv = rs[0] * vs[0] + rs[1] * vs[1] + rs[2] * vs[2];
        const double f = f_.gm[0] / (f_.c * f_.c * rn * rn * rn);
        for (int k = 0; k < 3; ++k) a[k] += f * ((4 * f_.gm[0] / rn - v2) * rs[k] + 4 * rv * vs[k]);
      }
      for (int b = 0; b < count; ++b) {
        double d[3], dn = 0, pn = 0;
        for (int k = 0; k < 3; ++k) {
          d[k] = r[k] - p[b][k];
          dn += d[k] * d[k];
          pn += p[b][k] * p[b][k];
        }
        dn = std::sqrt(dn);
        pn = std::sqrt(pn);
        for (int k = 0; k < 3; ++k) {
          a[k] -= gm[b] * d[k] / (dn * dn * dn);
          if (!f_.barycentric) a[k] -= gm[b] * p[b][k] / (pn * pn * pn);
        }
      }
      // The big asteroids pull the asteroid (row 0) only, and never themselves.
      if (i == 0) {
        for (size_t b = 1; b < m; ++b) {
          if (f_.big[b - 1].number == f_.own_number) continue;
          double d[3], dn = 0;
          for (int k = 0; k < 3; ++k) {
            d[k] = r[k] - y[6 * b + k];
            dn += d[k] * d[k];
          }
          dn = std::sqrt(dn);
          for (int k = 0; k < 3; ++k) a[k] -= f_.big[b - 1].gm * d[k] / (dn * dn * dn);
        }
      }
      for (int k = 0; k < 3; ++k) dy[6 * i + k] = v[k], dy[6 * i + 3 + k] = a[k];
    }
    return dy;
  }

  JplEphemeris* e_;
  ReferenceForces f_;
};

// Kepler's equation and the state in the orbit plane, written out again.
inline State InitialState(const AsteroidRecord& a) {
  const double k2 = 0.01720209895 * 0.01720209895;
  double m = std::fmod(a.MRad, 2 * M_PI), ecc = m;
  for (int i = 0; i < 50; ++i) ecc -= (ecc - a.E * std::sin(ecc) - m) / (1 - a.E * std::cos(ecc));
  const double x = a.A * (std::cos(ecc) - a.E);
  const double y = a.A * std::sqrt(1 - a.E * a.E) * std::sin(ecc);
  const double n = std::sqrt(k2 / (a.A * a.A * a.A)) / (1 - a.E * std::cos(ecc));
  const double vx = -a.A * n * std::sin(ecc),
               vy = a.A * n * std::sqrt(1 - a.E * a.E) * std::cos(ecc);
  // Rotate by omega about z, i about x, node about z.
  auto rotate = [&](double px, double py, double out[3]) {
    const double cw = std::cos(a.WRad), sw = std::sin(a.WRad), ci = std::cos(a.IRad),
                 si = std::sin(a.IRad);
    const double co = std::cos(a.ORad), so = std::sin(a.ORad);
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
