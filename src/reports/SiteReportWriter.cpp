#include "reports/SiteReportWriter.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "astro/TimeZone.h"
#include "base/FileBase.h"
#include "base/ReplacingFile.h"
#include "catalogs/SiteRecord.h"
#include "catalogs/StarNames.h"
#include "catalogs/UncertaintySource.h"
#include "config/UMParameterView.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "reports/ObserverTexts.h"
#include "reports/PathKml.h"
#include "reports/PathMap.h"
#include "reports/SiteCalendar.h"
#include "reports/TextEscapes.h"
#include "starindex/StarStore.h"

namespace {

const char* const kMessages[] = {
    "No error\n",
    "Can't create position file.\n",
    "Can't write header.\n",
    "Can't write event.\n",
    "Start writing positions file.",
    "Position files has been written.",
    "*",
    "\n",
};
enum { kCantCreate = 1, kCantWriteEvent = 3, kStart = 4, kDone = 5, kMark = 6, kEnd = 7 };

const char* const kAuthor = "Author: The Umbracast developers, umbracast@example.org";
const int kSortTypes[] = {kSortByTime,
                          kSortByAsteroid,
                          kSortByDrop,
                          kSortByDistance,
                          kSortByDuration,
                          kSortByProbability,
                          kSortByCenterProbability,
                          kSortByStarMagnitude,
                          kSortByUncertainty};
constexpr int kRowsPerPage = 20;
// Rows of a LaTeX table page with the observer's times at the site.
constexpr int kObserverRowsPerPage = 6;

// printf into a growing string; the compiler checks the arguments against the format.
void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
  char buffer[4 * kLineBufferSize];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof buffer) {
    out->append(buffer, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(&big[0], big.size(), format, args);
  va_end(args);
  big.resize(static_cast<size_t>(n));
  out->append(big);
}

// The parts of a value with its seconds rounded as printed (carried, never
// 60) and its sign on the whole units ("-0o44'", never "0o-44'").
struct Sexagesimal {
  std::string d;
  int m;
  double s;
};
Sexagesimal Split(double degrees, int decimals) {
  const SexagesimalParts p = RoundedSexagesimal(degrees, decimals);
  return {SignedWhole(p), p.m, p.s};
}

// The time to the whole second it is printed at (a hair past it, so that the
// seconds never print as 60).
double ToWholeSecond(double mjd) {
  return std::floor(mjd * kSecondsPerDay + 0.5) / kSecondsPerDay + 1e-7;
}

// "08:50:19": the time of day (UT) to the whole second.
std::string TimeOfDay(double mjd) { return DateString(mjd, DateHourMinSec).substr(11); }

// The observer's columns of the text table.
const char* const kObserverHeader1 =
    "  ====================== At the site (UT) ======================  ====== Off centre =====  "
    "===== At the site =====  == Asteroid ==  ===== Star at the asteroid =====  ==== Path ===\n";
const char* const kObserverHeader2 =
    "   Closest   Disapp.    Reapp.  Dur(s)     1-sigma window   km/s       km  widths  sigmas  "
    "Local time               Dist(AU)   (mas)      (mas)      km  Fade(s)  sigma from    "
    "Star\n";
// The rule spans the columns up to the star's names.
const size_t kObserverColumnsWidth = std::strlen(kObserverHeader2) - 1;

bool HasMagnitudeLimit(float max_mv) {
  uint32_t bits;
  std::memcpy(&bits, &max_mv, sizeof bits);
  return bits != 0x7F7FFFFFu;
}

double Key(const SiteEntry* e, int type) {
  switch (type) {
    case kSortByAsteroid: return e->Event->AsteroidID;
    case kSortByDrop: return e->Event->Drop;
    case kSortByDistance: return e->Distance;
    case kSortByDuration: return e->Event->Duration;
    case kSortByProbability: return e->Probability;
    case kSortByCenterProbability: return e->CenterProbability;
    case kSortByStarMagnitude: return e->Event->Mv;
    case kSortByUncertainty: return e->Event->PathUncertainty;
    default: return e->NearestTime;
  }
}

void Sort(SiteEntry** a, int lo, int hi, int type) {
  for (;;) {
    SiteEntry* pivot = a[(lo + hi) / 2];
    int i = lo, j = hi;
    do {
      while (CompareEntries(a[i], pivot, type) < 0) ++i;
      while (CompareEntries(a[j], pivot, type) > 0) --j;
      if (i <= j) {
        SiteEntry* t = a[i];
        a[i] = a[j];
        a[j] = t;
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) Sort(a, lo, j, type);
    if (i < hi) {
      lo = i;
    } else {
      return;
    }
  }
}

// Longitude and latitude of the site with their sexagesimal parts, as the header shows them.
void HeaderLine(std::string* out, const SiteRecord& site, const char* format) {
  const Sexagesimal lo = Split(static_cast<double>(site.Longitude), 1);
  const Sexagesimal la = Split(static_cast<double>(site.Latitude), 1);
  Append(out, format, static_cast<double>(site.Longitude), lo.d.c_str(), lo.m, lo.s,
         static_cast<double>(site.Latitude), la.d.c_str(), la.m, la.s);
}

}  // namespace

const char* SortName(int type) {
  switch (type) {
    case kSortByTime: return "Sorted by date/time.";
    case kSortByAsteroid: return "Sorted by asteroid number.";
    case kSortByDrop: return "Sorted by mag. drop.";
    case kSortByDistance: return "Sorted by distance.";
    case kSortByDuration: return "Sorted by duration.";
    case kSortByProbability: return "Sorted by probability.";
    case kSortByCenterProbability: return "Sorted by probability in nearest point.";
    case kSortByStarMagnitude: return "Sorted by star magnitude.";
    case kSortByUncertainty: return "Sorted by uncertenty.";
    default: return "Unknown sort type.";
  }
}

int CompareEntries(const SiteEntry* x, const SiteEntry* y, int type) {
  const double a = Key(x, type), b = Key(y, type);
  if (a > b) return 1;
  if (a < b) return -1;
  return 0;
}

void SortEntries(SiteEntry** a, int n, int type) {
  if (n > 0) Sort(a, 0, n - 1, type);
}

namespace {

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

}  // namespace

SiteReportWriter::SiteReportWriter(UMEventPosWriterView* view, std::vector<std::string> inputs)
    : inputs_(std::move(inputs)), module_("UMModuleEventPosWriter", view, kMessages), view_(view) {}

SiteReportWriter::~SiteReportWriter() = default;

int SiteReportWriter::Run(UMRunData* store) {
  names_ = store->Names()->Count() > 0 ? store->Names() : nullptr;
  if ((view_->PathFiles() & kMapFiles) && !coastlines_) {
    // The maps are drawn without coastlines when the file is missing; a damaged one fails.
    const std::string path = view_->CoastlineFilePath();
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
      auto coastlines = std::make_unique<Coastlines>();
      std::string error;
      if (!coastlines->Read(path, &error)) {
        module_.Error(kCantCreate, (error + "\n").c_str(), nullptr);
        return kCantCreate;
      }
      coastlines_ = std::move(coastlines);
    } else {
      std::printf("WARNING: no coastlines file %s: the maps show the grid only\n", path.c_str());
      std::fflush(stdout);
    }
  }
  char program[kLineBufferSize] = "";
  module_.GetRoot()->GetProgramVersion(program);
  SiteList* sites = store->Sites();
  char text[64];
  std::snprintf(text, sizeof text, "%d records.\n", sites->Count());
  module_.Info(kStart, text, nullptr);
  int result = 0;
  // A site whose reports failed fails the run; the other sites still get theirs.
  for (int i = 0; i < sites->Count(); ++i) {
    if (WriteSite(sites->Item(i), program) != 0) {
      module_.Error(kCantWriteEvent, nullptr, nullptr);
      result = kCantWriteEvent;
    }
    module_.Message(kMark, nullptr, nullptr);
  }
  module_.Message(kEnd, nullptr, nullptr);
  module_.Info(kDone, text, nullptr);
  return result;
}

