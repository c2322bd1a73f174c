// Per-site processing: for every observing site and stored event, the point of
// the event's ground track nearest to the site, the site's limits, the
// probabilities, and the SiteEntry of every accepted pair.
#include "engine/SitePositions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>

#include "astro/Calendar.h"
#include "astro/EarthRotation.h"
#include "astro/Frames.h"
#include "catalogs/SiteRecord.h"
#include "engine/EventTrace.h"
#include "engine/OccultationEngine.h"
#include "engine/ShadowGeometry.h"
#include "engine/ShadowPath.h"
#include "ephem/JplEphemeris.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"
#include "shell/UMParameterView.h"
#include "shell/UMRunData.h"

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
  if (sigma_km == 0.0) return 0.0;
  const double half = diameter_km / 2.0;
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

void HorizonFromHourAngle(double dec_rad, double hour_angle_rad, double lat_rad, double* altitude,
                          double* azimuth) {
  const Vec3 v = RotY(M_PI / 2.0 - lat_rad) * Vec3(Polar(hour_angle_rad, dec_rad, 1.0));
  *altitude = v.Lat();
  *azimuth = v.Lon();
}

SiteProcessing::SiteProcessing(UMCalcView* view, JplEphemeris* ephemeris)
    : view_(view), ephemeris_(ephemeris) {}

void SiteProcessing::IfDistance(double dt, double lon, double lat, const OccultationEvent& e,
                                NearestPoint* out) {
  out->Distance = DBL_MAX;
  ZEDCheb cheb(view_, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(), e.BeginOccTime,
               e.EndOccTime);
  const Vec3 s = StretchedDirection(e.StarRA, e.StarDec);
  // The count bounds the loop whatever the times hold; the sum keeps the sample times.
  const long samples = StepCount(e.BeginOccTime, e.EndOccTime, dt);
  double t = e.BeginOccTime;
  for (long k = 0; k < samples && t <= e.EndOccTime; ++k, t += dt) {
    Vec3 pos;
    if (cheb.Value1(t, &pos) != 0) {
      std::printf("ERROR: IfDistance - pZEDCheb->Value1\n");
      std::fflush(stdout);
      break;
    }
    const Vec3 a = kAuKm * Stretch(pos);
    if (!(AxisDistance(a, s) < kEarthRadiusKm)) continue;
    double plon, plat;
    GroundPosition(ephemeris_, ShadowPoint(a, s), t, e.DeltaT, &plon, &plat);
    const double g = GreatCircleDistanceKm(lon, lat, plon, plat);
    if (g < out->Distance) {
      out->Distance = g;
      out->Time = t;
      out->Longitude = plon;
      out->Latitude = plat;
    }
  }
  if (out->Distance == DBL_MAX) return;
  const double t_et = out->Time + e.DeltaT / kSecondsPerDay;
  const Vec3 sun = SunGeocentric(ephemeris_, t_et);
  const Vec3 moon = MoonGeocentric(ephemeris_, t_et);
  const Vec3 zenith = ZenithDirection(EarthRotation(ephemeris_, out->Time, e.DeltaT), lon, lat);
  out->StarAlt = AltitudeOfUnit(zenith, s);
  out->SunAlt = AltitudeOf(zenith, sun);
  out->MoonAlt = AltitudeOf(zenith, moon);
}

