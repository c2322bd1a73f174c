#include "engine/OccultationElements.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "astro/Constants.h"
#include "astro/EarthRotation.h"
#include "astro/Frames.h"
#include "astro/Vec3.h"
#include "engine/EphemerisGeometry.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"

namespace {

// The longitude in [-180, 180) of an angle in radians.
double WrappedDeg(double rad) {
  double d = std::fmod(rad * kRadToDeg, 360.0);
  if (d < -180.0) d += 360.0;
  if (d >= 180.0) d -= 360.0;
  return d;
}

// Least squares of a cubic in h through (h_k, v_k): solves the normal
// equations by Gaussian elimination with partial pivoting. False when singular.
// Least squares of a polynomial of `terms` coefficients (up to 4) in h through
// (h_k, v_k), solved in units of the longest |h| (well conditioned for spans
// of a minute as of hours) by Gauss-Jordan elimination. False when singular.
bool FitPolynomial(const std::vector<double>& h, const std::vector<double>& v, int terms,
                   double c[4]) {
  double scale = 0.0;
  for (double x : h) scale = std::max(scale, std::fabs(x));
  if (!(scale > 0.0)) return false;
  double a[4][5] = {};
  for (size_t k = 0; k < h.size(); ++k) {
    const double u = h[k] / scale;
    const double p[4] = {1.0, u, u * u, u * u * u};
    for (int i = 0; i < terms; ++i) {
      for (int j = 0; j < terms; ++j) a[i][j] += p[i] * p[j];
      a[i][4] += p[i] * v[k];
    }
  }
  for (int col = 0; col < terms; ++col) {
    int pivot = col;
    for (int r = col + 1; r < terms; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (!(std::fabs(a[pivot][col]) > 0.0)) return false;
    for (int j = 0; j < 5; ++j) std::swap(a[col][j], a[pivot][j]);
    for (int r = 0; r < terms; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (int j = col; j < 5; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (int i = 0; i < 4; ++i) c[i] = i < terms ? a[i][4] / a[i][i] / std::pow(scale, i) : 0.0;
  return true;
}

// The cubic of the samples, with the terms left out that move the axis by
// less than a metre over the span: a minute's samples do not tell a t^3 term
// from the microsecond to which a date's double holds its time, and a
// made-up coefficient would not survive a file read and written again.
bool FitCubic(const std::vector<double>& h, const std::vector<double>& v, double c[4]) {
  double scale = 0.0;
  for (double x : h) scale = std::max(scale, std::fabs(x));
  constexpr double kNegligibleRadii = 0.001 / kEarthRadiusKm;
  for (int terms = 4; terms >= 2; --terms) {
    if (!FitPolynomial(h, v, terms, c)) return false;
    if (terms == 2 || std::fabs(c[terms - 1]) * std::pow(scale, terms - 1) >= kNegligibleRadii)
      return true;
  }
  return true;
}

}  // namespace

FundamentalPlaneElements ElementsOfEvent(JplEphemeris* ephemeris, const OccultationEvent& e,
                                         double closest_ut) {
  FundamentalPlaneElements out;
  if (e.ChebX.empty() || !(e.EndOccTime > e.BeginOccTime)) return out;
  ZEDCheb cheb(nullptr, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
               e.BeginOccTime, e.EndOccTime);
  // The reference time on a whole second, so that it is written exactly; an
  // imported event keeps its feed's, the middle of its span (to its
  // microsecond, a whole second where it was one).
  double t0 = std::round(closest_ut * kSecondsPerDay) / kSecondsPerDay;
  if (IsImportedEvent(e)) {
    t0 = (e.BeginOccTime + e.EndOccTime) / 2.0;
    const double seconds = t0 * kSecondsPerDay;
    if (std::fabs(seconds - std::round(seconds)) < 1e-3) t0 = std::round(seconds) / kSecondsPerDay;
  }
  t0 = std::min(std::max(t0, e.BeginOccTime), e.EndOccTime);
  out.t0_ut = t0;
  // One frame of date for the event: over its hours precession and nutation
  // turn it by under 1e-8 rad.
  const double t_et = t0 + e.DeltaT / kSecondsPerDay;
  double dpsi = 0, deps = 0;
  EphemerisNutation(ephemeris, t_et, &dpsi, &deps);
  const Mat3 of_date = NutationMatrix(t_et, dpsi, deps) * PrecessionMatrix(t_et);
  // The shadow's axis is the line through the asteroid along the star's
  // direction the event was computed with (astrometric); its offset from the
  // Earth's centre is measured on the plane of the star's apparent direction,
  // as the feeds measure it: aberration moves star and asteroid alike, so the
  // offset is the same and the ground track with it. An imported event holds
  // the feed's apparent direction already.
  const Vec3 s = of_date * Vec3(Polar(e.StarRA, e.StarDec, 1.0));
  Vec3 s_apparent = s;
  if (!IsImportedEvent(e)) {
    double ra_date, dec_date;
    ApparentPlaceOfDate(e.StarRA, e.StarDec, t_et, &ra_date, &dec_date);
    s_apparent = Vec3(Polar(ra_date, dec_date, 1.0));
  }
  const Vec3 east = Cross(Vec3(0, 0, 1), s_apparent) / Norm(Cross(Vec3(0, 0, 1), s_apparent));
  const Vec3 north = Cross(s_apparent, east);
  auto axis = [&](double t, double* x, double* y, Vec3* a_km) {
    Vec3 p;
    if (cheb.Value1(std::min(std::max(t, e.BeginOccTime), e.EndOccTime), &p) != 0) return false;
    *a_km = of_date * (kAuKm * p);
    const Vec3 offset = *a_km - Dot(*a_km, s) * s;
    *x = Dot(offset, east) / kEarthRadiusKm;
    *y = Dot(offset, north) / kEarthRadiusKm;
    return true;
  };
  const double span = e.EndOccTime - e.BeginOccTime;
  const long samples = std::max(40L, std::min(20000L, std::lround(span * kSecondsPerDay / 10.0)));
  std::vector<double> hours, xs, ys;
  for (long k = 0; k <= samples; ++k) {
    const double t = e.BeginOccTime + span * static_cast<double>(k) / static_cast<double>(samples);
    double x, y;
    Vec3 a;
    if (!axis(t, &x, &y, &a)) return out;
    hours.push_back((t - t0) * 24.0);
    xs.push_back(x);
    ys.push_back(y);
  }
  if (!FitCubic(hours, xs, out.x) || !FitCubic(hours, ys, out.y)) return out;
  for (size_t k = 0; k < hours.size(); ++k) {
    const double t = t0 + hours[k] / 24.0;
    out.fit_residual_km =
        std::max(out.fit_residual_km, kEarthRadiusKm * std::hypot(ElementAt(out.x, t0, t) - xs[k],
                                                                  ElementAt(out.y, t0, t) - ys[k]));
  }
  out.star_ra_date_rad = std::atan2(s_apparent.y(), s_apparent.x());
  if (out.star_ra_date_rad < 0) out.star_ra_date_rad += 2 * M_PI;
  out.star_dec_date_rad = std::asin(std::max(-1.0, std::min(1.0, s_apparent.z())));
  const double gast = ApparentSiderealTime(t0, t_et, dpsi, deps);
  out.substar_lon_deg = WrappedDeg(out.star_ra_date_rad - gast);
  out.substar_lat_deg = out.star_dec_date_rad * kRadToDeg;
  if (ephemeris != nullptr) {
    const Vec3 sun = of_date * SunGeocentric(ephemeris, t_et);
    out.subsolar_lon_deg = WrappedDeg(std::atan2(sun.y(), sun.x()) - gast);
    out.subsolar_lat_deg = std::asin(sun.z() / Norm(sun)) * kRadToDeg;
  }
  // The asteroid's distance and its motion of date over two minutes.
  double x, y;
  Vec3 a0, a1, a2;
  const double h = 60.0 / kSecondsPerDay;
  if (!axis(t0, &x, &y, &a0) || !axis(t0 - h, &x, &y, &a1) || !axis(t0 + h, &x, &y, &a2))
    return out;
  out.distance_au = Norm(a0) / kAuKm;
  const double ta = std::max(t0 - h, e.BeginOccTime), tb = std::min(t0 + h, e.EndOccTime);
  if (tb > ta) {
    auto ra_of = [](const Vec3& v) { return std::atan2(v.y(), v.x()); };
    auto dec_of = [](const Vec3& v) { return std::asin(v.z() / Norm(v)); };
    double dra = ra_of(a2) - ra_of(a1);
    if (dra > M_PI) dra -= 2 * M_PI;
    if (dra < -M_PI) dra += 2 * M_PI;
    const double hours_between = (tb - ta) * 24.0;
    out.ra_rate_s_per_h = dra * kRadToDeg / 15.0 * 3600.0 / hours_between;
    out.dec_rate_arcsec_per_h = (dec_of(a2) - dec_of(a1)) * kRadToDeg * 3600.0 / hours_between;
  }
  out.valid = true;
  return out;
}