int SiteReportWriter::WriteSite(SiteRecord* site, const char* program) {
  std::vector<SiteEntry*> entries(site->SiteEntries.begin(), site->SiteEntries.end());
  if (entries.empty()) {
    std::printf("WARNING: position %s has no events\n", site->SiteName.c_str());
    std::fflush(stdout);
    return 0;
  }
  // The name becomes a file name: it must not lead out of the working folder.
  if (!IsSafeFileName(site->SiteName)) {
    char detail[2 * kLineBufferSize];
    std::snprintf(detail, sizeof detail, "Position %s: the name cannot name a file.\n",
                  site->SiteName.c_str());
    module_.Error(kCantCreate, detail, nullptr);
    return kCantCreate;
  }
  static const struct {
    uint32_t bit;
    const char* extension;
  } kFormats[] = {{kTextReport, "txt"}, {kLatexReport, "ltx"}, {kHtmlReport, "htm"}};
  int result = 0;
  for (const auto& format : kFormats) {
    if (!(site->OutputTypes & format.bit)) continue;
    std::string content;
    if (format.bit == kTextReport) {
      content = TextReport(site, entries, program);
    } else if (format.bit == kLatexReport) {
      content = LatexReport(site, entries, program);
    } else if (view_->ObserverReport() != 0) {
      content = HtmlReport(site, entries, program);
    } else {
      // The charset: site names are UTF-8. The title names the site and the period.
      content = "<HTML>\n<HEAD>\n<META charset=\"utf-8\">\n<TITLE>" + HtmlTitle(*site) +
                "</TITLE>\n</HEAD>\n<BODY>\n<PRE>\n" +
                HtmlEscape(TextReport(site, entries, program)) + "</PRE>\n</BODY>\n</HTML>\n";
    }
    const int written = WriteFile(site->SiteName + "." + format.extension, content);
    if (written != 0) result = written;
  }
  if (view_->PathFiles() & kCalendarFiles) {
    // In time order, whatever the last table's sort.
    std::vector<SiteEntry*> by_time = entries;
    SortEntries(by_time.data(), static_cast<int>(by_time.size()), kSortByTime);
    std::vector<std::string> names;
    for (const SiteEntry* entry : by_time) names.push_back(StarDesignation(*entry->Event));
    const std::string ics = SiteCalendar(*site, by_time, names, program);
    const int written = WriteFile(site->SiteName + ".ics", ics, false);
    if (written != 0) result = written;
  }
  for (const SiteEntry* entry : entries) {
    if (!entry->Event->Ground) continue;
    const std::string stem = PathFileStem(*site, *entry);
    if (view_->PathFiles() & kKmlFiles) {
      const int written =
          WriteFile(stem + ".kml", PathKml(*site, *entry, StarDesignation(*entry->Event)), false);
      if (written != 0) result = written;
    }
    if (view_->PathFiles() & kMapFiles) {
      const MapPictures map = DrawPathMap(*site, *entry, coastlines_.get(), MapTextsOf(*entry));
      for (const auto& [extension, bytes] :
           {std::make_pair(".svg", &map.svg), std::make_pair(".png", &map.png)}) {
        const int written =
            bytes->empty() ? kCantWriteEvent : WriteFile(stem + extension, *bytes, false);
        if (written != 0) result = written;
      }
    }
  }
  return result;
}

