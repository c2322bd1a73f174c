// A team's station plan for one event: the spreading rule and the fence lines.
#include "engine/StationPlanner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "astro/Constants.h"
#include "astro/Frames.h"
#include "astro/GoldenSection.h"
#include "engine/EphemerisGeometry.h"
#include "engine/ShadowGeometry.h"
#include "engine/ShadowPath.h"
#include "engine/SitePositions.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"

namespace {

// The integral of the standard normal distribution function up to z.
double NormalCdfIntegral(double z) {
  return z * NormalCdf(z) + std::exp(-z * z / 2.0) / std::sqrt(2.0 * M_PI);
}

// The chance (0 to 1) that a station at x sees the body: the centre lies
// within radius of it.
double HitChance(double x, double radius_km, double sigma_km) {
  return PathProbability(x, 2.0 * radius_km, sigma_km) / 100.0;
}

// The normal mass of the centre's offset in (lo, hi).
double CentreMass(double lo, double hi, double sigma_km) {
  if (sigma_km == 0.0) return lo < 0.0 && 0.0 < hi ? 1.0 : 0.0;
  return NormalCdf(hi / sigma_km) - NormalCdf(lo / sigma_km);
}

Vec3 AcrossPlane(const Vec3& v, const Vec3& s) { return v - Dot(v, s) * s; }

double WrapDeg(double lon_deg) {
  lon_deg = std::fmod(lon_deg + 180.0, 360.0);
  if (lon_deg < 0.0) lon_deg += 360.0;
  return lon_deg - 180.0;
}

}  // namespace

double ChordOffsetCdf(double x, double radius_km, double sigma_km) {
  if (!(radius_km > 0.0)) return sigma_km > 0.0 ? NormalCdf(x / sigma_km) : (x < 0.0 ? 0.0 : 1.0);
  if (sigma_km == 0.0) return std::min(1.0, std::max(0.0, (x + radius_km) / (2.0 * radius_km)));
  // The normal centre convolved with the body's uniform width.
  return sigma_km / (2.0 * radius_km) *
         (NormalCdfIntegral((x + radius_km) / sigma_km) -
          NormalCdfIntegral((x - radius_km) / sigma_km));
}

std::vector<double> TargetOffsets(int n, double radius_km, double sigma_km) {
  std::vector<double> targets;
  const double reach = radius_km + 10.0 * sigma_km + 1.0;
  for (int k = 0; k < n; ++k) {
    const double level = (k + 0.5) / n;
    // Only the lower half is searched; the upper is its mirror, so that the
    // plan is symmetric to the last bit.
    const double p = std::min(level, 1.0 - level);
    double lo = -reach, hi = 0.0;
    for (int i = 0; i < 200 && hi - lo > 1e-9; ++i) {
      const double mid = 0.5 * (lo + hi);
      (ChordOffsetCdf(mid, radius_km, sigma_km) < p ? lo : hi) = mid;
    }
    const double x = 0.5 * (lo + hi);
    targets.push_back(level < 0.5 ? x : level > 0.5 ? -x : 0.0);
  }
  return targets;
}

double SameChordKm(double radius_km) { return std::max(0.1, 0.02 * radius_km); }

void ExpectedPositives(const std::vector<double>& offsets_km, double radius_km, double sigma_km,
                       double* stations, double* chords, double* at_least_one_percent) {
  std::vector<double> x = offsets_km;
  std::sort(x.begin(), x.end());
  *stations = 0.0;
  for (double o : x) *stations += HitChance(o, radius_km, sigma_km);
  // One line of the profile for a run of stations closer than SameChordKm.
  *chords = 0.0;
  const double same = SameChordKm(radius_km);
  for (size_t k = 0; k < x.size();) {
    size_t j = k;
    while (j + 1 < x.size() && x[j + 1] - x[j] < same) ++j;
    *chords += CentreMass(x[k] - radius_km, x[j] + radius_km, sigma_km);
    k = j + 1;
  }
  // The centres that give a chord somewhere: the union of the stations' intervals.
  double union_mass = 0.0;
  for (size_t k = 0; k < x.size();) {
    size_t j = k;
    while (j + 1 < x.size() && x[j + 1] - x[j] < 2.0 * radius_km) ++j;
    union_mass += CentreMass(x[k] - radius_km, x[j] + radius_km, sigma_km);
    k = j + 1;
  }
  *at_least_one_percent = 100.0 * union_mass;
}

