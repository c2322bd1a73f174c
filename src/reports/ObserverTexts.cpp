#include "reports/ObserverTexts.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "astro/Constants.h"
#include "astro/Frames.h"
#include "catalogs/UncertaintySource.h"
#include "events/OccultationEvent.h"
#include "reports/ReportParts.h"
#include "starcat/StarCatalogFile.h"

SizeTexts SizesOf(const SiteEntry& entry) {
  SizeTexts t{"-", "-", "-"};
  if (!std::isfinite(entry.StarDiameterMas)) return t;
  const char* bound = entry.StarDiameterLowerBound ? ">" : "";
  char text[32];
  std::snprintf(text, sizeof text, "%s%.2lf", bound, entry.StarDiameterMas);
  t.star_mas = text;
  std::snprintf(text, sizeof text, "%s%.1lf", bound, entry.StarSizeKm);
  t.star_km = text;
  if (std::isfinite(entry.FadeSeconds)) {
    std::snprintf(text, sizeof text, "%s%.2lf", bound, entry.FadeSeconds);
    t.fade_s = text;
  }
  return t;
}

// "the star is 45% of the asteroid's size (32.1 km at it; the fade takes 4.8 s)".
std::string GradualFadeText(const SiteEntry& entry) {
  const OccultationEvent& e = *entry.Event;
  char text[256];
  std::snprintf(text, sizeof text,
                "the star is %s%.0lf%% of the asteroid's size (%s%.1lf km at it; the "
                "fade takes %s%.1lf s)%s",
                entry.StarDiameterLowerBound ? "at least " : "",
                100.0 * entry.StarSizeKm / e.Diameter, entry.StarDiameterLowerBound ? ">=" : "",
                entry.StarSizeKm, entry.StarDiameterLowerBound ? ">=" : "", entry.FadeSeconds,
                entry.StarSizeKm > e.Diameter ? "; the star is never wholly hidden" : "");
  return text;
}

// Where the event's path uncertainty comes from: "catalog", "orbit update",
// "PLACEHOLDER" (not measured), or "-" for an events file that does not say.
std::string SigmaSourceText(const OccultationEvent& e) {
  if (e.UncertaintySource == kUncertaintyPlaceholder) return "PLACEHOLDER";
  const std::string text = UncertaintySourceText(e.UncertaintySource);
  return text.empty() ? "-" : text;
}

std::string DoubleStarText(const OccultationEvent& e) {
  std::string out;
  auto add = [&out](const char* text) {
    if (!out.empty()) out += "; ";
    out += text;
  };
  if (e.StarFlags & kStarDouble) add("a known double or multiple star");
  if (e.StarFlags & kStarCloseCompanion) add("a companion within 3 arcsec");
  if (e.StarFlags & kStarPoorAstrometry)
    add("astrometry of a possible unresolved binary (RUWE above 1.4)");
  if (e.StarFlags & kStarDuplicatedSource) add("a duplicated source in Gaia");
  if (HasNeighbourLight(e))
    add(Formatted("the catalog's neighbours within %.0f arcsec (V %.2f, the nearest %.1f arcsec "
                  "away) share the aperture: the drop is %.2f mag with their light, %.2f "
                  "without",
                  kNeighbourArcsec, e.NeighbourMv, e.NeighbourArcsec, e.Drop, e.DropAlone)
            .c_str());
  return out;
}

const char* LightText(double sun_alt_deg) {
  return sun_alt_deg >= 0.0                    ? "daylight"
         : sun_alt_deg >= kNightSunAltitudeDeg ? "twilight"
                                               : "night";
}

std::string SideText(const SiteEntry& entry) {
  return Formatted("%.0f km %s of the central line", std::fabs(SignedDistance(entry)),
                   SideOfLine(entry));
}

double AlongSigmaSeconds(const SiteEntry& entry) {
  if (!(entry.LocalValid && entry.PlaneSpeed > 0.0)) return std::nan("");
  return AlongTrackSigmaKmOf(*entry.Event) / entry.PlaneSpeed;
}

std::string AlongSigmaText(const SiteEntry& entry) {
  const double along_s = AlongSigmaSeconds(entry);
  return std::isfinite(along_s) ? Formatted(" +/-%.0f s", along_s) : "";
}

std::string AtSiteTimeText(const SiteEntry& entry) {
  const double t = entry.LocalValid ? entry.ClosestTime : entry.NearestTime;
  return TimeOfDay(t) + " UT" + AlongSigmaText(entry);
}