std::string SiteReportWriter::HtmlTitle(const SiteRecord& site) const {
  char period[96];
  std::snprintf(period, sizeof period, "%d/%02d/%02d to %d/%02d/%02d (UT)", view_->StartYear(),
                view_->StartMonth(), view_->StartDay(), view_->EndYear(), view_->EndMonth(),
                view_->EndDay());
  return "Occultation events: " + HtmlEscape(site.SiteName) + ", " + period;
}

std::string SiteReportWriter::MapTitle(const SiteEntry& entry) const {
  const OccultationEvent& e = *entry.Event;
  char text[512];
  std::snprintf(
      text, sizeof text, "(%d) %s occults %s (mag %.2f), %s UT", e.AsteroidID,
      TrimmedName(e.AsteroidName).c_str(), StarText(e.Star, StarDesignation(e)).c_str(),
      e.Mv * 0.01,
      DateString(entry.LocalValid ? entry.ClosestTime : entry.NearestTime, DateHourMinSec).c_str());
  return text;
}

MapTexts SiteReportWriter::MapTextsOf(const SiteEntry& entry) const {
  // cairo draws UTF-8 only: a broken name would blank the whole map.
  MapTexts texts{ValidUtf8(MapTitle(entry)), ValidUtf8(MapSubtitle(entry)), {}, {}};
  // The sizes that say whether the star vanishes at once.
  const SizeTexts sizes = SizesOf(entry);
  char note[256];
  std::snprintf(note, sizeof note,
                "Asteroid %.3f AU away, %.1f mas across; star %s mas, %s km at the asteroid, "
                "fade %s s",
                entry.AsteroidDistanceAu, entry.AsteroidDiameterMas, sizes.star_mas.c_str(),
                sizes.star_km.c_str(), sizes.fade_s.c_str());
  texts.notes.push_back(note);
  if (entry.Event->UncertaintySource == kUncertaintyPlaceholder)
    texts.warnings.push_back(
        "The path uncertainty is a placeholder (no observations behind it): the 1- and 3-sigma "
        "lines and the probability are not measured.");
  if (entry.GradualFade) texts.warnings.push_back("Gradual fade: " + GradualFadeText(entry) + ".");
  if (const std::string d = DoubleStarText(*entry.Event); !d.empty())
    texts.warnings.push_back("Double star: " + d + ".");
  return texts;
}

std::string SiteReportWriter::MapSubtitle(const SiteEntry& entry) const {
  const OccultationEvent& e = *entry.Event;
  char text[512];
  std::snprintf(text, sizeof text,
                "Path %.0f km wide, 1 sigma %.0f km; drop %.1f mag, up to %.1f s. %s: %.0f km "
                "from the central line (%.1f km across the shadow), probability %.1f%%%s%s",
                e.Diameter, e.PathUncertainty, e.Drop, e.Duration, entry.Site->SiteName.c_str(),
                entry.Distance, entry.LocalValid ? entry.PlaneDistance : entry.Distance,
                entry.Probability, entry.Inside ? ", disappearance " : "",
                entry.Inside ? (TimeOfDay(entry.DisappearTime) + " UT").c_str() : "");
  return text;
}

int SiteReportWriter::WriteFile(const std::string& path, const std::string& content, bool text) {
  // A report never replaces what the run reads, nor another site's report.
  const char* clash = nullptr;
  for (const std::string& input : inputs_)
    if (SameFile(path, input)) clash = "an input file of the run";
  for (const std::string& report : written_)
    if (SameFile(path, report)) clash = "the report of another site of the same name";
  if (clash != nullptr) {
    module_.Error(kCantCreate, nullptr, nullptr);
    module_.FileError(path.c_str(),
                      (std::string("not written: it would replace ") + clash).c_str());
    return kCantCreate;
  }
  ReplacingFile file(path);
  if (!file.Open()) {
    module_.Error(kCantCreate, nullptr, nullptr);
    module_.FileError(path.c_str(), file.Error().c_str());
    return kCantCreate;
  }
  const bool written = text ? file.WriteText(content) : file.Write(content.data(), content.size());
  if (!written || !file.Commit()) {
    module_.Error(kCantWriteEvent, nullptr, nullptr);
    module_.FileError(path.c_str(), file.Error().c_str());
    return kCantWriteEvent;
  }
  written_.push_back(path);
  return 0;
}

