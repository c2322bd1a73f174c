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

namespace {

// The table's columns at \footnotesize on a turned A4 page with 1 cm margins:
// each as wide as its widest value (the date and time in the first, a Gaia
// DR3 number of 19 digits in the star's), numbers to the right. With 2pt
// between columns they leave about 0.6 cm of the page's 27.7 cm.
struct Column {
  double cm;
  char align;  // 'L' ragged right, 'R' ragged left
};
constexpr Column kColumns[] = {
    {2.7, 'L'},  {2.2, 'L'},  {0.9, 'R'},  {0.75, 'R'}, {0.75, 'R'}, {0.8, 'R'}, {0.8, 'R'},
    {1.8, 'L'},  {0.55, 'R'}, {0.8, 'R'},  {3.1, 'L'},  {0.75, 'R'}, {2.2, 'L'}, {0.7, 'R'},
    {0.55, 'R'}, {0.75, 'R'}, {0.75, 'R'}, {0.75, 'R'}, {0.75, 'R'}, {0.8, 'R'}, {0.85, 'R'},
};
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];

// The heading of a table, on its first page and (continued) on the next.
void TableHead(std::string* out, const SiteRecord& site, const char* sort_name, int table,
               const char* program, bool continued) {
  *out += "\\hline\n";
  Append(out, "\\multicolumn{%d}{|L{\\rowwidth}|}{Observation point: %s \\quad ", kColumnCount,
         LatexEscape(site.SiteName).c_str());
  HeaderLine(out, site,
             "Longitude = $%6.3lf (%s\\ensuremath{^{\\circ}}%02d'%4.1lf'')$ Latitude = $%6.3lf "
             "(%s\\ensuremath{^{\\circ}}%02d'%4.1lf'')$");
  Append(out, " \\quad %s \\quad Table %d%s \\quad %s} \\\\\n", sort_name, table,
         continued ? " (continued)" : "", LatexEscape(program).c_str());
  *out += "\\hline\n\\hline\n";
  *out +=
      "& \\multicolumn{3}{c|}{Asteroid} & \\multicolumn{3}{c|}{} & "
      "\\multicolumn{2}{c|}{Nearest point} & & \\multicolumn{5}{c|}{Star} & "
      "\\multicolumn{2}{c|}{Sun} & \\multicolumn{3}{c|}{Moon} & \\\\\n\\hline\n";
  *out +=
      "Date Time (UTC) &\nNumber Name &\nDiam (km) &\nMag &\nDrop &\nDist (km) &\nDurat (sec) &\n"
      "Longitude Latitude &\nAz &\nProb (\\%) &\nCatalog Number &\nMag &\nRA Dec &\nAlt &\nAz &\n"
      "Dist &\nAlt &\nDist &\nAlt &\nPhase (\\%) &\n$\\sigma_{km}$ \\\\\n\\hline\n";
  *out += continued ? "\\endhead\n" : "\\endfirsthead\n";
}

// A line across the whole table: a note, or an event's warnings.
void WideRow(std::string* out, const std::string& text) {
  Append(out, "\\multicolumn{%d}{|L{\\rowwidth}|}{%s} \\\\\n\\hline\n", kColumnCount, text.c_str());
}

}  // namespace

