#include "engine/ProfileFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "astro/Constants.h"

namespace {

constexpr int kMaxParams = 5;

// The ellipse of a parameter vector of the model: (x, y, a, b, angle rad),
// (x, y, r) or (x, y) with the given radius.
Ellipse EllipseOf(ProfileModel model, const double* p, double radius) {
  Ellipse e;
  e.x = p[0];
  e.y = p[1];
  if (model == ProfileModel::kEllipse) {
    e.a = p[2], e.b = p[3], e.pa_deg = p[4] * kRadToDeg;
  } else if (model == ProfileModel::kCircle) {
    e.a = e.b = p[2];
  } else {
    e.a = e.b = radius;
  }
  return e;
}

int ParamCount(ProfileModel model) {
  return model == ProfileModel::kEllipse ? 5 : model == ProfileModel::kCircle ? 3 : 2;
}

// a >= b and the angle in [0, 180).
Ellipse Normalized(Ellipse e) {
  if (e.b > e.a) std::swap(e.a, e.b), e.pa_deg += 90.0;
  e.pa_deg = std::fmod(e.pa_deg, 180.0);
  if (e.pa_deg < 0) e.pa_deg += 180.0;
  return e;
}

// The quadratic q(t) = A t^2 + B t + C - 1 of the normalized radius squared
// along the line p + t u: 0 on the limb.
void LineQuadratic(const Ellipse& e, double x, double y, double ux, double uy, double* qa,
                   double* qb, double* qc) {
  const double th = e.pa_deg * kDegToRad, s = std::sin(th), c = std::cos(th);
  const double dx = x - e.x, dy = y - e.y;
  // Along the major axis (at the position angle) and the minor one.
  const double m0 = dx * s + dy * c, n0 = dx * c - dy * s;
  const double mu = ux * s + uy * c, nu = ux * c - uy * s;
  const double a2 = e.a * e.a, b2 = e.b * e.b;
  *qa = mu * mu / a2 + nu * nu / b2;
  *qb = 2.0 * (m0 * mu / a2 + n0 * nu / b2);
  *qc = m0 * m0 / a2 + n0 * n0 / b2 - 1.0;
}

// The residuals (weighted) of the ellipse: each end's model limb along its
// track in units of its sigma; each miss's reach into the ellipse in units of
// the misses' sigma.
void Residuals(const ProfileData& d, const Ellipse& e, double miss_sigma_km,
               std::vector<double>* r) {
  r->clear();
  for (const ProfileData::End& end : d.ends) {
    double qa, qb, qc;
    LineQuadratic(e, end.x, end.y, end.ux, end.uy, &qa, &qb, &qc);
    const double mid = -qb / (2.0 * qa), h2 = mid * mid - qc / qa;
    // Where the line misses the ellipse the half chord goes on as an
    // imaginary one, so that the residual grows smoothly as the limb recedes.
    const double half = h2 >= 0 ? std::sqrt(h2) : -std::sqrt(-h2);
    const double t = end.disappear ? mid - half : mid + half;
    r->push_back(t / end.sigma_km);
  }
  for (const ProfileData::Miss& m : d.misses) {
    double qa, qb, qc;
    LineQuadratic(e, m.x, m.y, m.ux, m.uy, &qa, &qb, &qc);
    const double t = std::min(std::max(-qb / (2.0 * qa), m.from_km), m.to_km);
    const double q = qa * t * t + qb * t + qc;
    const double depth =
        q < 0 ? (1.0 - std::sqrt(std::max(0.0, 1.0 + q))) * std::min(e.a, e.b) : 0.0;
    r->push_back(depth / miss_sigma_km);
  }
}

double SumSquares(const std::vector<double>& r) {
  double s = 0;
  for (double v : r) s += v * v;
  return s;
}

// Solves n x n (a | b) in place by Gauss-Jordan with partial pivoting; false
// when a pivot falls below `tiny` times the largest diagonal (singular).
bool Solve(double a[kMaxParams][kMaxParams], double b[kMaxParams], int n, double tiny) {
  double scale = 0;
  for (int i = 0; i < n; ++i) scale = std::max(scale, std::fabs(a[i][i]));
  if (!(scale > 0)) return false;
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (!(std::fabs(a[pivot][col]) > tiny * scale)) return false;
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (int r = 0; r < n; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (int j = col; j < n; ++j) a[r][j] -= f * a[col][j];
      b[r] -= f * b[col];
    }
  }
  for (int i = 0; i < n; ++i) b[i] /= a[i][i];
  return true;
}

struct Solver {
  const ProfileData& data;
  ProfileModel model;
  double radius;
  double miss_sigma_km;
  int n;
  std::vector<double> r, rp, rm;