std::string SiteReportWriter::TextReport(SiteRecord* site, std::vector<SiteEntry*>& entries,
                                         const char* program) {
  std::string out;
  Append(&out, "Observation point: %s EMail: %s\n", site->SiteName.c_str(), site->EMail.c_str());
  HeaderLine(&out, *site,
             "Longitude = %7.3lf (%so%02d'%04.1lf\") Latitude = %7.3lf (%so%02d'%04.1lf\")\n");
  Append(&out, "Maximal Distance = %5.1lf\n", site->MaxDistance);
  if (HasMagnitudeLimit(site->MaxStarMagnitude))
    Append(&out, "Maximal Mv = %5.2f\n", static_cast<double>(site->MaxStarMagnitude));
  Append(&out, "Minimal Duration = %5.1lfs\n", site->MinDuration);
  Append(&out, "Maximal Sun Elevation = %4.1lf\n", site->SunElevation);
  Append(&out, "Minimal drop: %4.1lf\n", site->MinDrop);
  Append(&out, "Minimal probability: %4.1lf\n", site->MinProbability);
  Append(&out, "Minimal probability in nearest point: %4.1lf\n", site->MinCenterProbability);
  Append(&out, "Minimal star elevation: %4.1lf\n", site->MinStarElevation);
  Append(&out, "Program: %s\n%s\n", program, kAuthor);
  Append(&out, "Events number: %d\n\n\n", static_cast<int>(entries.size()));
  // The observer's columns (local circumstances, the star's names) go after the others.
  const bool observer = view_->ObserverReport() != 0;
  const std::string rule(observer ? 236 + kObserverColumnsWidth : 236, '-');
  for (int type : kSortTypes) {
    if (!(site->SortTypes & static_cast<uint32_t>(type))) continue;
    out += SortName(type);
    out += "\n" + rule + "\n";
    out +=
        "                    ============== Asteroid ===============       Min     Max        "
        "Nearest point                      Center  ===========================  Star "
        "================================= ==== Sun === ====== Moon =======        ";
    out += observer ? kObserverHeader1 : "\n";
    out +=
        "   Date      Time   Number       Name       Diam(km)  AMag.  Drop "
        "Dist(km)Durat(s)Longitude     Latitude Azimuth  Prob.  Prob.  Cat.  Number    SMag.       "
        " RA              Dec       Alt. Azimuth Dist.   Alt. Dist.   Alt.  Phase Uncert.";
    out += observer ? kObserverHeader2 : "\n";
    out += rule + "\n";
    SortEntries(entries.data(), static_cast<int>(entries.size()), type);
    for (const SiteEntry* entry : entries) {
      const OccultationEvent& e = *entry->Event;
      int year, month, day, hour, minute;
      double seconds;
      CalendarTimeFromMjd(ToWholeSecond(entry->NearestTime), &year, &month, &day, &hour, &minute,
                          &seconds);
      const Sexagesimal lon = Split(entry->NearestLongitude * kRadToDeg, 1);
      const Sexagesimal lat = Split(entry->NearestLatitude * kRadToDeg, 1);
      const Sexagesimal ra = Split(e.StarRA * kRadToDeg / 15.0, 3);
      const Sexagesimal dec = Split(e.StarDec * kRadToDeg, 3);
      Append(&out, "%d/%02d/%02d %02d:%02d:%02.0lf %6d %-18s %6.1lf %6.2lf %5.2lf %5.0lf %5.1lf ",
             year, month, day, hour, minute, seconds, e.AsteroidID, e.AsteroidName.c_str(),
             e.Diameter, e.AstMag, e.Drop, entry->Distance, e.Duration);
      Append(&out, "%4so%02d'%04.1lf\" %4so%02d'%04.1lf\" %6.1lf %5.1lf%% %5.1lf%% ", lon.d.c_str(),
             lon.m, lon.s, lat.d.c_str(), lat.m, lat.s, entry->Azimuth * kRadToDeg,
             entry->Probability, entry->CenterProbability);
      Append(&out, "%s %5.2lf %4sh%02dm%06.3lfs %4so%02d'%06.3lf\" ", StarColumn(e.Star).c_str(),
             e.Mv * 0.01, ra.d.c_str(), ra.m, ra.s, dec.d.c_str(), dec.m, dec.s);
      Append(&out, "%5.1lf %7.1lf %5.1lf %6.1lf %5.1lf %6.1lf %5.1lf%% %7.0lf",
             entry->StarAlt * kRadToDeg, entry->StarAzimuth * kRadToDeg, e.SunDist * kRadToDeg,
             entry->SunAlt * kRadToDeg, e.MoonDist * kRadToDeg, entry->MoonAlt * kRadToDeg,
             e.MoonPhase, e.PathUncertainty);
      if (observer) {
        out += ObserverColumns(*site, *entry);
      } else if (e.UncertaintySource == kUncertaintyPlaceholder) {
        // Sigma and the probabilities come from a placeholder: say so on the row.
        out += "  PLACEHOLDER sigma: not measured";
      }
      out += "\n";
    }
    out += rule + "\n\n";
  }
  return out;
}

std::string SiteReportWriter::ObserverColumns(const SiteRecord& site,
                                              const SiteEntry& entry) const {
  const OccultationEvent& e = *entry.Event;
  const std::string none = "-";
  auto ratio = [](double x, double unit) {
    char text[32] = "-";
    if (unit > 0.0) std::snprintf(text, sizeof text, "%.2lf", x / unit);
    return std::string(text);
  };
  std::string out;
  if (entry.LocalValid) {
    Append(&out, "  %8s  %8s  %8s  ", TimeOfDay(entry.ClosestTime).c_str(),
           entry.Inside ? TimeOfDay(entry.DisappearTime).c_str() : none.c_str(),
           entry.Inside ? TimeOfDay(entry.ReappearTime).c_str() : none.c_str());
    if (entry.Inside) {
      Append(&out, "%6.1lf", (entry.ReappearTime - entry.DisappearTime) * kSecondsPerDay);
    } else {
      Append(&out, "%6s", none.c_str());
    }
    Append(&out, "  %8s-%8s  %5.2lf  %7.1lf  %6s  %6s  ", TimeOfDay(entry.WindowBegin).c_str(),
           TimeOfDay(entry.WindowEnd).c_str(), entry.GroundSpeed, entry.PlaneDistance,
           ratio(entry.PlaneDistance, e.Diameter).c_str(),
           ratio(entry.PlaneDistance, e.PathUncertainty).c_str());
    const std::string local =
        site.TimeZone.empty() ? none : LocalTimeText(site.TimeZone, entry.ClosestTime);
    Append(&out, "%-23s", local.c_str());
  } else {
    Append(&out, "  %8s  %8s  %8s  %6s  %17s  %5s  %7s  %6s  %6s  %-23s", "-", "-", "-", "-", "-",
           "-", "-", "-", "-", "-");
  }
  const SizeTexts sizes = SizesOf(entry);
  Append(&out, "  %8.3lf  %6.1lf  %9s  %6s  %7s  %-12s", entry.AsteroidDistanceAu,
         entry.AsteroidDiameterMas, sizes.star_mas.c_str(), sizes.star_km.c_str(),
         sizes.fade_s.c_str(), SigmaSourceText(e).c_str());
  const std::string designation = StarDesignation(e);
  if (!designation.empty()) out += "  " + designation;
  if (entry.GradualFade) out += "  WARNING: gradual fade: " + GradualFadeText(entry);
  if (const std::string d = DoubleStarText(e); !d.empty()) out += "  WARNING: double star: " + d;
  return out;
}

