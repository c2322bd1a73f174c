// Texts of the observer's outputs shared by the reports, the maps and the KML
// files: the star's and the asteroid's sizes, the gradual-fade warning and the
// source of the path uncertainty.
#pragma once

#include <string>
#include <vector>

struct OccultationEvent;
struct SiteEntry;

/// The star's angular and projected size and its fade time as the tables print
/// them: "-" when unknown, a lower bound marked ">".
struct SizeTexts {
  std::string star_mas, star_km, fade_s;
};
SizeTexts SizesOf(const SiteEntry& entry);

/// "the star is 45% of the asteroid's size (32.1 km at it; the fade takes 4.8 s)".
std::string GradualFadeText(const SiteEntry& entry);

/// What the star's catalogue says of its companions: "a known double or
/// multiple star", "... a companion within 3 arcsec", "astrometry of a possible
/// unresolved binary (RUWE above 1.4)", joined by "; ", or "" for none. A double
/// star may vanish in steps or only in part.
std::string DoubleStarText(const OccultationEvent& e);

/// Where the event's path uncertainty comes from: "catalog", "orbit update",
/// "PLACEHOLDER" (not measured), or "-" for an events file that does not say.
std::string SigmaSourceText(const OccultationEvent& e);

/// The site's side of the central line: "6 km north of the central line"
/// (across the shadow where the site's circumstances were found).
std::string SideText(const SiteEntry& entry);

/// The path's 1-sigma along the shadow's motion at the site as a time (s), NaN
/// when unknown.
double AlongSigmaSeconds(const SiteEntry& entry);

/// " +/-12 s": AlongSigmaSeconds as printed after a time, or "" when unknown.
std::string AlongSigmaText(const SiteEntry& entry);

/// When the shadow's axis passes nearest the site, with its along-track
/// 1-sigma: "01:15:04 UT +/-12 s" (the nearest point's time when the site's
/// circumstances were not found).
std::string AtSiteTimeText(const SiteEntry& entry);

/// What the sky at the site warns of: the Moon close and bright ("Moon: 47%
/// lit, 1.6 deg from the star, 23 deg up", when it is up, lit 10% or more
/// and closer to the star than 5 deg + 25 deg x its lit fraction) and light
/// in the sky ("twilight: the Sun 8 deg below the horizon" with the Sun above
/// -12 deg, "daylight: the Sun 5 deg up" above 0 deg); and of the star, when
/// it is a cool supergiant (astro/StarSize.h) whose size is only a lower bound.
/// Led by HorizonWarning when the star is down.
std::vector<std::string> SkyWarnings(const SiteEntry& entry);
/// The parts of SkyWarnings, each "" when it does not warn.
std::string HorizonWarning(const SiteEntry& entry);
std::string MoonWarning(const SiteEntry& entry);
std::string StarSizeWarning(const SiteEntry& entry);

/// Whether the star is below the site's horizon, at the row's nearest time
/// or at the closest approach (no speed over the ground there): the Earth
/// hides it, the site is never in the shadow.
bool StarBelowHorizon(const SiteEntry& entry);

/// Every warning an observer's file carries for the entry, in the order the
/// files print them: "gradual fade: ...", "double star: ...", then SkyWarnings.
std::vector<std::string> ObserverWarnings(const SiteEntry& entry);

/// What the camera sees before the event and where to point: "star and
/// asteroid together V 7.78 (star 7.79, asteroid 12.52); the star of date
/// (true equator and equinox) at RA 9h45m01.29s Dec +12d02m59.7s".
std::string LightAndPlaceText(const SiteEntry& entry);
/// The star's apparent place of date at the site's time alone:
/// "9h45m01.29s +12d02m59.7s".
std::string StarOfDateText(const SiteEntry& entry);

/// The light at a place with the Sun at sun_alt_deg: "daylight" (at or above
/// 0 deg), "twilight" (down to -12 deg) or "night".
const char* LightText(double sun_alt_deg);