  double Chi2(const double* p, std::vector<double>* out) {
    const Ellipse e = EllipseOf(model, p, radius);
    if (!(e.a > 0) || !(e.b > 0)) return std::numeric_limits<double>::infinity();
    Residuals(data, e, miss_sigma_km, out);
    return SumSquares(*out);
  }

  // The normal matrix J^T J (scaled to unit diagonal) at p: whether it is
  // singular, the data not telling the parameters apart.
  bool Jacobian(const double* p, double jtj[kMaxParams][kMaxParams], double jtr[kMaxParams]) {
    Chi2(p, &r);
    std::vector<std::vector<double>> columns(n);
    for (int k = 0; k < n; ++k) {
      double q[kMaxParams];
      std::copy(p, p + n, q);
      const double h = k == 4 ? 1e-6 : 1e-6 * std::max(1.0, std::fabs(p[k]));
      q[k] = p[k] + h;
      Chi2(q, &rp);
      q[k] = p[k] - h;
      Chi2(q, &rm);
      if (rp.size() != r.size() || rm.size() != r.size()) return false;
      columns[k].resize(r.size());
      for (size_t i = 0; i < r.size(); ++i) columns[k][i] = (rp[i] - rm[i]) / (2 * h);
    }
    for (int i = 0; i < n; ++i) {
      jtr[i] = 0;
      for (size_t m = 0; m < r.size(); ++m) jtr[i] += columns[i][m] * r[m];
      for (int j = 0; j < n; ++j) {
        jtj[i][j] = 0;
        for (size_t m = 0; m < r.size(); ++m) jtj[i][j] += columns[i][m] * columns[j][m];
      }
    }
    return true;
  }

  // Levenberg-Marquardt from p; the chi-square reached.
  double Minimize(double* p) {
    double chi2 = Chi2(p, &r);
    double lambda = 1e-3;
    for (int iteration = 0; iteration < 300 && std::isfinite(chi2); ++iteration) {
      double jtj[kMaxParams][kMaxParams], jtr[kMaxParams];
      if (!Jacobian(p, jtj, jtr)) break;
      bool improved = false;
      while (lambda < 1e12) {
        double a[kMaxParams][kMaxParams], b[kMaxParams];
        for (int i = 0; i < n; ++i) {
          for (int j = 0; j < n; ++j) a[i][j] = jtj[i][j];
          a[i][i] += lambda * std::max(jtj[i][i], 1e-12);
          b[i] = -jtr[i];
        }
        if (Solve(a, b, n, 1e-300)) {
          double q[kMaxParams];
          for (int i = 0; i < n; ++i) q[i] = p[i] + b[i];
          const double trial = Chi2(q, &rp);
          if (trial < chi2) {
            const double gain = chi2 - trial;
            std::copy(q, q + n, p);
            chi2 = trial;
            lambda = std::max(lambda / 10, 1e-12);
            improved = true;
            if (gain < 1e-12 * (1 + chi2)) return chi2;
            break;
          }
        }
        lambda *= 10;
      }
      if (!improved) break;
    }
    return chi2;
  }

  bool Singular(const double* p) {
    double jtj[kMaxParams][kMaxParams], jtr[kMaxParams];
    if (!Jacobian(p, jtj, jtr)) return true;
    double a[kMaxParams][kMaxParams], b[kMaxParams] = {};
    for (int i = 0; i < n; ++i) {
      if (!(jtj[i][i] > 0)) return true;
      for (int j = 0; j < n; ++j) a[i][j] = jtj[i][j] / std::sqrt(jtj[i][i] * jtj[j][j]);
    }
    return !Solve(a, b, n, 1e-9);
  }
};

// A start for the model from the chord ends: the circle through their mean
// with their mean distance, or, for one chord, the circle of the radius on the
// side of the chord nearer the prediction.
void StartOf(const ProfileData& d, ProfileModel model, double radius, double* p) {
  double sx = 0, sy = 0;
  for (const auto& e : d.ends) sx += e.x, sy += e.y;
  const double n = static_cast<double>(d.ends.size());
  p[0] = sx / n;
  p[1] = sy / n;
  double rr = 0;
  for (const auto& e : d.ends) rr += std::hypot(e.x - p[0], e.y - p[1]);
  rr /= n;
  if (d.ends.size() == 2) {
    const double half = std::hypot(d.ends[1].x - d.ends[0].x, d.ends[1].y - d.ends[0].y) / 2;
    const double ux = d.ends[0].ux, uy = d.ends[0].uy;
    const double off = radius > half ? std::sqrt(radius * radius - half * half) : 0.0;
    // The perpendicular toward the predicted centre (0, 0).
    const double side = (-p[0]) * (-uy) + (-p[1]) * ux >= 0 ? 1.0 : -1.0;
    p[0] += side * off * -uy;
    p[1] += side * off * ux;
    rr = std::max(half, radius);
  }
  if (model == ProfileModel::kCircle) p[2] = rr;
  if (model == ProfileModel::kEllipse) p[2] = rr * 1.05, p[3] = rr * 0.95, p[4] = 0;
}