std::vector<int> AssignSites(const std::vector<double>& targets,
                             const std::vector<SiteClaim>& sites, std::vector<StationKind>* kinds) {
  std::vector<int> chosen(sites.size(), -1);
  kinds->assign(sites.size(), kFixedSite);
  std::vector<bool> filled(targets.size(), false);
  auto nearest_open = [&](double offset) {
    int best = -1;
    for (size_t t = 0; t < targets.size(); ++t)
      if (!filled[t] && (best < 0 || std::fabs(targets[t] - offset) <
                                         std::fabs(targets[static_cast<size_t>(best)] - offset)))
        best = static_cast<int>(t);
    return best;
  };
  auto claim = [&](size_t site, StationKind kind) {
    const int t = nearest_open(sites[site].offset_km);
    chosen[site] = t;
    (*kinds)[site] = kind;
    if (t >= 0) filled[static_cast<size_t>(t)] = true;
  };
  for (size_t i = 0; i < sites.size(); ++i)
    if (!(sites[i].travel_km > 0.0)) claim(i, kFixedSite);
  // The mobile sites: the least travel of all that remain, first.
  for (;;) {
    double best_km = std::numeric_limits<double>::infinity();
    size_t best_site = 0, best_target = 0;
    for (size_t i = 0; i < sites.size(); ++i) {
      if (chosen[i] >= 0 || !(sites[i].travel_km > 0.0)) continue;
      for (size_t t = 0; t < targets.size() && t < sites[i].reach_km.size(); ++t) {
        const double km = sites[i].reach_km[t];
        if (!filled[t] && km <= sites[i].travel_km && km < best_km) {
          best_km = km;
          best_site = i;
          best_target = t;
        }
      }
    }
    if (!std::isfinite(best_km)) break;
    chosen[best_site] = static_cast<int>(best_target);
    (*kinds)[best_site] = kMovedSite;
    filled[best_target] = true;
  }
  for (size_t i = 0; i < sites.size(); ++i)
    if (chosen[i] < 0 && sites[i].travel_km > 0.0) claim(i, kUnreachedSite);
  return chosen;
}

FenceGeometry::FenceGeometry(JplEphemeris* ephemeris, ZEDCheb* cheb, const OccultationEvent& event)
    : ephemeris_(ephemeris),
      cheb_(cheb),
      event_(event),
      star_(Vec3(Polar(event.StarRA, event.StarDec))) {}

bool FenceGeometry::Axis(double t, Vec3* a_km, Vec3* left) {
  t = std::min(std::max(t, cheb_->Begin()), cheb_->End());
  const double h = 1.0 / kSecondsPerDay;
  const double t1 = std::max(t - h, cheb_->Begin()), t2 = std::min(t + h, cheb_->End());
  Vec3 p, p1, p2;
  if (!(t2 > t1) || cheb_->Value1(t, &p) != 0 || cheb_->Value1(t1, &p1) != 0 ||
      cheb_->Value1(t2, &p2) != 0)
    return false;
  *a_km = kAuKm * p;
  // Left of the motion on the fundamental plane, as GroundLinesAt takes it.
  const Vec3 across = Cross(star_, AcrossPlane(p2 - p1, star_));
  const double norm = Norm(across);
  if (!(norm > 0.0)) return false;
  *left = across / norm;
  return true;
}

