// The site report as a text table (and the observer's columns it shares).
#include <sys/stat.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "astro/Constants.h"
#include "astro/TimeZone.h"
#include "catalogs/SiteRecord.h"
#include "catalogs/UncertaintySource.h"
#include "config/UMParameterView.h"  // IWYU pragma: keep (the view's getters)
#include "events/OccultationEvent.h"
#include "reports/EntrySort.h"
#include "reports/ObserverTexts.h"
#include "reports/PathKml.h"
#include "reports/PathMap.h"
#include "reports/ReportParts.h"
#include "reports/SiteCalendar.h"
#include "reports/SiteReportFormats.h"

std::string TextReport(const ReportContext& report, SiteRecord* site,
                       std::vector<SiteEntry*>& entries, const char* program) {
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
  const bool observer = report.view->ObserverReport() != 0;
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
      const RowParts r = RowPartsOf(*entry, 1, 3, 3);
      Append(&out, "%d/%02d/%02d %02d:%02d:%02.0lf %6d %-18s %6.1lf %6.2lf %5.2lf %5.0lf %5.1lf ",
             r.year, r.month, r.day, r.hour, r.minute, r.seconds, e.AsteroidID,
             e.AsteroidName.c_str(), e.Diameter, e.AstMag, e.Drop, entry->Distance, e.Duration);
      Append(&out, "%4so%02d'%04.1lf\" %4so%02d'%04.1lf\" %6.1lf %5.1lf%% %5.1lf%% ",
             r.lon.d.c_str(), r.lon.m, r.lon.s, r.lat.d.c_str(), r.lat.m, r.lat.s,
             entry->Azimuth * kRadToDeg, entry->Probability, entry->CenterProbability);
      Append(&out, "%s %5.2lf %4sh%02dm%06.3lfs %4so%02d'%06.3lf\" ", StarColumn(e.Star).c_str(),
             e.Mv * 0.01, r.ra.d.c_str(), r.ra.m, r.ra.s, r.dec.d.c_str(), r.dec.m, r.dec.s);
      Append(&out, "%5.1lf %7.1lf %5.1lf %6.1lf %5.1lf %6.1lf %5.1lf%% %7.0lf",
             entry->StarAlt * kRadToDeg, entry->StarAzimuth * kRadToDeg, e.SunDist * kRadToDeg,
             entry->SunAlt * kRadToDeg, entry->MoonDist * kRadToDeg, entry->MoonAlt * kRadToDeg,
             e.MoonPhase, e.PathUncertainty);
      if (observer) {
        out += ObserverColumns(report, *site, *entry);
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

std::string ObserverColumns(const ReportContext& report, const SiteRecord& site,
                            const SiteEntry& entry) {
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
    // Signed: + north of the line (east of one that runs north-south).
    // No speed over the ground with the star down: the row's warning says why.
    const std::string speed =
        StarBelowHorizon(entry) ? none : Formatted("%5.2lf", entry.GroundSpeed);
    Append(&out, "  %8s-%8s  %5s  %+7.1lf  %-5s  %6s  %6s  ", TimeOfDay(entry.WindowBegin).c_str(),
           TimeOfDay(entry.WindowEnd).c_str(), speed.c_str(), SignedDistance(entry),
           SideOfLine(entry), ratio(entry.PlaneDistance, e.Diameter).c_str(),
           ratio(entry.PlaneDistance, e.PathUncertainty).c_str());
    const std::string local =
        site.TimeZone.empty() ? none : LocalTimeText(site.TimeZone, entry.ClosestTime);
    Append(&out, "%-23s", local.c_str());
  } else {
    Append(&out, "  %8s  %8s  %8s  %6s  %17s  %5s  %7s  %-5s  %6s  %6s  %-23s", "-", "-", "-", "-",
           "-", "-", "-", "-", "-", "-", "-");
  }
  const SizeTexts sizes = SizesOf(entry);
  Append(&out, "  %8.3lf  %6.1lf  %9s  %6s  %7s  %-12s", entry.AsteroidDistanceAu,
         entry.AsteroidDiameterMas, sizes.star_mas.c_str(), sizes.star_km.c_str(),
         sizes.fade_s.c_str(), SigmaSourceText(e).c_str());
  const std::string designation = StarDesignation(report, e);
  if (!designation.empty()) out += "  " + designation;
  if (entry.GradualFade) out += "  WARNING: gradual fade: " + GradualFadeText(entry);
  if (const std::string d = DoubleStarText(e); !d.empty()) out += "  WARNING: double star: " + d;
  for (const std::string& w : SkyWarnings(entry)) out += "  WARNING: " + w;
  return out;
}
