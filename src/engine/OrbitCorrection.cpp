#include "engine/OrbitCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "astro/Constants.h"
#include "astro/Vec3.h"
#include "catalogs/AsteroidRecord.h"
#include "engine/SkyCovariance.h"

namespace {

constexpr int kN = OrbitCovariance::kSize;

void EastNorth(double ra, double dec, Vec3* east, Vec3* north) {
  *east = Vec3(-std::sin(ra), std::cos(ra), 0.0);
  *north = Vec3(-std::sin(dec) * std::cos(ra), -std::sin(dec) * std::sin(ra), std::cos(dec));
}

// Observed minus the place p (rad, east and north at the observation).
void Residual(const SkyObservation& o, const Vec3& p, double r[2]) {
  const Vec3 u(Polar(o.ra_rad, o.dec_rad, 1.0));
  Vec3 east, north;
  EastNorth(o.ra_rad, o.dec_rad, &east, &north);
  const Vec3 q = p / Dot(p, u);  // onto the tangent plane at the observation
  r[0] = -Dot(q, east);
  r[1] = -Dot(q, north);
}

double LargestSigma(double ee, double en, double nn) {
  const double mean = 0.5 * (ee + nn), half = std::hypot(0.5 * (ee - nn), en);
  return std::sqrt(std::max(0.0, mean + half));
}

double Wrapped360(double deg) {
  double d = std::fmod(deg, 360.0);
  if (d < 0.0) d += 360.0;
  return d;
}

double MeanMotion(double e, double q) {
  const double a = q / (1.0 - e);
  return std::sqrt(kGaussK2 / (a * a * a));  // rad/day
}

std::string Number17(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string JsonEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out;
}

}  // namespace

bool OrbitPlaceAt(const OrbitIntegration& how, int32_t number, const OrbitalElements& elements,
                  double t_ut, Vec3* out) {
  UMAstOrbCalc orbit(how.parent, how.ephemeris, how.model, number, elements,
                     how.given_et_ut_seconds, 0.0, 0.0);
  return orbit.ProcessAsteroid(t_ut, out) == 0;
}

OrbitalElements MovedElements(const AsteroidRecord& asteroid, const OrbitCovariance& c,
                              const double dx[kN]) {
  OrbitalElements el = ElementsOf(asteroid);
  const double e = c.e + dx[0], q = c.q_au + dx[1], tp = c.tp_mjd + dx[2];
  const double n0 = MeanMotion(c.e, c.q_au), n = MeanMotion(e, q);
  el.mean_anomaly_rad += n * (el.epoch_et - tp) - n0 * (el.epoch_et - c.tp_mjd);
  el.semimajor_axis_au = q / (1.0 - e);
  el.eccentricity = e;
  el.node_rad += dx[3] * kDegToRad;
  el.perihelion_arg_rad += dx[4] * kDegToRad;
  el.inclination_rad += dx[5] * kDegToRad;
  return el;
}