bool FenceGeometry::RawPointAt(double t, double offset, double height_km, double* lon,
                               double* lat) {
  Vec3 a, n;
  if (!Axis(t, &a, &n)) return false;
  const Vec3 c = a + offset * n;
  const Vec3 s_stretched = Stretch(star_) / Norm(Stretch(star_));
  const Vec3 b = Stretch(c);
  const double radius = kEarthRadiusKm + height_km;
  if (!(AxisDistance(b, s_stretched) < radius)) return false;
  const Mat3 earth = EarthRotation(ephemeris_, t, event_.DeltaT);
  GroundPositionIn(earth, ShadowPointAt(b, s_stretched, radius), lon, lat);
  // The raised sphere of the stretched frame and the program's first-order
  // latitude are close; Newton's steps put the point where a site at that
  // longitude, latitude and height (SiteVector) projects onto c exactly.
  const Vec3 m = Cross(star_, n);
  auto residual = [&](double lo, double la, double* u, double* w) {
    const Vec3 site = Transpose(earth) * SiteVector(lo, la, height_km);
    const Vec3 d = AcrossPlane(site - c, star_);
    *u = Dot(d, n);
    *w = Dot(d, m);
  };
  for (int iteration = 0; iteration < 8; ++iteration) {
    double u, w;
    residual(*lon, *lat, &u, &w);
    if (std::hypot(u, w) < 1e-7) break;
    const double e = 1e-7;
    double u1, w1, u2, w2;
    residual(*lon + e, *lat, &u1, &w1);
    residual(*lon, *lat + e, &u2, &w2);
    const double j11 = (u1 - u) / e, j21 = (w1 - w) / e, j12 = (u2 - u) / e, j22 = (w2 - w) / e;
    const double det = j11 * j22 - j12 * j21;
    if (!(std::fabs(det) > 0.0)) break;
    *lon -= (j22 * u - j12 * w) / det;
    *lat -= (j11 * w - j21 * u) / det;
  }
  return std::isfinite(*lon) && std::isfinite(*lat) && std::fabs(*lat) <= M_PI / 2.0;
}

bool FenceGeometry::OffsetOf(double lon, double lat, double height_km, double guess_ut,
                             double* offset, double* closest_ut) {
  const LocalCircumstances local =
      LocalCircumstancesAt(ephemeris_, cheb_, star_, event_.DeltaT, lon, lat, height_km,
                           event_.Diameter / 2.0, 0.0, guess_ut);
  if (!local.valid) return false;
  Vec3 a, n;
  if (!Axis(local.closest_ut, &a, &n)) return false;
  const Vec3 site = Transpose(EarthRotation(ephemeris_, local.closest_ut, event_.DeltaT)) *
                    SiteVector(lon, lat, height_km);
  *offset = Dot(site - a, n) < 0.0 ? -local.distance_km : local.distance_km;
  *closest_ut = local.closest_ut;
  return true;
}

void FenceGeometry::SkyAt(double t, double lon, double lat, double height_km, FencePoint* out) {
  const double t_et = t + event_.DeltaT / kSecondsPerDay;
  const SiteSky sky =
      SkyOfSite(EarthRotation(ephemeris_, t, event_.DeltaT), lon, lat, height_km, star_,
                SunGeocentric(ephemeris_, t_et), MoonGeocentric(ephemeris_, t_et));
  out->star_alt_deg = sky.star_alt_rad * kRadToDeg;
  out->sun_alt_deg = sky.sun_alt_rad * kRadToDeg;
}

bool FenceGeometry::PointAt(double t, double offset, double height_km, FencePoint* out) {
  *out = FencePoint();
  // The offset on the plane at the axis's instant leans by the Earth's turning
  // from the one a site measures at its closest approach: secant steps on it.
  double given = offset, lon = 0, lat = 0, measured = 0, closest = t;
  double prev_given = 0, prev_error = 0;
  for (int iteration = 0; iteration < 6; ++iteration) {
    if (!RawPointAt(t, given, height_km, &lon, &lat)) return false;
    if (!OffsetOf(lon, lat, height_km, t, &measured, &closest)) return false;
    const double error = measured - offset;
    if (std::fabs(error) < 1e-6) break;
    double next = given - error;
    if (iteration > 0 && error != prev_error)
      next = given - error * (given - prev_given) / (error - prev_error);
    prev_given = given;
    prev_error = error;
    given = next;
  }
  if (!(std::fabs(measured - offset) < 1e-3)) return false;
  out->valid = true;
  out->t_ut = closest;
  out->lon_deg = WrapDeg(lon * kRadToDeg);
  out->lat_deg = lat * kRadToDeg;
  SkyAt(closest, lon, lat, height_km, out);
  return true;
}

std::vector<FencePoint> FenceGeometry::Line(double offset, double height_km, double step_days) {
  std::vector<FencePoint> line;
  const long count = StepCount(event_.BeginOccTime, event_.EndOccTime, step_days);
  for (long k = 0; k < count; ++k) {
    const double t =
        std::min(event_.BeginOccTime + static_cast<double>(k) * step_days, event_.EndOccTime);
    FencePoint p;
    if (PointAt(t, offset, height_km, &p) && p.star_alt_deg > 0.0) line.push_back(p);
    if (t >= event_.EndOccTime) break;
  }
  return line;
}