std::string SiteReportWriter::HtmlReport(SiteRecord* site, std::vector<SiteEntry*>& entries,
                                         const char* program) {
  std::string out =
      "<!DOCTYPE html>\n<HTML lang=\"en\">\n<HEAD>\n<META charset=\"utf-8\">\n<TITLE>" +
      HtmlTitle(*site) + "</TITLE>\n";
  // Two-line cells keep the table within 1400 pixels, star columns included.
  out +=
      "<STYLE>\n"
      "body { font-family: sans-serif; font-size: 12px; margin: 6px; }\n"
      "table { border-collapse: collapse; margin-bottom: 16px; }\n"
      "th, td { border: 1px solid #b8b8b8; padding: 2px 3px; white-space: nowrap; "
      "text-align: right; vertical-align: top; }\n"
      "th { background: #e6ebf3; text-align: center; }\n"
      "td.l { text-align: left; }\n"
      "td.star { text-align: left; white-space: normal; min-width: 9em; max-width: 12em; }\n"
      "tr.in td { background: #eaf6e6; }\n"
      ".warn { color: #b00000; font-weight: bold; white-space: normal; }\n"
      "h1 { font-size: 18px; } h2 { font-size: 15px; margin: 8px 0 4px; }\n"
      ".map { display: inline-block; margin: 0 12px 12px 0; vertical-align: top; }\n"
      "</STYLE>\n</HEAD>\n<BODY>\n";
  out += "<H1>" + HtmlTitle(*site) + "</H1>\n<P>";
  HeaderLine(&out, *site,
             "Longitude %.3lf (%so%02d'%04.1lf&quot;), latitude %.3lf (%so%02d'%04.1lf&quot;). ");
  Append(&out,
         "E-mail: %s. Limits: distance %.1lf km beyond the radius, Sun altitude at most %.1lf, "
         "star altitude at least %.1lf, duration %.1lf s, drop %.1lf, probability %.1lf%%, "
         "central probability %.1lf%%",
         HtmlEscape(site->EMail).c_str(), site->MaxDistance, site->SunElevation,
         site->MinStarElevation, site->MinDuration, site->MinDrop, site->MinProbability,
         site->MinCenterProbability);
  if (HasMagnitudeLimit(site->MaxStarMagnitude))
    Append(&out, ", star magnitude %.2f", static_cast<double>(site->MaxStarMagnitude));
  Append(&out,
         ". Time zone: %s.<BR>\n%s. %d events. All times are UT unless marked local. Rows in "
         "green: the site lies within the shadow. Off centre: the site's distance from the "
         "central line across the shadow, in km, path widths (w.) and path uncertainties "
         "(&sigma;); the &plusmn;1&sigma; window widens the time in the shadow by one "
         "uncertainty either way.</P>\n",
         site->TimeZone.empty() ? "none (UT only)" : HtmlEscape(site->TimeZone).c_str(),
         HtmlEscape(program).c_str(), static_cast<int>(entries.size()));
  const bool maps = (view_->PathFiles() & kMapFiles) != 0;
  const bool kml = (view_->PathFiles() & kKmlFiles) != 0;
  for (int type : kSortTypes) {
    if (!(site->SortTypes & static_cast<uint32_t>(type))) continue;
    SortEntries(entries.data(), static_cast<int>(entries.size()), type);
    out += std::string("<H2>") + SortName(type) + "</H2>\n<TABLE>\n";
    // Related values share a cell, one over the other, so that the table fits
    // 1400 pixels with the star's columns.
    // The times at the site come first: on a narrow screen they stay in view.
    out +=
        "<TR><TH>Nearest (UT)</TH><TH>Asteroid</TH><TH>Closest (UT)<BR>local</TH>"
        "<TH>Disapp.<BR>reapp. (UT)</TH><TH>&plusmn;1&sigma;<BR>window</TH>"
        "<TH>Diam. km<BR>dur. s</TH><TH>Mag.<BR>drop</TH>"
        "<TH>Dist.<BR>km</TH><TH>Nearest point<BR>lon / lat</TH><TH>Az.</TH>"
        "<TH>Prob.<BR>centre</TH><TH>Star (mag.)</TH><TH>RA<BR>Dec</TH>"
        "<TH>Star<BR>alt / az</TH><TH>Sun<BR>dist / alt</TH><TH>Moon<BR>dist / alt</TH>"
        "<TH>&sigma; km<BR>km/s</TH><TH>Off centre<BR>km w. &sigma;</TH>"
        "<TH>Asteroid AU, mas<BR>star mas, km, fade s</TH>";
    out += "</TR>\n";
    for (const SiteEntry* entry : entries) {
      const OccultationEvent& e = *entry->Event;
      int year, month, day, hour, minute;
      double seconds;
      CalendarTimeFromMjd(ToWholeSecond(entry->NearestTime), &year, &month, &day, &hour, &minute,
                          &seconds);
      const Sexagesimal lon = Split(entry->NearestLongitude * kRadToDeg, 0);
      const Sexagesimal lat = Split(entry->NearestLatitude * kRadToDeg, 0);
      const Sexagesimal ra = Split(e.StarRA * kRadToDeg / 15.0, 2);
      const Sexagesimal dec = Split(e.StarDec * kRadToDeg, 1);
      out += entry->Inside ? "<TR class=\"in\">" : "<TR>";
      Append(&out, "<TD>%d/%02d/%02d<BR>%02d:%02d:%02.0lf</TD>", year, month, day, hour, minute,
             seconds);
      // The event's map and KML file are linked under the asteroid.
      std::string files;
      if (e.Ground) {
        const std::string stem = HtmlAttribute(PathFileStem(*site, *entry));
        if (maps) files += " <A href=\"#" + stem + "\">map</A>";
        if (kml) files += " <A href=\"" + stem + ".kml\">KML</A>";
      }
      Append(&out, "<TD class=\"l\">(%d)%s<BR>%s</TD>", e.AsteroidID, files.c_str(),
             HtmlEscape(TrimmedName(e.AsteroidName)).c_str());
      std::string sigma = e.UncertaintySource == kUncertaintyPlaceholder
                              ? " <SPAN class=\"warn\">placeholder</SPAN>"
                              : std::string();
      if (entry->LocalValid) {
        // The local date only where it is not the UT date of the first column.
        std::string local = site->TimeZone.empty()
                                ? std::string("-")
                                : LocalTimeText(site->TimeZone, entry->ClosestTime);
        char ut_date[16];
        std::snprintf(ut_date, sizeof ut_date, "%d/%02d/%02d ", year, month, day);
        if (local.compare(0, std::strlen(ut_date), ut_date) == 0)
          local.erase(0, std::strlen(ut_date));
        Append(&out, "<TD>%s<BR>%s</TD>", TimeOfDay(entry->ClosestTime).c_str(),
               HtmlEscape(local).c_str());
        if (entry->Inside) {
          Append(&out, "<TD>%s<BR>%s (%.1lf s)</TD>", TimeOfDay(entry->DisappearTime).c_str(),
                 TimeOfDay(entry->ReappearTime).c_str(),
                 (entry->ReappearTime - entry->DisappearTime) * kSecondsPerDay);
        } else {
          out += "<TD>outside<BR>shadow</TD>";
        }
        Append(&out, "<TD>%s<BR>%s</TD>", TimeOfDay(entry->WindowBegin).c_str(),
               TimeOfDay(entry->WindowEnd).c_str());
      } else {
        out += "<TD>-</TD><TD>-</TD><TD>-</TD>";
      }
      Append(&out, "<TD>%.1lf<BR>%.1lf</TD><TD>%.2lf<BR>%.2lf</TD>", e.Diameter, e.Duration,
             e.AstMag, e.Drop);
      Append(&out, "<TD>%.0lf</TD>", entry->Distance);
      Append(&out, "<TD>%so%02d'%02.0lf&quot;<BR>%so%02d'%02.0lf&quot;</TD><TD>%.0lf</TD>",
             lon.d.c_str(), lon.m, lon.s, lat.d.c_str(), lat.m, lat.s, entry->Azimuth * kRadToDeg);
      Append(&out, "<TD>%.1lf%%%s<BR>%.1lf%%</TD>", entry->Probability, sigma.c_str(),
             entry->CenterProbability);
      const std::string designation = StarDesignation(e);
      // A star the size of the asteroid fades: said where the star is.
      std::string fade = entry->GradualFade ? "<BR><SPAN class=\"warn\">gradual fade: " +
                                                  HtmlEscape(GradualFadeText(*entry)) + "</SPAN>"
                                            : std::string();
      const std::string doubles = DoubleStarText(e);
      if (!doubles.empty())
        fade += "<BR><SPAN class=\"warn\">double star: " + HtmlEscape(doubles) + "</SPAN>";
      Append(&out, "<TD class=\"star\">%s (%.2lf)<BR>%s%s</TD>", StarIdText(e.Star).c_str(),
             e.Mv * 0.01, HtmlEscape(designation).c_str(), fade.c_str());
      Append(&out, "<TD>%sh%02dm%05.2lfs<BR>%so%02d'%04.1lf&quot;</TD>", ra.d.c_str(), ra.m, ra.s,
             dec.d.c_str(), dec.m, dec.s);
      Append(&out,
             "<TD>%.1lf<BR>%.0lf</TD><TD>%.1lf<BR>%.1lf</TD><TD>%.1lf<BR>%.1lf (%.0lf%%)</TD>",
             entry->StarAlt * kRadToDeg, entry->StarAzimuth * kRadToDeg, e.SunDist * kRadToDeg,
             entry->SunAlt * kRadToDeg, e.MoonDist * kRadToDeg, entry->MoonAlt * kRadToDeg,
             e.MoonPhase);
      if (entry->LocalValid) {
        Append(&out, "<TD>%.0lf%s<BR>%.2lf</TD>", e.PathUncertainty, sigma.c_str(),
               entry->GroundSpeed);
        Append(&out, "<TD>%.0lf<BR>%.2lf %.2lf</TD>", entry->PlaneDistance,
               e.Diameter > 0 ? entry->PlaneDistance / e.Diameter : 0.0,
               e.PathUncertainty > 0 ? entry->PlaneDistance / e.PathUncertainty : 0.0);
      } else {
        Append(&out, "<TD>%.0lf%s<BR>-</TD><TD>-</TD>", e.PathUncertainty, sigma.c_str());
      }
      const SizeTexts sizes = SizesOf(*entry);
      Append(&out, "<TD>%.3lf AU, %.1lf<BR>%s, %s, %s</TD>", entry->AsteroidDistanceAu,
             entry->AsteroidDiameterMas, HtmlEscape(sizes.star_mas).c_str(),
             HtmlEscape(sizes.star_km).c_str(), HtmlEscape(sizes.fade_s).c_str());
      out += "</TR>\n";
    }
    out += "</TABLE>\n";
  }
  if (maps) {
    SortEntries(entries.data(), static_cast<int>(entries.size()), kSortByTime);
    out += "<H2>Path maps</H2>\n";
    for (const SiteEntry* entry : entries) {
      if (!entry->Event->Ground) continue;
      const std::string stem = HtmlAttribute(PathFileStem(*site, *entry));
      Append(&out,
             "<DIV class=\"map\" id=\"%s\"><IMG src=\"%s.svg\" width=\"%d\" height=\"%d\" "
             "alt=\"%s\"></DIV>\n",
             stem.c_str(), stem.c_str(), kMapWidth * 2 / 3, kMapHeight * 2 / 3, stem.c_str());
    }
  }
  out += "</BODY>\n</HTML>\n";
  return out;
}