namespace {

Status KalmanStep(const OrbitIntegration& how, const AsteroidRecord& asteroid,
                  const SkyObservation& o, CorrectedOrbit* out) {
  const OrbitCovariance& c = *asteroid.Covariance;
  Vec3 nominal;
  if (!OrbitPlaceAt(how, asteroid.ID, ElementsOf(asteroid), o.t_ut, &nominal))
    return Status::Failure(StatusCode::kEphemeris, "the orbit cannot be integrated to the event");
  Vec3 east, north;
  EastNorth(o.ra_rad, o.dec_rad, &east, &north);
  const double distance = Norm(nominal);
  // H: d(east, north) / d(element), rad per the element's unit, from orbits a
  // tenth of a sigma either side (SkyCovarianceAt's map).
  double h[2][kN] = {};
  for (int k = 0; k < kN; ++k) {
    const double step = 0.1 * std::sqrt(c.matrix[k][k]);
    if (!(step > 0.0)) continue;
    Vec3 plus, minus;
    if (!OrbitPlaceAt(how, asteroid.ID, CovarianceNeighbour(asteroid, c, k, step), o.t_ut, &plus) ||
        !OrbitPlaceAt(how, asteroid.ID, CovarianceNeighbour(asteroid, c, k, -step), o.t_ut, &minus))
      return Status::Failure(StatusCode::kEphemeris,
                             "a neighbouring orbit cannot be integrated to the event");
    const Vec3 d = (plus - minus) / (2.0 * step * distance);
    h[0][k] = Dot(d, east);
    h[1][k] = Dot(d, north);
  }
  double r[2], bias[2] = {0.0, 0.0};
  Residual(o, nominal, r);
  if (Norm(o.predicted_au) > 0.0) {
    double given[2];
    Residual(o, o.predicted_au, given);
    bias[0] = given[0] - r[0], bias[1] = given[1] - r[1];
    r[0] = given[0], r[1] = given[1];
  }
  // S = H P H' + R; K = P H' S^-1.
  double ph[kN][2] = {};
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < kN; ++k) ph[i][j] += c.matrix[i][k] * h[j][k];
  double s[2][2] = {{o.cov[0], o.cov[1]}, {o.cov[1], o.cov[2]}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < kN; ++k) s[i][j] += h[i][k] * ph[k][j];
  const double det = s[0][0] * s[1][1] - s[0][1] * s[1][0];
  if (!(det > 0.0) || !std::isfinite(det))
    return Status::Failure(StatusCode::kDegenerate,
                           "the orbit's and the observation's covariances are singular together");
  out->before_sigma_mas =
      LargestSigma(s[0][0] - o.cov[0], s[0][1] - o.cov[1], s[1][1] - o.cov[2]) * kMasPerRadian;
  const double si[2][2] = {{s[1][1] / det, -s[0][1] / det}, {-s[1][0] / det, s[0][0] / det}};
  double k_gain[kN][2] = {};
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < 2; ++j) k_gain[i][j] = ph[i][0] * si[0][j] + ph[i][1] * si[1][j];
  double dx[kN];
  for (int i = 0; i < kN; ++i) dx[i] = k_gain[i][0] * r[0] + k_gain[i][1] * r[1];
  // Joseph's form, (I - K H) P (I - K H)' + K R K', which stays symmetric and
  // positive definite in rounding.
  double a[kN][kN];
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j)
      a[i][j] = (i == j ? 1.0 : 0.0) - k_gain[i][0] * h[0][j] - k_gain[i][1] * h[1][j];
  auto updated = std::make_shared<OrbitCovariance>();
  const double rr[2][2] = {{o.cov[0], o.cov[1]}, {o.cov[1], o.cov[2]}};
  for (int i = 0; i < kN; ++i) {
    for (int j = 0; j < kN; ++j) {
      double v = 0.0;
      for (int k = 0; k < kN; ++k)
        for (int l = 0; l < kN; ++l) v += a[i][k] * c.matrix[k][l] * a[j][l];
      for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) v += k_gain[i][k] * rr[k][l] * k_gain[j][l];
      updated->matrix[i][j] = v;
    }
  }
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < i; ++j)
      updated->matrix[i][j] = updated->matrix[j][i] =
          0.5 * (updated->matrix[i][j] + updated->matrix[j][i]);
  updated->e = c.e + dx[0];
  updated->q_au = c.q_au + dx[1];
  updated->tp_mjd = c.tp_mjd + dx[2];
  out->elements = MovedElements(asteroid, c, dx);
  // The sky sigma after: H P' H'.
  double after[2][2] = {};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < kN; ++k)
        for (int l = 0; l < kN; ++l) after[i][j] += h[i][k] * updated->matrix[k][l] * h[j][l];
  out->after_sigma_mas = LargestSigma(after[0][0], after[0][1], after[1][1]) * kMasPerRadian;
  out->covariance = std::move(updated);
  out->from_covariance = true;
  out->before_east_mas = r[0] * kMasPerRadian;
  out->before_north_mas = r[1] * kMasPerRadian;
  Vec3 now;
  if (!OrbitPlaceAt(how, asteroid.ID, out->elements, o.t_ut, &now))
    return Status::Failure(StatusCode::kEphemeris, "the corrected orbit cannot be integrated");
  Residual(o, now, r);
  out->after_east_mas = (r[0] + bias[0]) * kMasPerRadian;
  out->after_north_mas = (r[1] + bias[1]) * kMasPerRadian;
  return Status();
}