bool FenceGeometry::NearestTo(double lon, double lat, double offset, double height_km,
                              double guess_ut, FencePoint* out, double* ground_km) {
  auto distance = [&](double t) {
    FencePoint p;
    if (!PointAt(t, offset, height_km, &p)) return std::numeric_limits<double>::max();
    return GreatCircleDistanceKm(lon, lat, p.lon_deg * kDegToRad, p.lat_deg * kDegToRad);
  };
  const double window = 120.0 / kSecondsPerDay;
  const double best =
      GoldenSectionMinimum(distance, std::max(guess_ut - window, event_.BeginOccTime),
                           std::min(guess_ut + window, event_.EndOccTime), 1e-3 / kSecondsPerDay);
  if (!PointAt(best, offset, height_km, out)) return false;
  *ground_km = distance(best);
  return true;
}

bool FenceGeometry::HighestAtNight(double offset, double height_km, double step_days,
                                   FencePoint* out) {
  const std::vector<FencePoint> line = Line(offset, height_km, step_days);
  const FencePoint* best = nullptr;
  for (bool night : {true, false}) {
    for (const FencePoint& p : line)
      if ((!night || p.sun_alt_deg <= kNightSunAltitudeDeg) &&
          (best == nullptr || p.star_alt_deg > best->star_alt_deg))
        best = &p;
    if (best != nullptr) break;
  }
  if (best == nullptr) return false;
  *out = *best;
  const bool dark = best->sun_alt_deg <= kNightSunAltitudeDeg;
  // Between the samples, to a second, keeping to the dark when the sample was.
  auto minus_star = [&](double t) {
    FencePoint p;
    if (!PointAt(t, offset, height_km, &p) || (dark && p.sun_alt_deg > kNightSunAltitudeDeg))
      return 1e9;
    return -p.star_alt_deg;
  };
  const double t = GoldenSectionMinimum(
      minus_star, std::max(best->t_ut - step_days, event_.BeginOccTime),
      std::min(best->t_ut + step_days, event_.EndOccTime), 1.0 / kSecondsPerDay);
  FencePoint refined;
  if (PointAt(t, offset, height_km, &refined) && refined.star_alt_deg > out->star_alt_deg &&
      (!dark || refined.sun_alt_deg <= kNightSunAltitudeDeg))
    *out = refined;
  return true;
}

int FenceGeometry::SideSign(double t, bool* north_south) {
  FencePoint centre, left;
  *north_south = true;
  if (!PointAt(t, 0.0, 0.0, &centre) || !PointAt(t, 10.0, 0.0, &left)) return 1;
  const double north = left.lat_deg - centre.lat_deg;
  const double east = WrapDeg(left.lon_deg - centre.lon_deg) * std::cos(centre.lat_deg * kDegToRad);
  *north_south = std::fabs(north) >= std::fabs(east);
  return (*north_south ? north : east) > 0.0 ? 1 : -1;
}

