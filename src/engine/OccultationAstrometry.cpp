#include "engine/OccultationAstrometry.h"

#include <algorithm>
#include <cmath>

#include "astro/Constants.h"
#include "astro/EarthRotation.h"
#include "astro/Frames.h"
#include "engine/EphemerisGeometry.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"

namespace {

// The Sun's Schwarzschild radius 2 GM / c^2 in AU.
constexpr double kSunSchwarzschildAu = 1.97412574336e-8;

Vec3 Unit(const Vec3& v) { return v / Norm(v); }

// East and north at a direction (unit vectors of the J2000 equator).
void EastNorth(const Vec3& u, Vec3* east, Vec3* north) {
  const double ra = std::atan2(u.y(), u.x()), dec = std::asin(std::max(-1.0, std::min(1.0, u.z())));
  *east = Vec3(-std::sin(ra), std::cos(ra), 0.0);
  *north = Vec3(-std::sin(dec) * std::cos(ra), -std::sin(dec) * std::sin(ra), std::cos(dec));
}

void RaDec(const Vec3& u, double* ra, double* dec) {
  *ra = std::atan2(u.y(), u.x());
  if (*ra < 0.0) *ra += 2.0 * M_PI;
  *dec = std::asin(std::max(-1.0, std::min(1.0, u.z() / Norm(u))));
}

}  // namespace

Vec3 SunDeflected(const Vec3& p, const Vec3& q, const Vec3& e, double em) {
  // The first-order bending of a ray that passes the Sun, as in the IAU SOFA
  // and ERFA eraLd (a floor keeps a body behind the Sun finite).
  const Vec3 qpe = q + e;
  const double w = kSunSchwarzschildAu / em / std::max(Dot(q, qpe), 1e-9);
  return Unit(p + w * Cross(p, Cross(e, q)));
}

