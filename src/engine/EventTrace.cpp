// The trace block of an occultation event on the console: its header and the
// ground track of the shadow's axis at the coarse step.
#include "engine/EventTrace.h"

#include <cmath>
#include <cstdio>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "astro/Frames.h"
#include "base/RunLog.h"
#include "catalogs/UncertaintySource.h"
#include "config/UMParameterView.h"
#include "engine/CalcMessages.h"
#include "engine/EphemerisGeometry.h"
#include "engine/ShadowGeometry.h"
#include "engine/TracePrinters.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"
#include "starcat/StarNames.h"  // IWYU pragma: keep (the names' look-up)

TraceSettings TraceSettingsOf(const UMCalcView* view) {
  TraceSettings s;
  s.given_et_ut_s = view->GivenEtUt();
  s.max_sun_alt_deg = view->SunElev();
  return s;
}

EventTracePrinter::EventTracePrinter(ZEDModuleInterface* parent, const TraceSettings& settings,
                                     JplEphemeris* ephemeris)
    : parent_(parent), settings_(settings), ephemeris_(ephemeris) {}

void EventTracePrinter::PrintEventHeader(const OccultationEvent& e) {
  LogPrintf("Asteroid: %d %s\n", e.AsteroidID, e.AsteroidName.c_str());
  LogPrintf("Star: %s", StarIdText(e.Star).c_str());
  const std::string designation = names_ != nullptr ? names_->Designation(e.Star) : "";
  if (!designation.empty()) LogPrintf(" = %s", designation.c_str());
  LogPrintf(" Mv=%5.2f", e.Mv * 0.01);
  PrintStarPlace(e.StarRA, e.StarDec);
  LogPrintf(
      "Diameter = %5.1lf Brightness = %5.2lf Delta = %5.2lf Uncertainty = %5.3lf( %3.0lf )%s\n",
      e.Diameter, e.AstMag, e.Drop, e.EphemerisUncertainty * kRadToDeg * 3600.0, e.PathUncertainty,
      e.UncertaintySource == kUncertaintyPlaceholder ? " PLACEHOLDER: not measured" : "");
  LogPrintf("Sun dist = %5.1lf Moon dist = %5.1lf Moon phase = %5.1lf%%\n", e.SunDist * kRadToDeg,
            e.MoonDist * kRadToDeg, e.MoonPhase);
  LogStream(DateText((e.BeginOccTime + e.EndOccTime) / 2.0, DateOnly));
  LogPrintf("\n\n");
  LogFlush();
}

void EventTracePrinter::PrintOccultationEvent(double step, const OccultationEvent& e) {
  LogPrintf("------------------------ Start event -------------------------------\n");
  PrintEventHeader(e);
  ZEDCheb cheb(parent_, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
               e.BeginOccTime, e.EndOccTime);
  const double tm = (e.BeginOccTime + e.EndOccTime) * 0.5;
  const double t_et = tm + DeltaTFor(tm, settings_.given_et_ut_s) / kSecondsPerDay;
  const Vec3 sun = SunGeocentric(ephemeris_, t_et);
  const Vec3 s = StretchedDirection(e.StarRA, e.StarDec);
  const Vec3 star(Polar(e.StarRA, e.StarDec));  // the altitudes' true direction
  LogPrintf(
      "     Date/Time          Long                    Lat               Star alt Sun alt   "
      "Durat\n");
  bool previous_valid = false;
  Vec3 previous;
  const long samples = StepCount(e.BeginOccTime, e.EndOccTime, step);
  double t = e.BeginOccTime;
  for (long k = 0; k < samples && t <= e.EndOccTime; ++k, t += step) {
    Vec3 pos;
    if (cheb.Value1(t, &pos) != 0) {
      LogPrintf("ERROR: PrintOccultationEvent - pZEDCheb->Value1\n");
      LogPrintf("Mjdate = %lf BeginOccTime = %lf\n", t, e.BeginOccTime);
      break;
    }
    const Vec3 a = kAuKm * Stretch(pos);
    if (AxisDistance(a, s) >= kEarthRadiusKm) {
      previous_valid = false;
      continue;
    }
    const Vec3 p = ShadowPoint(a, s);
    const Mat3 earth = EarthRotation(ephemeris_, t, e.DeltaT);
    double lon, lat;
    GroundPositionIn(earth, p, &lon, &lat);
    const Vec3 zenith = GeodeticZenithDirection(earth, lon, lat);
    const double star_alt = AltitudeOfUnit(zenith, star);
    const double sun_alt = AltitudeOf(zenith, sun);
    double duration = 0.0;
    if (previous_valid && !ShadowDuration(s, e.Diameter, p, previous, step, &duration).ok())
      ReportCoincidentShadowPoints();
    previous = p;
    previous_valid = true;
    if (settings_.max_sun_alt_deg >= sun_alt * kRadToDeg) {
      const SexagesimalParts lo = RoundedSexagesimal(lon * kRadToDeg, 1);
      const SexagesimalParts la = RoundedSexagesimal(lat * kRadToDeg, 1);
      LogStream(DateText(t, DateHourMinSec));
      LogPrintf(" %8.3lf(%4so%02d'%04.1lf\") %7.3lf(%4so%02d'%04.1lf\") %7.1lf %7.1lf    %4.1lf\n",
                lon * kRadToDeg, SignedWhole(lo).c_str(), lo.m, lo.s, lat * kRadToDeg,
                SignedWhole(la).c_str(), la.m, la.s, star_alt * kRadToDeg, sun_alt * kRadToDeg,
                duration);
    }
  }
  LogPrintf("--------------------------- End event ---------------------------------\n");
  LogFlush();
}
