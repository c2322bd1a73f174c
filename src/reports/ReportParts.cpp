#include "reports/ReportParts.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "base/ZEDModule.h"
#include "catalogs/SiteRecord.h"
#include "config/UMParameterView.h"  // IWYU pragma: keep (the view's getters)
#include "events/OccultationEvent.h"
#include "reports/EntrySort.h"
#include "reports/TextEscapes.h"
#include "starcat/StarNames.h"  // IWYU pragma: keep (the names' look-up)

const char* const kAuthor = "Author: The Umbracast developers, umbracast@example.org";
const int kSortTypes[9] = {kSortByTime,
                           kSortByAsteroid,
                           kSortByDrop,
                           kSortByDistance,
                           kSortByDuration,
                           kSortByProbability,
                           kSortByCenterProbability,
                           kSortByStarMagnitude,
                           kSortByUncertainty};

namespace {

// printf onto the end of a string of any length: a stack buffer first, the
// exact size when the text is longer.
void AppendV(std::string* out, const char* format, va_list args) {
  char buffer[4 * kLineBufferSize];
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof buffer) {
    out->append(buffer, static_cast<size_t>(n));
  } else if (n >= 0) {
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(&(*out)[at], static_cast<size_t>(n) + 1, format, again);
    out->resize(at + static_cast<size_t>(n));
  }
  va_end(again);
}

}  // namespace

// printf into a growing string; the compiler checks the arguments against the format.
void Append(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendV(out, format, args);
  va_end(args);
}

std::string Formatted(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  AppendV(&out, format, args);
  va_end(args);
  return out;
}

// The parts of a value with its seconds rounded as printed (carried, never
// 60) and its sign on the whole units ("-0o44'", never "0o-44'").
Sexagesimal Split(double degrees, int decimals) {
  const SexagesimalParts p = RoundedSexagesimal(degrees, decimals);
  return {SignedWhole(p), p.m, p.s};
}

// The time to the whole second it is printed at (a hair past it, so that the
// seconds never print as 60).
RowParts RowPartsOf(const SiteEntry& entry, int place_decimals, int ra_decimals, int dec_decimals) {
  const OccultationEvent& e = *entry.Event;
  RowParts r;
  CalendarTimeFromMjd(ToWholeSecond(entry.NearestTime), &r.year, &r.month, &r.day, &r.hour,
                      &r.minute, &r.seconds);
  r.lon = Split(entry.NearestLongitude * kRadToDeg, place_decimals);
  r.lat = Split(entry.NearestLatitude * kRadToDeg, place_decimals);
  r.ra = Split(e.StarRA * kRadToDeg / 15.0, ra_decimals);
  r.dec = Split(e.StarDec * kRadToDeg, dec_decimals);
  return r;
}

double ToWholeSecond(double mjd) {
  return std::floor(mjd * kSecondsPerDay + 0.5) / kSecondsPerDay + 1e-7;
}

// "08:50:19": the time of day (UT) to the whole second.
std::string TimeOfDay(double mjd) { return DateString(mjd, DateHourMinSec).substr(11); }

// The observer's columns of the text table.
const char* const kObserverHeader1 =
    "  ====================== At the site (UT) ======================  ========= Off centre "
    "=========  "
    "===== At the site =====  == Asteroid ==  ===== Star at the asteroid =====  ==== Path ===\n";
const char* const kObserverHeader2 =
    "   Closest   Disapp.    Reapp.  Dur(s)     1-sigma window   km/s       km  side   widths  "
    "sigmas  "
    "Local time               Dist(AU)   (mas)      (mas)      km  Fade(s)  sigma from    "
    "Star\n";
// The rule spans the columns up to the star's names.
const size_t kObserverColumnsWidth = std::strlen(kObserverHeader2) - 1;

bool HasMagnitudeLimit(float max_mv) {
  uint32_t bits;
  std::memcpy(&bits, &max_mv, sizeof bits);
  return bits != 0x7F7FFFFFu;
}

// Longitude and latitude of the site with their sexagesimal parts, as the header shows them.
void HeaderLine(std::string* out, const SiteRecord& site, const char* format) {
  const Sexagesimal lo = Split(static_cast<double>(site.Longitude), 1);
  const Sexagesimal la = Split(static_cast<double>(site.Latitude), 1);
  Append(out, format, static_cast<double>(site.Longitude), lo.d.c_str(), lo.m, lo.s,
         static_cast<double>(site.Latitude), la.d.c_str(), la.m, la.s);
}

// The text report's star column: the 27-byte catalog's name and number in
// their fixed widths, a catalogue id as observers write it.
std::string StarColumn(const StarId& id) {
  char text[64];
  if (id.Kind == kStarIdLegacy)
    std::snprintf(text, sizeof text, "%5s %-10d", CatalogueName(id.Catalogue), LegacyNumber(id));
  else
    std::snprintf(text, sizeof text, "%-16s", StarIdText(id).c_str());
  return text;
}

std::string StarDesignation(const ReportContext& report, const OccultationEvent& e) {
  return report.names != nullptr ? report.names->Designation(e.Star) : "";
}

std::string HtmlTitle(const ReportContext& report, const SiteRecord& site) {
  char period[96];
  std::snprintf(period, sizeof period, "%d/%02d/%02d to %d/%02d/%02d (UT)",
                report.view->StartYear(), report.view->StartMonth(), report.view->StartDay(),
                report.view->EndYear(), report.view->EndMonth(), report.view->EndDay());
  return "Occultation events: " + HtmlEscape(site.SiteName) + ", " + period;
}
