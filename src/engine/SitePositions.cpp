// Per-site processing: for every observing site and stored event, the point of
// the event's ground track nearest to the site, the site's limits, the
// probabilities, and the SiteEntry of every accepted pair.
#include "engine/SitePositions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>

#include "astro/Constants.h"
#include "astro/GoldenSection.h"
#include "astro/StarSize.h"
#include "base/RunLog.h"
#include "catalogs/SiteRecord.h"
#include "engine/EphemerisGeometry.h"
#include "engine/EventTrace.h"
#include "engine/ShadowGeometry.h"
#include "engine/ShadowPath.h"
#include "ephem/JplEphemeris.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"
#include "starcat/StarCatalogFile.h"

double NormalCdf(double x) {
  const bool negative = x < 0;
  if (negative) x = -x;
  const double t = 1.0 / (1.0 + 0.2316419 * x);
  const double z = x >= 20.0 ? 0.0 : std::exp(-x * x / 2.0) / std::sqrt(2.0 * M_PI);
  const double q =
      1.0 - z * t *
                (0.31938153 +
                 t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
  return negative ? 1.0 - q : q;
}

double PathProbability(double distance_km, double diameter_km, double sigma_km) {
  const double half = diameter_km / 2.0;
  // An exact path: the site is in the shadow or not (this once gave 0 on the line).
  if (sigma_km == 0.0) return std::fabs(distance_km) < half ? 100.0 : 0.0;
  return std::fabs(100.0 * NormalCdf((distance_km + half) / sigma_km) -
                   100.0 * NormalCdf((distance_km - half) / sigma_km));
}

double AzimuthToPath(double site_lon, double site_lat, double point_lon, double point_lat) {
  double azimuth = 0.0;
  if (site_lat != 0.0 && site_lon - point_lon != 0.0)
    azimuth = M_PI / 2.0 -
              std::atan((site_lat - point_lat) / (std::cos(site_lat) * (site_lon - point_lon)));
  if (point_lon < site_lon) azimuth += M_PI;
  return azimuth;
}

SiteProcessing::SiteProcessing(ZEDModuleInterface* parent, JplEphemeris* ephemeris)
    : parent_(parent), ephemeris_(ephemeris) {}

void SiteProcessing::IfDistance(double dt, double lon, double lat, double height_km,
                                const OccultationEvent& e, NearestPoint* out) {
  out->Distance = DBL_MAX;
  ZEDCheb cheb(parent_, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
               e.BeginOccTime, e.EndOccTime);
  const Vec3 s = StretchedDirection(e.StarRA, e.StarDec);
  // The central line at the site's height: the axis meets the raised surface.
  const double radius_km = kEarthRadiusKm + height_km;
  // The central line's point at t and its distance from the site, or false
  // where the path cannot be evaluated or the axis misses the surface.
  auto line_point = [&](double t, double* plon, double* plat, double* distance) {
    Vec3 pos;
    if (cheb.Value1(t, &pos) != 0) return false;
    const Vec3 a = kAuKm * Stretch(pos);
    if (!(AxisDistance(a, s) < radius_km)) return false;
    GroundPosition(ephemeris_, ShadowPointAt(a, s, radius_km), t, e.DeltaT, plon, plat);
    *distance = GreatCircleDistanceKm(lon, lat, *plon, *plat);
    return true;
  };
  // The count bounds the loop whatever the times hold; the sum keeps the sample times.
  const long samples = StepCount(e.BeginOccTime, e.EndOccTime, dt);
  double t = e.BeginOccTime;
  for (long k = 0; k < samples && t <= e.EndOccTime; ++k, t += dt) {
    double plon, plat, g;
    if (!line_point(t, &plon, &plat, &g)) continue;
    if (g < out->Distance) {
      out->Distance = g;
      out->Time = t;
      out->Longitude = plon;
      out->Latitude = plat;
    }
  }
  if (out->Distance == DBL_MAX) return;
  // The samples are dt apart while a shadow may cross 100 km of ground a second:
  // the exact nearest point lies within a step of the nearest sample.
  // To a millisecond.
  auto distance_at = [&](double tt) {
    double plon, plat, g;
    return line_point(tt, &plon, &plat, &g) ? g : DBL_MAX;
  };
  const double best =
      GoldenSectionMinimum(distance_at, std::max(out->Time - dt, e.BeginOccTime),
                           std::min(out->Time + dt, e.EndOccTime), 1e-3 / kSecondsPerDay);
  double plon, plat, g;
  if (line_point(best, &plon, &plat, &g) && g < out->Distance) {
    out->Distance = g;
    out->Time = best;
    out->Longitude = plon;
    out->Latitude = plat;
  }
  const double t_et = out->Time + e.DeltaT / kSecondsPerDay;
  // The star's true direction: the stretched one leans up to 0.1 deg.
  const SiteSky sky = SkyOfSite(EarthRotation(ephemeris_, out->Time, e.DeltaT), lon, lat, height_km,
                                Vec3(Polar(e.StarRA, e.StarDec)), SunGeocentric(ephemeris_, t_et),
                                MoonGeocentric(ephemeris_, t_et));
  out->StarAlt = sky.star_alt_rad;
  out->StarAzimuth = sky.star_azimuth_rad;
  out->SunAlt = sky.sun_alt_rad;
  out->MoonAlt = sky.moon_alt_rad;
  out->MoonDist = sky.moon_star_rad;
}

void SetSizes(const OccultationEvent& e, ZEDCheb* cheb, double t_ut, SiteEntry* entry) {
  Vec3 pos;
  if (cheb->Value1(std::min(std::max(t_ut, cheb->Begin()), cheb->End()), &pos) != 0) return;
  const double distance_km = Norm(pos) * kAuKm;
  entry->AsteroidDistanceAu = Norm(pos);
  entry->AsteroidDiameterMas = e.Diameter / distance_km * kMasPerRadian;
  const StarDiameter star = StarAngularDiameter(e.Mv * 0.01, e.StarBMinusV);
  entry->StarDiameterMas = star.mas;
  entry->StarDiameterLowerBound = star.lower_bound || (e.StarFlags & kStarLuminousCool) != 0;
  if (!std::isfinite(star.mas)) return;
  entry->StarSizeKm = star.mas / kMasPerRadian * distance_km;
  if (entry->PlaneSpeed > 0) entry->FadeSeconds = entry->StarSizeKm / entry->PlaneSpeed;
  entry->GradualFade = e.Diameter > 0 && entry->StarSizeKm >= kGradualFadeFraction * e.Diameter;
}

bool SiteProcessing::EntryFor(SiteRecord* site, OccultationEvent* e, SiteEntry* out) {
  const double lon = static_cast<double>(site->Longitude) * kDegToRad;
  const double lat = static_cast<double>(site->Latitude) * kDegToRad;
  if (!(static_cast<double>(site->MaxStarMagnitude) >= e->Mv * 0.01)) return false;
  if (!(e->Duration >= site->MinDuration)) return false;
  if (!(std::fabs(e->Drop) >= site->MinDrop)) return false;
  const double height_km = site->HeightM / 1000.0;
  NearestPoint nearest;
  IfDistance(1.0 / kSecondsPerDay, lon, lat, height_km, *e, &nearest);
  if (nearest.Distance == DBL_MAX) return false;
  ZEDCheb cheb(parent_, e->ChebDegree, e->ChebX.data(), e->ChebY.data(), e->ChebZ.data(),
               e->BeginOccTime, e->EndOccTime);
  const LocalCircumstances local = LocalCircumstancesAt(
      ephemeris_, &cheb, Vec3(Polar(e->StarRA, e->StarDec)), e->DeltaT, lon, lat, height_km,
      e->Diameter / 2.0, AlongTrackSigmaKmOf(*e), nearest.Time);
  // The radius, the sigma and the distance limit are measured across the
  // shadow: on the ground a low star stretches the distance.
  const double across_km = local.valid ? local.distance_km : nearest.Distance;
  if (!(across_km <= e->Diameter / 2.0 + site->MaxDistance)) return false;
  if (!(nearest.SunAlt * kRadToDeg <= site->SunElevation)) return false;
  if (!(nearest.StarAlt * kRadToDeg >= site->MinStarElevation)) return false;
  const double p = PathProbability(across_km, e->Diameter, e->PathUncertainty);
  const double pc = PathProbability(0.0, e->Diameter, e->PathUncertainty);
  if (!(p >= site->MinProbability && pc >= site->MinCenterProbability)) return false;
  SiteEntry& entry = *out;
  entry.Site = site;
  entry.Event = e;
  entry.Distance = nearest.Distance;
  entry.NearestTime = nearest.Time;
  entry.StarAlt = nearest.StarAlt;
  entry.SunAlt = nearest.SunAlt;
  entry.MoonAlt = nearest.MoonAlt;
  entry.NearestLongitude = nearest.Longitude;
  entry.NearestLatitude = nearest.Latitude;
  entry.Probability = p;
  entry.CenterProbability = pc;
  entry.Azimuth = AzimuthToPath(lon, lat, nearest.Longitude, nearest.Latitude);
  entry.StarAzimuth = nearest.StarAzimuth;
  entry.MoonDist = nearest.MoonDist;
  entry.LocalValid = local.valid;
  entry.ClosestTime = local.closest_ut;
  entry.PlaneDistance = local.distance_km;
  entry.GroundSpeed = local.ground_speed_km_s;
  // Never in the shadow with the star the row shows below the horizon.
  entry.Inside = local.inside && nearest.StarAlt > 0.0;
  entry.DisappearTime = local.disappear_ut;
  entry.ReappearTime = local.reappear_ut;
  entry.WindowBegin = local.window_begin_ut;
  entry.WindowEnd = local.window_end_ut;
  entry.PlaneSpeed = local.plane_speed_km_s;
  SetSizes(*e, &cheb, local.valid ? local.closest_ut : nearest.Time, &entry);
  return true;
}

int SiteProcessing::ProcessOnePosition(SiteRecord* site, EventList* events,
                                       SiteEntryList* entries) {
  LogPrintf("Start processing position %s.\n", site->SiteName.c_str());
  LogPrintf("Processing %d event records\n", events->Count());
  LogFlush();
  for (int i = 0; i < events->Count(); ++i) {
    SiteEntry entry;
    if (EntryFor(site, events->Item(i), &entry)) entries->Add(entry);
    if (i % 1000 == 0) {
      LogPrintf("*");
      LogFlush();
    }
  }
  LogPrintf("\n");
  LogFlush();
  return 0;
}