bool StarBelowHorizon(const SiteEntry& entry) {
  // The row's altitude, or the closest approach's: no speed over the ground there.
  return !(entry.StarAlt > 0.0) || (entry.LocalValid && !(entry.GroundSpeed > 0.0));
}

std::string HorizonWarning(const SiteEntry& entry) {
  if (!StarBelowHorizon(entry)) return "";
  if (!(entry.StarAlt > 0.0))
    return Formatted("star below the horizon: %.1f deg; the Earth hides it from the site",
                     entry.StarAlt * kRadToDeg);
  return "star below the horizon at the closest approach; the Earth hides it from the site";
}

std::string MoonWarning(const SiteEntry& entry) {
  const OccultationEvent& e = *entry.Event;
  const double moon_up_deg = entry.MoonAlt * kRadToDeg;
  const double moon_star_deg = entry.MoonDist * kRadToDeg;
  if (moon_up_deg > 0.0 && e.MoonPhase >= 10.0 && moon_star_deg < 5.0 + 25.0 * e.MoonPhase / 100.0)
    return Formatted("Moon: %.0f%% lit, %.1f deg from the star, %.0f deg up", e.MoonPhase,
                     moon_star_deg, moon_up_deg);
  return "";
}

std::string StarSizeWarning(const SiteEntry& entry) {
  // The star's size is a bound where its colour cannot tell it.
  if (!(entry.Event->StarFlags & kStarLuminousCool)) return "";
  return Formatted(
      "star size: a cool supergiant, larger than its colour says: %.1f mas is a lower bound",
      entry.StarDiameterMas);
}

std::vector<std::string> SkyWarnings(const SiteEntry& entry) {
  std::vector<std::string> out;
  if (const std::string w = HorizonWarning(entry); !w.empty()) out.push_back(w);
  if (const std::string w = MoonWarning(entry); !w.empty()) out.push_back(w);
  const double sun_deg = entry.SunAlt * kRadToDeg;
  if (sun_deg >= 0.0) {
    out.push_back(Formatted("daylight: the Sun %.0f deg up", sun_deg));
  } else if (sun_deg >= kNightSunAltitudeDeg) {
    out.push_back(Formatted("twilight: the Sun %.0f deg below the horizon", -sun_deg));
  }
  if (const std::string w = StarSizeWarning(entry); !w.empty()) out.push_back(w);
  return out;
}

std::vector<std::string> ObserverWarnings(const SiteEntry& entry) {
  std::vector<std::string> out;
  if (entry.GradualFade) out.push_back("gradual fade: " + GradualFadeText(entry));
  if (const std::string d = DoubleStarText(*entry.Event); !d.empty())
    out.push_back("double star: " + d);
  for (std::string& w : SkyWarnings(entry)) out.push_back(std::move(w));
  return out;
}

std::string StarOfDateText(const SiteEntry& entry) {
  const OccultationEvent& e = *entry.Event;
  const double t_ut = entry.LocalValid ? entry.ClosestTime : entry.NearestTime;
  double ra, dec;
  ApparentPlaceOfDate(e.StarRA, e.StarDec, t_ut + e.DeltaT / kSecondsPerDay, &ra, &dec);
  // Rounded in whole hundredths of a second and tenths of an arcsecond first,
  // so that no part reads 60.
  const long ra_cs = std::lround(ra * kRadToDeg / 15.0 * 360000.0) % (24L * 360000L);
  const long dec_ds = std::lround(std::fabs(dec) * kRadToDeg * 36000.0);
  return Formatted("%ldh%02ldm%05.2fs %c%ldd%02ldm%04.1fs", ra_cs / 360000, ra_cs / 6000 % 60,
                   static_cast<double>(ra_cs % 6000) / 100.0, dec < 0 ? '-' : '+', dec_ds / 36000,
                   dec_ds / 600 % 60, static_cast<double>(dec_ds % 600) / 10.0);
}

std::string LightAndPlaceText(const SiteEntry& entry) {
  const OccultationEvent& e = *entry.Event;
  const std::string place = StarOfDateText(entry);
  const size_t blank = place.find(' ');
  return Formatted(
      "star and asteroid together V %.2f (star %.2f, asteroid %.2f); the star of date (true "
      "equator and equinox) at RA %s Dec %s",
      CombinedMagnitude(e.Mv * 0.01, e.AstMag), e.Mv * 0.01, e.AstMag,
      place.substr(0, blank).c_str(), place.substr(blank + 1).c_str());
}