int SiteProcessing::ProcessOnePosition(SiteRecord* site, EventList* events,
                                       SiteEntryList* entries) {
  std::printf("Start processing position %s.\n", site->SiteName.c_str());
  std::printf("Processing %d event records\n", events->Count());
  std::fflush(stdout);
  const double lon = static_cast<double>(site->Longitude) * kDegToRad;
  const double lat = static_cast<double>(site->Latitude) * kDegToRad;
  for (int i = 0; i < events->Count(); ++i) {
    OccultationEvent* e = events->Item(i);
    [&] {
      if (!(static_cast<double>(site->MaxStarMagnitude) >= e->Mv * 0.01)) return;
      if (!(e->Duration >= site->MinDuration)) return;
      if (!(std::fabs(e->Drop) >= site->MinDrop)) return;
      NearestPoint nearest;
      IfDistance(1.0 / kSecondsPerDay, lon, lat, *e, &nearest);
      if (nearest.Distance == DBL_MAX) return;
      if (!(nearest.Distance <= e->Diameter / 2.0 + site->MaxDistance)) return;
      if (!(nearest.SunAlt * kRadToDeg <= site->SunElevation)) return;
      if (!(nearest.StarAlt * kRadToDeg >= site->MinStarElevation)) return;
      const double p = PathProbability(nearest.Distance, e->Diameter, e->PathUncertainty);
      const double pc = PathProbability(0.0, e->Diameter, e->PathUncertainty);
      if (!(p >= site->MinProbability && pc >= site->MinCenterProbability)) return;
      SiteEntry entry;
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
      // The star's hour angle in the Earth frame of date.
      const Vec3 star =
          EarthRotation(ephemeris_, nearest.Time, e->DeltaT) * Vec3(Polar(e->StarRA, e->StarDec));
      double altitude, azimuth;
      HorizonFromHourAngle(star.Lat(), lon - star.Lon(), lat, &altitude, &azimuth);
      azimuth += M_PI;
      if (azimuth >= 2.0 * M_PI) azimuth -= 2.0 * M_PI;
      entry.StarAzimuth = azimuth;
      ZEDCheb cheb(view_, e->ChebDegree, e->ChebX.data(), e->ChebY.data(), e->ChebZ.data(),
                   e->BeginOccTime, e->EndOccTime);
      const LocalCircumstances local =
          LocalCircumstancesAt(ephemeris_, &cheb, Vec3(Polar(e->StarRA, e->StarDec)), e->DeltaT,
                               lon, lat, e->Diameter / 2.0, e->PathUncertainty, nearest.Time);
      entry.LocalValid = local.valid;
      entry.ClosestTime = local.closest_ut;
      entry.PlaneDistance = local.distance_km;
      entry.GroundSpeed = local.ground_speed_km_s;
      entry.Inside = local.inside;
      entry.DisappearTime = local.disappear_ut;
      entry.ReappearTime = local.reappear_ut;
      entry.WindowBegin = local.window_begin_ut;
      entry.WindowEnd = local.window_end_ut;
      SiteEntry* stored = entries->Add(entry);
      site->SiteEntries.push_front(stored);
      e->SiteEntries.push_front(stored);
    }();
    if (i % 1000 == 0) {
      std::printf("*");
      std::fflush(stdout);
    }
  }
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}

int OccultationEngine::ProcessPositions(UMRunData* store) {
  // The trace blocks step along each track by 1 / ScanStep day.
  if (!CheckScanStep()) return 1;
  EventList* events = store->Events();
  SiteList* sites = store->Sites();
  events->FreezeEvents();
  sites->Freeze();
  // Reports are written per site: without one the run would do nothing and say it succeeded.
  if (sites->Count() == 0) {
    module_.Error(ZEDModule::kDetailOnly,
                  "No observing site: a report run needs SitesFilePath naming a sites file "
                  "with at least one site.\n",
                  nullptr);
    return 1;
  }
  LoadEphemeris();
  int result = 0;
  SiteProcessing processing(view_, ephemeris_);
  EventTracePrinter trace(view_, ephemeris_);
  trace.SetStarNames(star_names_);
  for (int i = 0; i < sites->Count(); ++i) {
    if (processing.ProcessOnePosition(sites->Item(i), events, store->SiteEntries()) != 0) {
      std::printf("ERROR in ProcessOnePosition\n");
      std::fflush(stdout);
      result = 1;
    }
  }
  // The maps and KML files draw the path every 10 s at most, through the trace's
  // rows, and a short event (a shadow that grazes the Earth) in 200 steps at least.
  const double trace_step = 1.0 / view_->ScanStep();
  for (int i = 0; i < events->Count(); ++i) {
    OccultationEvent* e = events->Item(i);
    if (e->SiteEntries.empty()) continue;
    trace.PrintOccultationEvent(1.0 / view_->ScanStep(), *e);
    if (view_->PathFiles() != 0) {
      ZEDCheb cheb(view_, e->ChebDegree, e->ChebX.data(), e->ChebY.data(), e->ChebZ.data(),
                   e->BeginOccTime, e->EndOccTime);
      const double span_s = (e->EndOccTime - e->BeginOccTime) * kSecondsPerDay;
      const double path_step =
          GroundPathStep(trace_step, std::max(0.5, std::min(10.0, span_s / 200.0)));
      e->Ground = std::make_shared<const GroundPath>(
          SampleGroundPath(ephemeris_, &cheb, *e, path_step, view_->SunElev()));
    }
  }
  CloseEphemeris(ephemeris_);
  ephemeris_ = nullptr;
  return result;
}