Status AstrometryOfEvent(JplEphemeris* ephemeris, const OccultationEvent& e,
                         const ShadowOffset& offset, OccultationPlace* out) {
  if (e.ChebX.empty() || !(e.EndOccTime > e.BeginOccTime))
    return Status::Failure(StatusCode::kBadRecord, "the event holds no path");
  if (!(offset.t_ut >= e.BeginOccTime && offset.t_ut <= e.EndOccTime))
    return Status::Failure(StatusCode::kOutOfRange, "the offset's time lies outside the event");
  if (!std::isfinite(offset.x_km) || !std::isfinite(offset.y_km) || !(offset.cov_xx >= 0.0) ||
      !(offset.cov_yy >= 0.0) || !(offset.cov_xy * offset.cov_xy <= offset.cov_xx * offset.cov_yy))
    return Status::Failure(StatusCode::kBadRecord,
                           "the offset or its covariance is not a measurement's");
  ZEDCheb cheb(nullptr, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
               e.BeginOccTime, e.EndOccTime);
  Vec3 p_au;
  if (cheb.Value1(offset.t_ut, &p_au) != 0)
    return Status::Failure(StatusCode::kBadRecord, "the event's path cannot be read");
  OccultationPlace place;
  place.t_ut = offset.t_ut;
  place.t_et = offset.t_ut + e.DeltaT / kSecondsPerDay;
  // The plane's east and north as ElementsOfEvent sets them, of date.
  double dpsi = 0, deps = 0;
  EphemerisNutation(ephemeris, place.t_et, &dpsi, &deps);
  const Mat3 of_date = NutationMatrix(place.t_et, dpsi, deps) * PrecessionMatrix(place.t_et);
  const Vec3 s(Polar(e.StarRA, e.StarDec, 1.0));
  Vec3 s_apparent = of_date * s;
  if (!IsImportedEvent(e)) {
    double ra_date, dec_date;
    ApparentPlaceOfDate(e.StarRA, e.StarDec, place.t_et, &ra_date, &dec_date);
    s_apparent = Vec3(Polar(ra_date, dec_date, 1.0));
  }
  const Vec3 east_date = Unit(Cross(Vec3(0, 0, 1), s_apparent));
  const Vec3 north_date = Cross(s_apparent, east_date);
  // The plane's axes in the J2000 equator, made square to the star's direction
  // (aberration tilts the apparent plane by 1e-4 rad).
  const Mat3 to_j2000 = Transpose(of_date);
  const Vec3 ex0 = to_j2000 * east_date, ny0 = to_j2000 * north_date;
  const Vec3 ex = Unit(ex0 - Dot(ex0, s) * s), ny = Unit(ny0 - Dot(ny0, s) * s);
  const Vec3 a_km = kAuKm * p_au;
  const double along_km = Dot(a_km, s);
  if (!(along_km > 0.0))
    return Status::Failure(StatusCode::kBadRecord, "the event's asteroid is not before its star");
  // The measured centre on the plane: the predicted axis moved by the offset.
  const Vec3 observed_km = a_km + offset.x_km * ex + offset.y_km * ny;
  Vec3 u = Unit(observed_km);
  // The Sun bends the star's light by more than the asteroid's.
  if (ephemeris != nullptr) {
    const Vec3 sun = SunGeocentric(ephemeris, place.t_et);
    if (Norm(sun) > 0.0) {
      const Vec3 sun_to_earth = Unit(-1.0 * sun);
      const double em = Norm(sun);
      const Vec3 star_bent = SunDeflected(s, s, sun_to_earth, em);
      const Vec3 body_au = observed_km / kAuKm;
      const Vec3 ast_bent = SunDeflected(u, Unit(body_au - sun), sun_to_earth, em);
      const Vec3 moved = (star_bent - s) - (ast_bent - u);
      Vec3 east, north;
      EastNorth(u, &east, &north);
      place.deflection_east_mas = Dot(moved, east) * kMasPerRadian;
      place.deflection_north_mas = Dot(moved, north) * kMasPerRadian;
      u = Unit(u + moved);
    }
  }
  RaDec(u, &place.ra_rad, &place.dec_rad);
  const Vec3 predicted = Unit(a_km);
  RaDec(predicted, &place.predicted_ra_rad, &place.predicted_dec_rad);
  place.star_ra_rad = e.StarRA;
  place.star_dec_rad = e.StarDec;
  place.distance_au = along_km / kAuKm;
  place.predicted_au = p_au;
  Vec3 east, north;
  EastNorth(predicted, &east, &north);
  // The difference of two places a few arcseconds apart: the tangent plane's.
  const Vec3 d = u / Dot(u, predicted) - predicted;
  place.offset_east_mas = Dot(d, east) * kMasPerRadian;
  place.offset_north_mas = Dot(d, north) * kMasPerRadian;
  // The covariance: the plane's axes onto east and north at the place,
  // divided by the distance; the star's sigma on both.
  EastNorth(u, &east, &north);
  const double r[2][2] = {{Dot(ex, east) / along_km, Dot(ny, east) / along_km},
                          {Dot(ex, north) / along_km, Dot(ny, north) / along_km}};
  const double c[2][2] = {{offset.cov_xx, offset.cov_xy}, {offset.cov_xy, offset.cov_yy}};
  double sky[2][2] = {};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) sky[i][j] += r[i][k] * c[k][l] * r[j][l];
  place.star_sigma_known = std::isfinite(e.StarSigmaMas) && e.StarSigmaMas >= 0.0;
  const double star2 = place.star_sigma_known ? std::pow(e.StarSigmaMas * kMasToRad, 2) : 0.0;
  sky[0][0] += star2;
  sky[1][1] += star2;
  place.sigma_ra_mas = std::sqrt(sky[0][0]) * kMasPerRadian;
  place.sigma_dec_mas = std::sqrt(sky[1][1]) * kMasPerRadian;
  const double denominator = std::sqrt(sky[0][0] * sky[1][1]);
  place.correlation = denominator > 0.0 ? sky[0][1] / denominator : 0.0;
  *out = place;
  return Status();
}