// Box-Muller on the 64-bit Mersenne Twister, whose sequence the standard fixes
// (std::normal_distribution's is the library's own).
class Gaussian {
 public:
  explicit Gaussian(uint64_t seed) : engine_(seed) {}
  double operator()() {
    if (have_) return have_ = false, spare_;
    double u1 = 0;
    while (u1 <= 0) u1 = static_cast<double>(engine_() >> 11) * 0x1.0p-53;
    const double u2 = static_cast<double>(engine_() >> 11) * 0x1.0p-53;
    const double rad = std::sqrt(-2.0 * std::log(u1));
    spare_ = rad * std::sin(2 * M_PI * u2);
    have_ = true;
    return rad * std::cos(2 * M_PI * u2);
  }

 private:
  std::mt19937_64 engine_;
  bool have_ = false;
  double spare_ = 0;
};

double Clearance(const Ellipse& e, const ProfileData::Miss& m) {
  double qa, qb, qc;
  LineQuadratic(e, m.x, m.y, m.ux, m.uy, &qa, &qb, &qc);
  const double t = std::min(std::max(-qb / (2.0 * qa), m.from_km), m.to_km);
  const double q = qa * t * t + qb * t + qc;
  if (q < 0) return -(1.0 - std::sqrt(std::max(0.0, 1.0 + q))) * e.b;
  // Outside: the least distance from the limb sampled every 0.05 degree.
  double best = 1e300;
  const double th = e.pa_deg * kDegToRad;
  for (int k = 0; k < 7200; ++k) {
    const double phi = 2 * M_PI * k / 7200.0;
    const double mm = e.a * std::cos(phi), nn = e.b * std::sin(phi);
    const double px = e.x + mm * std::sin(th) + nn * std::cos(th);
    const double py = e.y + mm * std::cos(th) - nn * std::sin(th);
    double along = (px - m.x) * m.ux + (py - m.y) * m.uy;
    along = std::min(std::max(along, m.from_km), m.to_km);
    best = std::min(best, std::hypot(m.x + along * m.ux - px, m.y + along * m.uy - py));
  }
  return best;
}

// The note of a chord longer than the diameter held.
std::string Formatted(int chord, double length, double diameter) {
  char text[200];
  std::snprintf(text, sizeof text,
                "chord %d (%.1f km) is longer than the diameter held (%.1f km): the centre is "
                "drawn onto it and its sigma across the chord means little",
                chord, length, diameter);
  return text;
}

}  // namespace

const char* ProfileModelName(ProfileModel model) {
  return model == ProfileModel::kEllipse  ? "ellipse"
         : model == ProfileModel::kCircle ? "circle"
                                          : "centre";
}

bool LineMeetsEllipse(const Ellipse& e, double x, double y, double ux, double uy, double* entry,
                      double* exit) {
  double qa, qb, qc;
  LineQuadratic(e, x, y, ux, uy, &qa, &qb, &qc);
  const double disc = qb * qb - 4 * qa * qc;
  if (!(disc >= 0) || !(qa > 0)) return false;
  *entry = (-qb - std::sqrt(disc)) / (2 * qa);
  *exit = (-qb + std::sqrt(disc)) / (2 * qa);
  return true;
}