// The mean anomaly and one angle of the orbit's plane, Newton's steps on the
// two of them until the place is the observed one.
Status FlaggedShift(const OrbitIntegration& how, const AsteroidRecord& asteroid,
                    const SkyObservation& o, CorrectedOrbit* out) {
  OrbitalElements el = ElementsOf(asteroid);
  Vec3 p;
  if (!OrbitPlaceAt(how, asteroid.ID, el, o.t_ut, &p))
    return Status::Failure(StatusCode::kEphemeris, "the orbit cannot be integrated to the event");
  double r[2], bias[2] = {0.0, 0.0};
  Residual(o, p, r);
  if (Norm(o.predicted_au) > 0.0) {
    double given[2];
    Residual(o, o.predicted_au, given);
    bias[0] = given[0] - r[0], bias[1] = given[1] - r[1];
    r[0] = given[0], r[1] = given[1];
  }
  out->before_east_mas = r[0] * kMasPerRadian;
  out->before_north_mas = r[1] * kMasPerRadian;
  constexpr double kStep = 1e-6;  // rad: some 0.2 arcsec on the sky
  auto column = [&](const OrbitalElements& base, double OrbitalElements::*member, double col[2]) {
    OrbitalElements plus = base, minus = base;
    plus.*member += kStep;
    minus.*member -= kStep;
    Vec3 a, b;
    if (!OrbitPlaceAt(how, asteroid.ID, plus, o.t_ut, &a) ||
        !OrbitPlaceAt(how, asteroid.ID, minus, o.t_ut, &b))
      return false;
    double ra[2], rb[2];
    Residual(o, a, ra);
    Residual(o, b, rb);
    // d(place) = -d(residual)
    col[0] = (rb[0] - ra[0]) / (2.0 * kStep);
    col[1] = (rb[1] - ra[1]) / (2.0 * kStep);
    return true;
  };
  double cm[2], ci[2], cn[2];
  if (!column(el, &OrbitalElements::mean_anomaly_rad, cm) ||
      !column(el, &OrbitalElements::inclination_rad, ci) ||
      !column(el, &OrbitalElements::node_rad, cn))
    return Status::Failure(StatusCode::kEphemeris,
                           "a neighbouring orbit cannot be integrated to the event");
  const double det_i = cm[0] * ci[1] - cm[1] * ci[0], det_n = cm[0] * cn[1] - cm[1] * cn[0];
  const bool use_i = std::fabs(det_i) >= std::fabs(det_n);
  double OrbitalElements::*second =
      use_i ? &OrbitalElements::inclination_rad : &OrbitalElements::node_rad;
  out->second_element = use_i ? "inclination" : "node";
  const OrbitalElements start = el;
  for (int iteration = 0; iteration < 4; ++iteration) {
    double c1[2], c2[2];
    if (!column(el, &OrbitalElements::mean_anomaly_rad, c1) || !column(el, second, c2))
      return Status::Failure(StatusCode::kEphemeris,
                             "a neighbouring orbit cannot be integrated to the event");
    const double det = c1[0] * c2[1] - c1[1] * c2[0];
    if (!(std::fabs(det) > 0.0))
      return Status::Failure(StatusCode::kDegenerate,
                             "the mean anomaly and the orbit's plane move the place alike");
    const double dm = (r[0] * c2[1] - r[1] * c2[0]) / det;
    const double ds = (c1[0] * r[1] - c1[1] * r[0]) / det;
    el.mean_anomaly_rad += dm;
    el.*second += ds;
    if (!OrbitPlaceAt(how, asteroid.ID, el, o.t_ut, &p))
      return Status::Failure(StatusCode::kEphemeris, "the corrected orbit cannot be integrated");
    Residual(o, p, r);
    r[0] += bias[0], r[1] += bias[1];
    if (std::hypot(r[0], r[1]) < 1e-6 * kMasToRad) break;
  }
  out->elements = el;
  out->shift_m_rad = el.mean_anomaly_rad - start.mean_anomaly_rad;
  out->shift_second_rad = el.*second - start.*second;
  out->after_east_mas = r[0] * kMasPerRadian;
  out->after_north_mas = r[1] * kMasPerRadian;
  out->from_covariance = false;
  return Status();
}

}  // namespace