std::string LatexReport(const ReportContext& report, SiteRecord* site,
                        std::vector<SiteEntry*>& entries, const char* program) {
  std::string out;
  out += "\\documentclass[10pt,a4paper]{article}\n";
  out += "\\usepackage{SIunits}\n";
  out += "\\usepackage[pass]{geometry}\n";
  // Tables that break across pages, on pages turned in the viewer too.
  out += "\\usepackage{array}\n\\usepackage{longtable}\n\\usepackage{pdflscape}\n";
  if (report.view->ObserverReport() != 0) out += "\\usepackage{graphicx}\n";
  out += "\n";
  out += "\\pagestyle{empty}\n\n";
  out += "\\begin{document}\n\n";
  out += "\\title{Occultations table}\n\n";
  out += "\\author{}\n\n";
  out += "\\date{}\n\n";
  out += "\\maketitle\n\n";
  const std::string name = LatexEscape(site->SiteName);
  Append(&out, "\\noindent Observation point: %s\\newline\n", name.c_str());
  Append(&out, "EMail: %s\\newline\n", LatexEscape(site->EMail).c_str());
  HeaderLine(&out, *site,
             "Longitude = $%6.3lf (%s\\ensuremath{^{\\circ}}%02d'%4.1lf'')$ Latitude = $%6.3lf "
             "(%s\\ensuremath{^{\\circ}}%02d'%4.1lf'')$\\newline\n");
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
  // The tables' pages get narrow margins and narrow columns; a table runs on
  // over as many pages as its rows take (with a fixed count of rows a page,
  // tall rows ran off the page).
  out += "\\newgeometry{margin=1cm}\n";
  out += "\\setlength{\\tabcolsep}{2pt}\n";
  out += "\\newcolumntype{L}[1]{>{\\raggedright\\arraybackslash}p{#1}}\n";
  out += "\\newcolumntype{R}[1]{>{\\raggedleft\\arraybackslash}p{#1}}\n";
  std::string layout = "|";
  double total_cm = 0.0;
  for (const Column& c : kColumns) {
    layout += Formatted("%c{%.2fcm}|", c.align, c.cm);
    total_cm += c.cm;
  }
  // The width of a line across the table: its columns, the space between them
  // and the rules inside it.
  out += "\\newlength{\\rowwidth}\n";
  Append(&out,
         "\\setlength{\\rowwidth}{\\dimexpr %.2fcm+%d\\tabcolsep+%d\\arrayrulewidth\\relax}\n\n",
         total_cm, 2 * kColumnCount - 2, kColumnCount - 1);
  const int n = static_cast<int>(entries.size());
  const bool observer = report.view->ObserverReport() != 0;
  int table = 0;
  for (int type : kSortTypes) {
    if (!(site->SortTypes & static_cast<uint32_t>(type)) || n == 0) continue;
    ++table;
    SortEntries(entries.data(), n, type);
    bool placeholder = false, gradual = false, doubles = false;
    out += "\\begin{landscape}\n\\footnotesize\n";
    Append(&out, "\\begin{longtable}{%s}\n", layout.c_str());
    TableHead(&out, *site, SortName(type), table, program, false);
    TableHead(&out, *site, SortName(type), table, program, true);
    for (const SiteEntry* entry : entries) {
      const OccultationEvent& e = *entry->Event;
      const RowParts row = RowPartsOf(*entry, 0, 3, 3);
      Append(&out, "%d/%02d/%02d %02d:%02d:%02.0lf", row.year, row.month, row.day, row.hour,
             row.minute, row.seconds);
      if (observer && entry->LocalValid) {
        // The times at the site: closest (with its 1-sigma along the track),
        // disappearance and reappearance, local; then the side of the line.
        Append(&out, " \\linebreak C %s", TimeOfDay(entry->ClosestTime).c_str());
        if (std::isfinite(AlongSigmaSeconds(*entry)))
          Append(&out, " $\\pm$%.0f~s", AlongSigmaSeconds(*entry));
        if (entry->Inside)
          Append(&out, " \\linebreak D %s \\linebreak R %s",
                 TimeOfDay(entry->DisappearTime).c_str(), TimeOfDay(entry->ReappearTime).c_str());
        if (!site->TimeZone.empty())
          Append(&out, " \\linebreak local %s",
                 LatexEscape(LocalTimeText(site->TimeZone, entry->ClosestTime)).c_str());
        Append(&out, " \\linebreak %+.0f km %s", SignedDistance(*entry), SideOfLine(*entry));
      }
      Append(&out, " &\n%d %s &\n%6.1lf &\n %6.2lf &\n%5.2lf &\n%5.0lf &\n%5.1lf &\n", e.AsteroidID,
             LatexEscape(TrimmedName(e.AsteroidName)).c_str(), e.Diameter, e.AstMag, e.Drop,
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
      // The sky's warnings, as the text report words them, under the row and
      // on its page, each on a line of its own (so that none wraps into the next).
      std::string warnings;
      if (observer) {
        for (const std::string& w : SkyWarnings(*entry))
          warnings +=
              (warnings.empty() ? "" : " \\newline ") + std::string("WARNING: ") + LatexEscape(w);
      }
      Append(&out, "%3.0lf &\n%5.1lf &\n%6.1lf &\n%5.1lf &\n%6.1lf &\n%5.1lf &\n %7.0lf%s \\\\%s\n",
             entry->StarAzimuth * kRadToDeg, e.SunDist * kRadToDeg, entry->SunAlt * kRadToDeg,
             entry->MoonDist * kRadToDeg, entry->MoonAlt * kRadToDeg, e.MoonPhase,
             e.PathUncertainty, unmeasured ? "$^\\dagger$" : "",
             warnings.empty() ? "\n\\hline" : "*");
      if (!warnings.empty()) WideRow(&out, warnings);
    }
    if (placeholder)
      WideRow(&out,
              "$^\\dagger$ The path uncertainty is a placeholder of the catalog (no observations "
              "behind it): sigma and the probabilities are not measured.");
    if (gradual)
      WideRow(&out,
              "$^\\ddagger$ Gradual fade: the star is a sizeable part of the asteroid (its "
              "diameter at the asteroid's distance beside it).");
    if (doubles)
      WideRow(&out,
              "\\textsuperscript{\\S} Double star: the star's catalogue knows a companion; it may "
              "vanish in steps or only in part.");
    // Each table from a page of its own.
    out += "\\end{longtable}\n\\end{landscape}\n\n";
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