ProfileFit FitProfile(const ProfileData& data, const ProfileOptions& options) {
  ProfileFit fit;
  const int chords = static_cast<int>(data.ends.size() / 2);
  if (chords == 0) {
    fit.why = "no positive chord: nothing to fit";
    return fit;
  }
  double min_sigma = 1e300;
  for (const auto& e : data.ends) min_sigma = std::min(min_sigma, e.sigma_km);
  // A miss's line weighs as ten times the best chord's timing: a limb that
  // reaches a tenth of that sigma across it costs one unit of chi-square.
  const double miss_sigma = 0.1 * min_sigma;
  const double radius = options.diameter_km / 2;
  ProfileModel model = options.model;
  if (model == ProfileModel::kEllipse && chords < 3) {
    fit.fallback = "an ellipse takes three positive chords or more";
    model = ProfileModel::kCircle;
  }
  if (model == ProfileModel::kCircle && chords < 2) {
    fit.fallback = "a circle takes two positive chords or more";
    model = ProfileModel::kCentre;
  }
  if (model == ProfileModel::kCentre && !(radius > 0)) {
    fit.why = "the centre alone needs a diameter (--diameter-km)";
    return fit;
  }
  double p[kMaxParams] = {};
  Solver solver{data, model, radius, miss_sigma, ParamCount(model), {}, {}, {}};
  for (;;) {
    solver.model = model;
    solver.n = ParamCount(model);
    double chi2 = std::numeric_limits<double>::infinity();
    // The ellipse from four orientations of its start, the best kept.
    const int starts = model == ProfileModel::kEllipse ? 4 : 1;
    for (int k = 0; k < starts; ++k) {
      double q[kMaxParams];
      StartOf(data, model, radius, q);
      if (model == ProfileModel::kEllipse) q[4] = k * M_PI / 4;
      const double c = solver.Minimize(q);
      if (c < chi2) chi2 = c, std::copy(q, q + kMaxParams, p);
    }
    const bool singular = solver.Singular(p);
    if (singular && model != ProfileModel::kCentre) {
      fit.fallback = std::string("the chords do not determine the ") + ProfileModelName(model) +
                     " (its normal matrix is singular)";
      model = model == ProfileModel::kEllipse ? ProfileModel::kCircle : ProfileModel::kCentre;
      if (model == ProfileModel::kCentre && !(radius > 0)) {
        fit.why = "the circle is not determined and no diameter is given";
        return fit;
      }
      continue;
    }
    fit.chi2 = chi2;
    break;
  }
  fit.model = model;
  fit.best = Normalized(EllipseOf(model, p, radius));
  if (model == ProfileModel::kCentre) {
    if (chords == 1)
      fit.notes.push_back(
          "one chord: the centre may lie on either side of it; the side nearer the prediction "
          "is taken");
    for (size_t c = 0; c + 1 < data.ends.size(); c += 2) {
      const ProfileData::End &d = data.ends[c], &r = data.ends[c + 1];
      const double length = std::hypot(r.x - d.x, r.y - d.y);
      if (length > options.diameter_km)
        fit.notes.push_back(Formatted(static_cast<int>(c / 2 + 1), length, options.diameter_km));
    }
  }
  fit.dof = static_cast<int>(data.ends.size()) - solver.n;
  std::vector<double> r;
  Residuals(data, fit.best, miss_sigma, &r);
  for (size_t i = 0; i < data.ends.size(); ++i)
    fit.residual_km.push_back(r[i] * data.ends[i].sigma_km);
  for (const auto& m : data.misses) fit.clearance_km.push_back(Clearance(fit.best, m));
  // The Monte Carlo: every timing drawn from its Gaussian, the model fitted
  // again from the best solution. Where the chords scatter more than their
  // sigmas say (chi-square above its degrees of freedom) the sigmas were too
  // small: they are drawn grown by sqrt(chi2 / dof), never shrunk; each draw
  // a real fit, held off the misses as the best one is.
  fit.sigma_scale = fit.dof > 0 ? std::max(1.0, std::sqrt(fit.chi2 / fit.dof)) : 1.0;
  Gaussian gauss(options.seed);
  ProfileData drawn = data;
  for (int k = 0; k < options.draws; ++k) {
    for (size_t i = 0; i < data.ends.size(); ++i) {
      const double z = gauss() * data.ends[i].sigma_km * fit.sigma_scale;
      drawn.ends[i].x = data.ends[i].x + z * data.ends[i].ux;
      drawn.ends[i].y = data.ends[i].y + z * data.ends[i].uy;
    }
    Solver again{drawn, model, radius, miss_sigma, solver.n, {}, {}, {}};
    double q[kMaxParams];
    std::copy(p, p + kMaxParams, q);
    again.Minimize(q);
    fit.draws.push_back(Normalized(EllipseOf(model, q, radius)));
  }
  // Their spread and correlations; the angle's differences taken within
  // 90 degrees of the best.
  const int fitted[3][5] = {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 0}, {1, 1, 0, 0, 0}};
  const int* used = fitted[static_cast<int>(model)];
  std::vector<std::array<double, 5>> dev;
  for (const Ellipse& e : fit.draws) {
    const double dpa = std::fmod(e.pa_deg - fit.best.pa_deg + 450.0, 180.0) - 90.0;
    dev.push_back({e.x - fit.best.x, e.y - fit.best.y, e.a - fit.best.a, e.b - fit.best.b, dpa});
  }
  // About the best fit rather than the draws' mean: where the draws lean to
  // one side of it (a limb held by a miss, an angle poorly fixed) the lean
  // counts in the error too.
  double cov[5][5] = {};
  const double count = static_cast<double>(dev.size());
  for (const auto& v : dev)
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) cov[i][j] += v[i] * v[j] / count;
  for (int i = 0; i < 5; ++i) {
    fit.sigma[i] = used[i] && count > 1 ? std::sqrt(cov[i][i]) : std::nan("");
    for (int j = 0; j < 5; ++j)
      fit.correlation[i][j] = used[i] && used[j] && cov[i][i] > 0 && cov[j][j] > 0
                                  ? cov[i][j] / std::sqrt(cov[i][i] * cov[j][j])
                                  : (i == j ? 1.0 : 0.0);
  }
  fit.ok = true;
  return fit;
}