Status CorrectOrbit(const OrbitIntegration& how, const AsteroidRecord& asteroid,
                    const SkyObservation& observation, double stated_sigma_arcsec,
                    CorrectedOrbit* out) {
  CorrectedOrbit corrected;
  corrected.stated_sigma_arcsec = stated_sigma_arcsec;
  const Status made = asteroid.Covariance ? KalmanStep(how, asteroid, observation, &corrected)
                                          : FlaggedShift(how, asteroid, observation, &corrected);
  if (!made.ok()) return made;
  if (!asteroid.Covariance) corrected.stated_sigma_arcsec = stated_sigma_arcsec;
  *out = corrected;
  return Status();
}

std::string CorrectedOrbitJson(const AsteroidRecord& asteroid, const CorrectedOrbit& orbit,
                               const std::string& note) {
  const OrbitalElements& el = orbit.elements;
  const OrbitCovariance& c = *orbit.covariance;
  const double epoch_jd = el.epoch_et + kJdMinusMjd;
  const double a = el.semimajor_axis_au, e = el.eccentricity;
  const double q = a * (1.0 - e);
  auto element = [](const char* name, double v) {
    return std::string("{\"name\":\"") + name + "\",\"value\":\"" + Number17(v) + "\"}";
  };
  std::string text = "{\"object\":{\"des\":\"" + std::to_string(asteroid.ID) +
                     "\",\"fullname\":\"" + JsonEscaped(TrimmedName(asteroid)) + "\"},\n";
  text += "\"umbracast\":{\"note\":\"" + JsonEscaped(note) + "\"},\n";
  text += "\"orbit\":{\"epoch\":\"" + Number17(epoch_jd) + "\",\"elements\":[";
  text += element("e", e) + "," + element("a", a) + "," + element("q", q) + ",";
  text += element("i", el.inclination_rad * kRadToDeg) + "," +
          element("om", Wrapped360(el.node_rad * kRadToDeg)) + "," +
          element("w", Wrapped360(el.perihelion_arg_rad * kRadToDeg)) + ",";
  text += element("ma", Wrapped360(el.mean_anomaly_rad * kRadToDeg)) + "," +
          element("tp", c.tp_mjd + kJdMinusMjd) + "],\n";
  text += "\"covariance\":{\"epoch\":\"" + Number17(epoch_jd) +
          "\",\"labels\":[\"e\",\"q\",\"tp\",\"node\",\"peri\",\"i\"],\"data\":[";
  for (int r = 0; r < kN; ++r) {
    text += r == 0 ? "\n[" : ",\n[";
    for (int s = 0; s < kN; ++s) text += (s == 0 ? "\"" : ",\"") + Number17(c.matrix[r][s]) + "\"";
    text += "]";
  }
  text += "]}}}\n";
  return text;
}

std::string CorrectedOrbitTable(const AsteroidRecord& asteroid, const CorrectedOrbit& orbit,
                                const std::string& note) {
  std::string text;
  size_t from = 0;
  while (from <= note.size()) {
    const size_t to = std::min(note.find('\n', from), note.size());
    text += "# " + note.substr(from, to - from) + "\n";
    from = to + 1;
  }
  const OrbitalElements& el = orbit.elements;
  char line[400];
  std::snprintf(line, sizeof line, "%d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g 0\n",
                asteroid.ID, el.epoch_et, Wrapped360(el.mean_anomaly_rad * kRadToDeg),
                Wrapped360(el.perihelion_arg_rad * kRadToDeg), Wrapped360(el.node_rad * kRadToDeg),
                el.inclination_rad * kRadToDeg, el.eccentricity, el.semimajor_axis_au,
                orbit.stated_sigma_arcsec, orbit.stated_sigma_arcsec);
  return text + line;
}