bool MakeStationPlan(JplEphemeris* ephemeris, ZEDCheb* cheb, const OccultationEvent& e, int n,
                     const std::vector<StationSite>& sites, double step_days, StationPlan* plan) {
  FenceGeometry fence(ephemeris, cheb, e);
  *plan = StationPlan();
  plan->radius_km = e.Diameter / 2.0;
  plan->sigma_km = e.PathUncertainty;
  // The plan's reference: the central line where the star stands highest at night.
  FencePoint reference;
  if (!fence.HighestAtNight(0.0, 0.0, step_days, &reference)) return false;
  bool north_south = true;
  const int sign = fence.SideSign(reference.t_ut, &north_south);
  plan->positive_side = north_south ? "north" : "east";
  plan->negative_side = north_south ? "south" : "west";
  plan->targets_km = TargetOffsets(n, plan->radius_km, plan->sigma_km);
  // The sites' offsets (the plan's sign) and how far each target's line lies.
  std::vector<SiteClaim> claims(sites.size());
  std::vector<double> closest(sites.size(), reference.t_ut);
  std::vector<bool> found(sites.size(), false);
  for (size_t i = 0; i < sites.size(); ++i) {
    const StationSite& site = sites[i];
    const double lon = site.lon_deg * kDegToRad, lat = site.lat_deg * kDegToRad;
    const double h = site.height_m / 1000.0;
    double left = 0.0;
    // The site's closest approach from the nearest point of the central line.
    NearestPoint nearest;
    SiteProcessing(nullptr, ephemeris).IfDistance(1.0 / kSecondsPerDay, lon, lat, h, e, &nearest);
    const double guess = nearest.Distance < 1e300 ? nearest.Time : reference.t_ut;
    found[i] = fence.OffsetOf(lon, lat, h, guess, &left, &closest[i]);
    claims[i].offset_km = sign * left;
    claims[i].travel_km = site.travel_km;
    if (!(site.travel_km > 0.0)) continue;
    for (double target : plan->targets_km) {
      FencePoint p;
      double km = std::numeric_limits<double>::infinity();
      if (!found[i] || !fence.NearestTo(lon, lat, sign * target, h, closest[i], &p, &km))
        km = std::numeric_limits<double>::infinity();
      claims[i].reach_km.push_back(km);
    }
  }
  std::vector<StationKind> kinds;
  const std::vector<int> chosen = AssignSites(plan->targets_km, claims, &kinds);
  std::vector<bool> filled(plan->targets_km.size(), false);
  for (size_t i = 0; i < sites.size(); ++i) {
    const StationSite& site = sites[i];
    const double lon = site.lon_deg * kDegToRad, lat = site.lat_deg * kDegToRad;
    const double h = site.height_m / 1000.0;
    PlannedStation st;
    st.name = site.name;
    st.kind = kinds[i];
    st.height_m = site.height_m;
    if (chosen[i] >= 0) {
      filled[static_cast<size_t>(chosen[i])] = true;
      st.target_km = plan->targets_km[static_cast<size_t>(chosen[i])];
    }
    if (st.kind == kMovedSite) {
      st.offset_km = st.target_km;
      fence.NearestTo(lon, lat, sign * st.offset_km, h, closest[i], &st.point, &st.moved_km);
    } else {
      st.offset_km = claims[i].offset_km;
      st.point.valid = found[i];
      st.point.t_ut = closest[i];
      st.point.lon_deg = WrapDeg(site.lon_deg);
      st.point.lat_deg = site.lat_deg;
      fence.SkyAt(closest[i], lon, lat, h, &st.point);
    }
    plan->stations.push_back(st);
  }
  // The free stations go where the team is, near its first site, when that
  // point has the star up; else where the star stands highest at night.
  for (size_t t = 0; t < plan->targets_km.size(); ++t) {
    if (filled[t]) continue;
    PlannedStation st;
    st.kind = kFreeStation;
    st.offset_km = st.target_km = plan->targets_km[t];
    double km = 0.0;
    const bool near_base =
        !sites.empty() && found[0] &&
        fence.NearestTo(sites[0].lon_deg * kDegToRad, sites[0].lat_deg * kDegToRad,
                        sign * st.offset_km, 0.0, closest[0], &st.point, &km) &&
        st.point.star_alt_deg > 0.0;
    if (!near_base) fence.HighestAtNight(sign * st.offset_km, 0.0, step_days, &st.point);
    plan->stations.push_back(st);
  }
  std::vector<double> offsets;
  for (PlannedStation& st : plan->stations) {
    st.probability = PathProbability(st.offset_km, e.Diameter, e.PathUncertainty);
    st.fence = fence.Line(sign * st.offset_km, st.height_m / 1000.0, step_days);
    offsets.push_back(st.offset_km);
  }
  std::stable_sort(
      plan->stations.begin(), plan->stations.end(),
      [](const PlannedStation& a, const PlannedStation& b) { return a.offset_km > b.offset_km; });
  // Free stations numbered as the table lists them.
  int number = 0;
  for (PlannedStation& st : plan->stations)
    if (st.kind == kFreeStation) st.name = "Station " + std::to_string(++number);
  ExpectedPositives(offsets, plan->radius_km, plan->sigma_km, &plan->expected_stations,
                    &plan->expected_chords, &plan->at_least_one);
  const std::vector<double> central(static_cast<size_t>(n), 0.0);
  double central_one = 0.0;
  ExpectedPositives(central, plan->radius_km, plan->sigma_km, &plan->central_stations,
                    &plan->central_chords, &central_one);
  return true;
}
