// The site report as a LaTeX document.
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
#include "reports/TextEscapes.h"

std::string LatexReport(const ReportContext& report, SiteRecord* site,
                        std::vector<SiteEntry*>& entries, const char* program) {
  std::string out;
  out += "\\documentclass[10pt,a4paper]{article}\n";
  out += "\\usepackage{rotating}\n";
  out += "\\usepackage{SIunits}\n";
  out += "\\usepackage[pass]{geometry}\n";
  if (report.view->ObserverReport() != 0) out += "\\usepackage{graphicx}\n";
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
  const bool observer = report.view->ObserverReport() != 0;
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
        const RowParts row = RowPartsOf(*entry, 0, 3, 3);
        Append(&out, "%d/%02d/%02d %02d:%02d:%02.0lf", row.year, row.month, row.day, row.hour,
               row.minute, row.seconds);
        if (observer && entry->LocalValid) {
          // The times at the site: closest (with its 1-sigma along the track),
          // disappearance and reappearance, local; then the side of the line.
          Append(&out, " \\linebreak C %s", TimeOfDay(entry->ClosestTime).c_str());
          if (std::isfinite(AlongSigmaSeconds(*entry)))
            Append(&out, " $\\pm$%.0f s", AlongSigmaSeconds(*entry));
          if (entry->Inside)
            Append(&out, " \\linebreak D %s \\linebreak R %s",
                   TimeOfDay(entry->DisappearTime).c_str(), TimeOfDay(entry->ReappearTime).c_str());
          if (!site->TimeZone.empty())
            Append(&out, " \\linebreak local %s",
                   LatexEscape(LocalTimeText(site->TimeZone, entry->ClosestTime)).c_str());
          Append(&out, " \\linebreak %+.0f km %s", SignedDistance(*entry), SideOfLine(*entry));
        }
        Append(&out, " &\n%d %s &\n%6.1lf &\n %6.2lf &\n%5.2lf &\n%5.0lf &\n%5.1lf &\n",
               e.AsteroidID, LatexEscape(e.AsteroidName).c_str(), e.Diameter, e.AstMag, e.Drop,
               entry->Distance, e.Duration);
        Append(&out,
               "$%s\\ensuremath{^{\\circ}}%02d'%02.0lf''$ \\linebreak "
               "$%s\\ensuremath{^{\\circ}}%02d'%02.0lf''$ &\n %3.0lf &\n%5.1lf %5.1lf &\n",
               row.lon.d.c_str(), row.lon.m, row.lon.s, row.lat.d.c_str(), row.lat.m, row.lat.s,
               entry->Azimuth * kRadToDeg, entry->Probability, entry->CenterProbability);
        // With the observer's columns the star's names and size join its number's cell.
        std::string names = observer ? LatexEscape(StarDesignation(report, e)) : "";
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
               LatexStarId(e.Star).c_str(), names.empty() ? "" : " \\linebreak ", names.c_str(),
               e.Mv * 0.01, row.ra.d.c_str(), row.ra.m, row.ra.s, row.dec.d.c_str(), row.dec.m,
               row.dec.s, entry->StarAlt * kRadToDeg);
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
  if (report.view->ObserverReport() != 0 && (report.view->PathFiles() & kMapFiles)) {
    // The maps, one a page, in time order.
    SortEntries(entries.data(), n, kSortByTime);
    for (const SiteEntry* entry : entries) {
      if (!entry->Event->Ground) continue;
      // A file name, not text: its stem holds only letters, digits, - and _.
      Append(&out, "\\noindent\\includegraphics[width=\\textwidth]{%s.png}\n\\clearpage\n\n",
             PathFileStem(*site, *entry).c_str());
    }
  }
  if (report.view->ObserverReport() != 0 && (report.view->PathFiles() & kChartFiles)) {
    // The finder charts, one a page, in time order.
    SortEntries(entries.data(), n, kSortByTime);
    for (const SiteEntry* entry : entries)
      Append(&out, "\\noindent\\includegraphics[width=\\textwidth]{%s-chart.png}\n\\clearpage\n\n",
             PathFileStem(*site, *entry).c_str());
  }
  out += "\\end{document}\n";
  return out;
}
