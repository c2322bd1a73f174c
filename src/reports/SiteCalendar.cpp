#include "reports/SiteCalendar.h"

#include <cstdio>

#include "astro/AngleText.h"
#include "astro/Constants.h"
#include "catalogs/SiteRecord.h"
#include "catalogs/UncertaintySource.h"
#include "events/OccultationEvent.h"
#include "reports/ObserverTexts.h"
#include "reports/PathKml.h"
#include "reports/ReportParts.h"
#include "reports/TextEscapes.h"

namespace {

// "20231212T011445Z": ISO 8601's basic form.
std::string IcsTime(double mjd_ut) {
  std::string out;
  for (char c : IsoDateTime(mjd_ut))
    if (c != '-' && c != ':') out += c;
  return out;
}

// TEXT values escape \ ; , and line ends (RFC 5545, 3.3.11).
std::string IcsText(const std::string& text) {
  std::string out;
  for (char c : ValidUtf8(text)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ';': out += "\\;"; break;
      case ',': out += "\\,"; break;
      case '\n': out += "\\n"; break;
      case '\r': break;
      default: out += c;
    }
  }
  return out;
}

// A content line folded at 75 octets (never inside a UTF-8 sequence), CR LF.
// The star in an event's UID: the catalogue byte and number of the 27-byte
// catalog as they always were, else the id's kind and number.
std::string StarUidPart(const StarId& id) {
  if (id.Kind == kStarIdLegacy)
    return std::to_string(id.Catalogue) + "-" + std::to_string(LegacyNumber(id));
  return "K" + std::to_string(id.Kind) + "-" + std::to_string(id.Number);
}

std::string Folded(const std::string& line) {
  std::string out;
  size_t width = 0;
  for (size_t i = 0; i < line.size();) {
    size_t length = 1;
    const auto c = static_cast<unsigned char>(line[i]);
    if (c >= 0xF0)
      length = 4;
    else if (c >= 0xE0)
      length = 3;
    else if (c >= 0xC0)
      length = 2;
    if (width + length > 75) {
      out += "\r\n ";
      width = 1;
    }
    out.append(line, i, length);
    width += length;
    i += length;
  }
  return out + "\r\n";
}

}  // namespace

std::string SiteCalendar(const SiteRecord& site, const std::vector<SiteEntry*>& entries,
                         const std::vector<std::string>& star_names, const char* program) {
  std::string out = Folded("BEGIN:VCALENDAR") + Folded("VERSION:2.0") +
                    Folded(std::string("PRODID:-//Umbracast//") + IcsText(program) + "//EN") +
                    Folded("CALSCALE:GREGORIAN") + Folded("METHOD:PUBLISH");
  for (size_t k = 0; k < entries.size(); ++k) {
    const SiteEntry& entry = *entries[k];
    const OccultationEvent& e = *entry.Event;
    const double second = 1.0 / kSecondsPerDay;
    const double begin = entry.LocalValid ? entry.WindowBegin : entry.NearestTime - second;
    const double end = entry.LocalValid ? entry.WindowEnd : entry.NearestTime + second;
    const std::string star = StarText(e.Star, star_names[k]);
    const std::string summary =
        Formatted("(%d) %s occults %s (mag %.2f)", e.AsteroidID,
                  TrimmedName(e.AsteroidName).c_str(), star.c_str(), e.Mv * 0.01);
    // The time the shadow passes the site leads, then the site's side of the line.
    std::string description = "closest " + AtSiteTimeText(entry) + "\n";
    description += Formatted(
        "%s (%.0f km on the ground, %.1f km across the shadow)\nprobability %.1f%%%s\n"
        "duration up to %.1f s, magnitude drop %.2f\npath %.0f km wide, 1 sigma %.0f km%s\n",
        SideText(entry).c_str(), entry.Distance,
        entry.LocalValid ? entry.PlaneDistance : entry.Distance, entry.Probability,
        e.UncertaintySource == kUncertaintyPlaceholder ? " (placeholder sigma: not measured)" : "",
        e.Duration, e.Drop, e.Diameter, e.PathUncertainty,
        e.UncertaintySource == kUncertaintyPlaceholder ? " (placeholder)" : "");
    if (entry.LocalValid) {
      if (entry.Inside)
        description += "disappearance " + DateString(entry.DisappearTime, DateHourMinSec) +
                       ", reappearance " + DateString(entry.ReappearTime, DateHourMinSec) + " UT\n";
      description += "the calendar entry spans the 1-sigma window";
    }
    // The warnings the reports, maps and KML files give, a line each.
    for (const std::string& w : ObserverWarnings(entry))
      description += (description.back() == '\n' ? "WARNING: " : "\nWARNING: ") + w;
    out += Folded("BEGIN:VEVENT");
    out += Folded("UID:" + std::to_string(e.AsteroidID) + "-" + StarUidPart(e.Star) + "-" +
                  IcsTime(e.BeginOccTime) + "-" + SafeFileStem(site.SiteName) + "@umbracast");
    // The event's own time: the file is the same whenever it is written.
    out += Folded("DTSTAMP:" + IcsTime(e.BeginOccTime));
    out += Folded("DTSTART:" + IcsTime(begin));
    out += Folded("DTEND:" + IcsTime(end > begin ? end : begin + second));
    out += Folded("SUMMARY:" + IcsText(summary));
    out += Folded("DESCRIPTION:" + IcsText(description));
    out += Folded("LOCATION:" + IcsText(site.SiteName));
    char geo[64];
    std::snprintf(geo, sizeof geo, "GEO:%.5f;%.5f", static_cast<double>(site.Latitude),
                  static_cast<double>(site.Longitude));
    out += Folded(geo);
    out += Folded("END:VEVENT");
  }
  return out + Folded("END:VCALENDAR");
}