std::string SiteReportWriter::StarDesignation(const OccultationEvent& e) const {
  return names_ != nullptr ? names_->Designation(e.Star) : "";
}

std::string SiteReportWriter::LatexReport(SiteRecord* site, std::vector<SiteEntry*>& entries,
                                          const char* program) {
  std::string out;
  out += "\\documentclass[10pt,a4paper]{article}\n";
  out += "\\usepackage{rotating}\n";
  out += "\\usepackage{SIunits}\n";
  out += "\\usepackage[pass]{geometry}\n";
  if (view_->ObserverReport() != 0) out += "\\usepackage{graphicx}\n";
  out += "\n";
  out += "\\pagestyle{empty}\n\n";
  out += "\\begin{document}\n\n";
  out += "\\title{Occultations table}\n\n";
  out += "\\author{}\n\n";
  out += "\\date{}\n\n";
  out += "\\maketitle\n\n";
  const std::string name = LatexEscape(site->SiteName);
  const char* position_format =
      "Longitude = $%6.3lf (%s\\ensuremath{^{\\circ}}%02d'%4.1lf'')$ Latitude = $%6.3lf "
      "(%s\\ensuremath{^{\\circ}}%02d'%4.1lf'')$\\newline\n";
  Append(&out, "\\noindent Observation point: %s\\newline\n", name.c_str());
  Append(&out, "EMail: %s\\newline\n", LatexEscape(site->EMail).c_str());
  HeaderLine(&out, *site, position_format);
  Append(&out, "Maximal Distance = %5.1lf\\newline\n", site->MaxDistance);
  if (HasMagnitudeLimit(site->MaxStarMagnitude))
    Append(&out, "Maximal Mv = %5.2f\\newline\n", static_cast<double>(site->MaxStarMagnitude));
  Append(&out, "Minimal Duration = %5.1lfs\\newline\n", site->MinDuration);
  Append(&out, "Maximal Sun Elevation = %4.1lf\\newline\n", site->SunElevation);
  Append(&out, "Minimal drop: %4.1lf\\newline\n", site->MinDrop);
  Append(&out, "Minimal probability: %4.1lf\\newline\n", site->MinProbability);
  Append(&out, "Minimal probability in nearest point: %4.1lf\\newline\n",
         site->MinCenterProbability);
  Append(&out, "Minimal star elevation: %4.1lf\\newline\n", site->MinStarElevation);
  Append(&out, "Program: %s\\newline\n%s\\newline\n", LatexEscape(program).c_str(), kAuthor);
  Append(&out, "Events number: %d\\newline\n\n", static_cast<int>(entries.size()));
  // The tables' pages get narrow margins and narrow columns: the turned tables
  // must fit the page's height, or they run off it.
  out += "\\newgeometry{margin=1cm}\n";
  out += "\\tabcolsep=3pt\n\n";
  const int n = static_cast<int>(entries.size());
  const bool observer = view_->ObserverReport() != 0;
  // The observer's rows carry the times at the site too: fewer fit a page.
  const int rows_per_page = observer ? kObserverRowsPerPage : kRowsPerPage;
  int table = 0;
  for (int type : kSortTypes) {
    if (!(site->SortTypes & static_cast<uint32_t>(type))) continue;
    ++table;
    SortEntries(entries.data(), n, type);
    for (int page = 1; (page - 1) * rows_per_page < n; ++page) {
      bool placeholder = false, gradual = false, doubles = false;
      out += "{\\small\n\n\\begin{sideways}\n\n";
      out +=
          "\\begin{tabular}{|p{1.9cm}|p{2.4cm}|p{1.0cm}|p{0.8cm}|p{0.7cm}|p{0.7cm}|p{0.7cm}|p{2"
          ".0cm}|p{0.5cm}|p{0.8cm}|p{2.1cm}|p{0.8cm}|p{2.6cm}|p{0.7cm}|p{0.5cm}|p{0.7cm}|p{0.8c"
          "m}|p{0.7cm}|p{0.8cm}|p{0.8cm}|p{0.8cm}|}\n";
      out += "\\hline\n\\multicolumn{8}{|l|}{\n";
      HeaderLine(&out, *site, position_format);
      Append(&out,
             "} &\n\\multicolumn{5}{l|}{\n%s\n} &\n\\multicolumn{2}{l|}{\nTable %d\n} &\n"
             "\\multicolumn{2}{l|}{\nPage %d\n} &\n\\multicolumn{4}{l|}{%s\n",
             SortName(type), table, page, LatexEscape(program).c_str());
      out += "} \\\\\n\\hline\n\\hline\n\n";
      out +=
          "&\n\\multicolumn{3}{|c|}{Asteroid} &\n\\multicolumn{3}{c|}{} "
          "&\n\\multicolumn{2}{c|}{Nearest point} &\n";
      out +=
          "&\n\\multicolumn{5}{|c|}{Star} &\n\\multicolumn{2}{c|}{Sun} "
          "&\n\\multicolumn{3}{c|}{Moon} &\n\\\\\n";
      out +=
          "\\hline\nDate Time (UTC) &\nNumber Name &\nDiam (km) &\nMag &\nDrop &\nDist (km) "
          "&\nDurat (sec) &\n";
      out +=
          "Longitude Latitude &\nAz &\nProb (\\%) &\nCatalog Number &\nMag &\nRA Dec &\nAlt &\nAz "
          "&\n";
      out += "Dist &\nAlt &\nDist &\nAlt &\nPhase (\\%)&\n$\\sigma_{km}$\n\\\\\n\\hline\n\n";
      for (int r = (page - 1) * rows_per_page; r < n && r < page * rows_per_page; ++r) {
        const SiteEntry* entry = entries[static_cast<size_t>(r)];
        const OccultationEvent& e = *entry->Event;
        int year, month, day, hour, minute;
        double seconds;
        CalendarTimeFromMjd(ToWholeSecond(entry->NearestTime), &year, &month, &day, &hour, &minute,
                            &seconds);
        Append(&out, "%d/%02d/%02d %02d:%02d:%02.0lf", year, month, day, hour, minute, seconds);
        if (observer && entry->LocalValid) {
          // The times at the site: closest, disappearance and reappearance, local.
          Append(&out, " \\linebreak C %s", TimeOfDay(entry->ClosestTime).c_str());
          if (entry->Inside)
            Append(&out, " \\linebreak D %s \\linebreak R %s",
                   TimeOfDay(entry->DisappearTime).c_str(), TimeOfDay(entry->ReappearTime).c_str());
          if (!site->TimeZone.empty())
            Append(&out, " \\linebreak local %s",
                   LatexEscape(LocalTimeText(site->TimeZone, entry->ClosestTime)).c_str());
        }
        Append(&out, " &\n%d %s &\n%6.1lf &\n %6.2lf &\n%5.2lf &\n%5.0lf &\n%5.1lf &\n",
               e.AsteroidID, LatexEscape(e.AsteroidName).c_str(), e.Diameter, e.AstMag, e.Drop,
               entry->Distance, e.Duration);
        const Sexagesimal lon = Split(entry->NearestLongitude * kRadToDeg, 0);
        const Sexagesimal lat = Split(entry->NearestLatitude * kRadToDeg, 0);
        Append(&out,
               "$%s\\ensuremath{^{\\circ}}%02d'%02.0lf''$ \\linebreak "
               "$%s\\ensuremath{^{\\circ}}%02d'%02.0lf''$ &\n %3.0lf &\n%5.1lf %5.1lf &\n",
               lon.d.c_str(), lon.m, lon.s, lat.d.c_str(), lat.m, lat.s, entry->Azimuth * kRadToDeg,
               entry->Probability, entry->CenterProbability);
        const Sexagesimal ra = Split(e.StarRA * kRadToDeg / 15.0, 3);
        const Sexagesimal dec = Split(e.StarDec * kRadToDeg, 3);
        // With the observer's columns the star's names and size join its number's cell.
        std::string names = observer ? LatexEscape(StarDesignation(e)) : "";
        if (observer) {
          const SizeTexts sizes = SizesOf(*entry);
          if (!names.empty()) names += " \\linebreak ";
          names += LatexEscape(sizes.star_mas) + " mas, " + LatexEscape(sizes.star_km) + " km";
          if (entry->GradualFade) {
            names += "$^\\ddagger$";
            gradual = true;
          }
          if (!DoubleStarText(e).empty()) {
            names += "\\textsuperscript{\\S}";
            doubles = true;
          }
        }
        Append(&out,
               "%s%s%s &\n%5.2lf &\n$%s^h%02d^m%06.3lf^s$ \\linebreak "
               "$%s\\ensuremath{^{\\circ}}%02d'%06.3lf''$ &\n %5.1lf &\n",
               StarIdText(e.Star).c_str(), names.empty() ? "" : " \\linebreak ", names.c_str(),
               e.Mv * 0.01, ra.d.c_str(), ra.m, ra.s, dec.d.c_str(), dec.m, dec.s,
               entry->StarAlt * kRadToDeg);
        const bool unmeasured = e.UncertaintySource == kUncertaintyPlaceholder;
        placeholder = placeholder || unmeasured;
        Append(&out,
               "%3.0lf &\n%5.1lf &\n%6.1lf &\n%5.1lf &\n%6.1lf &\n%5.1lf &\n "
               "%7.0lf%s\n\\\\\n\n\\hline\n\n",
               entry->StarAzimuth * kRadToDeg, e.SunDist * kRadToDeg, entry->SunAlt * kRadToDeg,
               e.MoonDist * kRadToDeg, entry->MoonAlt * kRadToDeg, e.MoonPhase, e.PathUncertainty,
               unmeasured ? "$^\\dagger$" : "");
      }
      if (placeholder)
        out +=
            "\\multicolumn{21}{|l|}{$^\\dagger$ The path uncertainty is a placeholder of the "
            "catalog (no observations behind it): sigma and the probabilities are not "
            "measured.} \\\\\n\\hline\n\n";
      if (gradual)
        out +=
            "\\multicolumn{21}{|l|}{$^\\ddagger$ Gradual fade: the star is a sizeable part of the "
            "asteroid (its diameter at the asteroid's distance beside it).} \\\\\n"
            "\\hline\n\n";
      if (doubles)
        out +=
            "\\multicolumn{21}{|l|}{\\textsuperscript{\\S} Double star: the star's catalogue "
            "knows a companion; it may vanish in steps or only in part.} \\\\\n\\hline\n\n";
      // Each table page on a page of its own: side by side they ran off the paper.
      out += "\\end{tabular}\n\\end{sideways}\n}\n\\clearpage\n\n";
    }
  }
  if (view_->ObserverReport() != 0 && (view_->PathFiles() & kMapFiles)) {
    // The maps, one a page, in time order.
    SortEntries(entries.data(), n, kSortByTime);
    for (const SiteEntry* entry : entries) {
      if (!entry->Event->Ground) continue;
      // A file name, not text: its stem holds only letters, digits, - and _.
      Append(&out, "\\noindent\\includegraphics[width=\\textwidth]{%s.png}\n\\clearpage\n\n",
             PathFileStem(*site, *entry).c_str());
    }
  }
  out += "\\end{document}\n";
  return out;
}
