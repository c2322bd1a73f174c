// The site report as an HTML page.
#include <sys/stat.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "astro/Frames.h"
#include "astro/TimeZone.h"
#include "catalogs/SiteRecord.h"
#include "catalogs/UncertaintySource.h"
#include "config/UMParameterView.h"  // IWYU pragma: keep (the view's getters)
#include "events/OccultationEvent.h"
#include "reports/EntrySort.h"
#include "reports/FinderChart.h"
#include "reports/ObserverTexts.h"
#include "reports/PathKml.h"
#include "reports/PathMap.h"
#include "reports/ReportParts.h"
#include "reports/SiteCalendar.h"
#include "reports/SiteReportFormats.h"
#include "reports/TextEscapes.h"

// Builds the site's whole HTML page as one string and returns it; files such as the maps and KML
// are only referred to by name, not written. The page runs from the heading and the site's limits
// through one table for each order chosen in the site's SortTypes to the optional maps and finder
// charts. Each table and each picture section sorts the caller's vector in place, so on return the
// entries stand in the order of the last sort made. A row's map link and the map further down the
// page meet through the same file stem, so both must build it alike.
std::string HtmlReport(const ReportContext& report, SiteRecord* site,
                       std::vector<SiteEntry*>& entries, const char* program) {
  std::string out =
      "<!DOCTYPE html>\n<HTML lang=\"en\">\n<HEAD>\n<META charset=\"utf-8\">\n<TITLE>" +
      HtmlTitle(report, *site) + "</TITLE>\n";
  // Two-line cells keep the table within 1400 pixels, star columns included.
  out +=
      "<STYLE>\n"
      "body { font-family: sans-serif; font-size: 12px; margin: 6px; }\n"
      "table { border-collapse: collapse; margin-bottom: 16px; }\n"
      "th, td { border: 1px solid #b8b8b8; padding: 2px 2px; white-space: nowrap; "
      "text-align: right; vertical-align: top; }\n"
      "th { background: #e6ebf3; text-align: center; }\n"
      "td.l { text-align: left; }\n"
      "td.star { text-align: left; white-space: normal; min-width: 8em; max-width: 10em; "
      "overflow-wrap: anywhere; }\n"
      "tr.in td { background: #eaf6e6; }\n"
      ".warn { color: #b00000; font-weight: bold; white-space: normal; }\n"
      "h1 { font-size: 18px; } h2 { font-size: 15px; margin: 8px 0 4px; }\n"
      ".map { display: inline-block; margin: 0 12px 12px 0; vertical-align: top; }\n"
      "</STYLE>\n</HEAD>\n<BODY>\n";
  out += "<H1>" + HtmlTitle(report, *site) + "</H1>\n<P>";
  // HeaderLine carries no format attribute, so the compiler does not check this text: it must take
  // the decimal value, the degrees as text, the minutes and the seconds, first for longitude and
  // then for latitude.
  HeaderLine(&out, *site,
             "Longitude %.3lf (%so%02d'%04.1lf&quot;), latitude %.3lf (%so%02d'%04.1lf&quot;). ");
  Append(&out,
         "E-mail: %s. Limits: distance %.1lf km beyond the radius, Sun altitude at most %.1lf, "
         "star altitude at least %.1lf, duration %.1lf s, drop %.1lf, probability %.1lf%%, "
         "central probability %.1lf%%",
         HtmlEscape(site->EMail).c_str(), site->MaxDistance, site->SunElevation,
         site->MinStarElevation, site->MinDuration, site->MinDrop, site->MinProbability,
         site->MinCenterProbability);
  // The sentence before is left without its full stop so that this limit can join it; the next
  // piece of text begins with the stop, whether or not a limit was added.
  if (HasMagnitudeLimit(site->MaxStarMagnitude))
    Append(&out, ", star magnitude %.2f", static_cast<double>(site->MaxStarMagnitude));
  Append(
      &out,
      ". Time zone: %s.<BR>\n%s. %d events. All times are UT unless marked local. Rows in "
      "green: the site lies within the shadow. At the site: when the shadow's axis passes "
      "nearest the site, &plusmn; its 1-sigma along the track. Off centre: the site's "
      "distance from the central line across the shadow, in km (+ north of the line, or east "
      "of a line that runs north-south) and the side, path widths (w.) and path "
      "uncertainties (&sigma;); the &plusmn;1&sigma; window widens the time in the shadow by one "
      "uncertainty either way.</P>\n",
      site->TimeZone.empty() ? "none (UT only)" : HtmlEscape(site->TimeZone).c_str(),
      HtmlEscape(program).c_str(), static_cast<int>(entries.size()));
  // PathFiles is a set of bits, so maps and KML files can be on separately; each flag governs its
  // own link in the rows, and this one the map section too.
  const bool maps = (report.view->PathFiles() & kMapFiles) != 0;
  const bool kml = (report.view->PathFiles() & kKmlFiles) != 0;
  for (int type : kSortTypes) {
    // Each order is one bit of the site's SortTypes, and the tables follow the order of
    // kSortTypes. With no events a chosen table still comes out, with its heading row alone.
    if (!(site->SortTypes & static_cast<uint32_t>(type))) continue;
    // Only the pointers move, so all tables read the same entries and a later sort does not
    // disturb the rows already written.
    SortEntries(entries.data(), static_cast<int>(entries.size()), type);
    out += std::string("<H2>") + SortName(type) + "</H2>\n<TABLE>\n";
    // Related values share a cell, one over the other, so that the table fits
    // 1400 pixels with the star's columns.
    // The times at the site come first: on a narrow screen they stay in view.
    out +=
        "<TR><TH>At the<BR>site (UT)</TH><TH>Asteroid</TH><TH>Nearest<BR>point (UT),<BR>local</TH>"
        "<TH>Disapp.,<BR>reapp.<BR>(UT)</TH><TH>&plusmn;1&sigma;<BR>window</TH>"
        "<TH>Diam. km<BR>dur. s</TH><TH>Mag.<BR>drop<BR>comb.</TH>"
        "<TH>Dist.<BR>km</TH><TH>Nearest<BR>point,<BR>lon / lat</TH><TH>Az.</TH>"
        "<TH>Prob.<BR>centre</TH><TH>Star (mag.)</TH><TH>RA<BR>Dec<BR>of date</TH>"
        "<TH>Star<BR>alt / az</TH><TH>Sun<BR>dist / alt</TH><TH>Moon<BR>dist / alt</TH>"
        "<TH>&sigma; km<BR>km/s</TH><TH>Off<BR>centre:<BR>km w. &sigma;</TH>"
        "<TH>Asteroid<BR>AU, mas;<BR>star mas,<BR>km, fade s</TH>";
    out += "</TR>\n";
    for (const SiteEntry* entry : entries) {
      const OccultationEvent& e = *entry->Event;
      // The decimals must match the formats below: 0 for longitude and latitude, 2 for RA, 1 for
      // Dec. Split carries at the precision it is given, so with a finer one a Dec of 59.97
      // seconds would stay as it is and then print as 60.0.
      const RowParts r = RowPartsOf(*entry, 0, 2, 1);
      out += entry->Inside ? "<TR class=\"in\">" : "<TR>";
      // The time the shadow's axis passes the site leads, with its 1-sigma
      // along the track; the central line's nearest point's time is third.
      int year, month, day, hour, minute;
      double seconds;
      // The time is rounded before it is taken apart, so that 59.7 seconds carries into the
      // minute, and if need be into the date. Without the site's own circumstances the nearest
      // point's time stands in.
      CalendarTimeFromMjd(
          ToWholeSecond(entry->LocalValid ? entry->ClosestTime : entry->NearestTime), &year, &month,
          &day, &hour, &minute, &seconds);
      // Three short lines keep the column narrow: the date, the time, the 1-sigma.
      const double along_s = AlongSigmaSeconds(*entry);
      Append(&out, "<TD>%d/%02d/%02d<BR>%02d:%02d:%02.0lf<BR>%s</TD>", year, month, day, hour,
             minute, seconds,
             std::isfinite(along_s) ? Formatted("&plusmn;%.0f s", along_s).c_str() : "");
      // The event's map and KML file are linked under the asteroid.
      std::string files;
      // Links are made only for events with a ground path, the same test that the map section
      // uses, so no row points at a map that the page leaves out.
      if (e.Ground) {
        const std::string stem = HtmlAttribute(PathFileStem(*site, *entry));
        // The map is a place on this page, reached by its id, while the KML link names a file
        // expected beside the page.
        if (maps) files += " <A href=\"#" + stem + "\">map</A>";
        if (kml) files += " <A href=\"" + stem + ".kml\">KML</A>";
      }
      Append(&out, "<TD class=\"l\">(%d)%s<BR>%s</TD>", e.AsteroidID, files.c_str(),
             HtmlEscape(TrimmedName(e.AsteroidName)).c_str());
      // This mark is ready-made markup, so it goes in unescaped. It appears both under the
      // probability and under the path uncertainty; a source of any other kind leaves it empty.
      std::string sigma = e.UncertaintySource == kUncertaintyPlaceholder
                              ? "<BR><SPAN class=\"warn\">placeholder</SPAN>"
                          : e.UncertaintySource == kUncertaintyImported ? "<BR>imported"
                                                                        : std::string();
      // Both branches must write three cells, or the rest of the row would slip out from under its
      // headings.
      if (entry->LocalValid) {
        // The local date only where it is not the UT date of the first column.
        std::string local = site->TimeZone.empty()
                                ? std::string("-")
                                : LocalTimeText(site->TimeZone, entry->ClosestTime);
        char ut_date[16];
        // This must be written just as the local text writes its date, with the blank after it,
        // for the comparison to match. In this branch year, month and day come from ClosestTime,
        // the same moment that the local text is made from. The "-" of a site without a time zone
        // never matches and stays.
        std::snprintf(ut_date, sizeof ut_date, "%d/%02d/%02d ", year, month, day);
        if (local.compare(0, std::strlen(ut_date), ut_date) == 0)
          local.erase(0, std::strlen(ut_date));
        // Another local date goes on a line of its own, so that the column stays narrow.
        std::string local_html = HtmlEscape(local);
        // A slash before the first blank means that a date still leads the text, so "2023/12/13
        // 02:14:45" breaks after the date. With no slash, find gives npos, which is never below
        // the blank's place. The break goes in after escaping, which would otherwise spoil the
        // tag.
        if (const size_t blank = local_html.find(' ');
            blank != std::string::npos && local_html.find('/') < blank)
          local_html.replace(blank, 1, "<BR>");
        // The two lines are different moments: the UT is the nearest point's, while the local time
        // is that of the closest approach at the site.
        Append(&out, "<TD>%02d:%02d:%02.0lf<BR>%s</TD>", r.hour, r.minute, r.seconds,
               local_html.c_str());
        if (entry->Inside) {
          // The length comes from the unrounded times, in days: 0.0001 day prints as 8.6 s. It can
          // therefore differ from the gap between the two printed times, which are whole seconds.
          Append(&out, "<TD>%s<BR>%s<BR>%.1lf s</TD>", TimeOfDay(entry->DisappearTime).c_str(),
                 TimeOfDay(entry->ReappearTime).c_str(),
                 (entry->ReappearTime - entry->DisappearTime) * kSecondsPerDay);
        } else {
          out += StarBelowHorizon(*entry) ? "<TD>star<BR>down</TD>" : "<TD>outside<BR>shadow</TD>";
        }
        Append(&out, "<TD>%s<BR>%s</TD>", TimeOfDay(entry->WindowBegin).c_str(),
               TimeOfDay(entry->WindowEnd).c_str());
      } else {
        out += "<TD>-</TD><TD>-</TD><TD>-</TD>";
      }
      // Mv is held in hundredths of a magnitude, so 1234 stands for 12.34; AstMag is already in
      // magnitudes.
      Append(&out, "<TD>%.1lf<BR>%.1lf</TD><TD>%.2lf<BR>%.2lf<BR>%.2lf</TD>", e.Diameter,
             e.Duration, e.AstMag, e.Drop, CombinedMagnitude(e.Mv * 0.01, e.AstMag));
      Append(&out, "<TD>%.0lf</TD>", entry->Distance);
      // The degrees are text because they carry the sign: -0.74 degrees prints as -0o44'24", where
      // a whole number would lose the minus of the zero.
      Append(&out, "<TD>%so%02d'%02.0lf&quot;<BR>%so%02d'%02.0lf&quot;</TD><TD>%.0lf</TD>",
             r.lon.d.c_str(), r.lon.m, r.lon.s, r.lat.d.c_str(), r.lat.m, r.lat.s,
             entry->Azimuth * kRadToDeg);
      Append(&out, "<TD>%.1lf%%%s<BR>%.1lf%%</TD>", entry->Probability, sigma.c_str(),
             entry->CenterProbability);
      const std::string designation = StarDesignation(report, e);
      // A star the size of the asteroid fades: said where the star is.
      std::string fade = entry->GradualFade ? "<BR><SPAN class=\"warn\">gradual fade: " +
                                                  HtmlEscape(GradualFadeText(*entry)) + "</SPAN>"
                                            : std::string();
      // Warnings gather in the one string after any gradual fade, each starting with its own line
      // break, so the cell needs no test for which of them are there.
      for (const std::string& w : SkyWarnings(*entry))
        fade += "<BR><SPAN class=\"warn\">" + HtmlEscape(w) + "</SPAN>";
      const std::string doubles = DoubleStarText(e);
      if (!doubles.empty())
        fade += "<BR><SPAN class=\"warn\">double star: " + HtmlEscape(doubles) + "</SPAN>";
      Append(&out, "<TD class=\"star\">%s (%.2lf)<BR>%s%s</TD>", HtmlStarId(e.Star).c_str(),
             e.Mv * 0.01, HtmlEscape(designation).c_str(), fade.c_str());
      // The catalog's place (J2000), then the apparent one of date to point at.
      const std::string of_date = StarOfDateText(*entry);
      // The text of date is cut at its first blank, RA before it and Dec after it, so the RA must
      // hold no blank of its own.
      Append(&out, "<TD>%sh%02dm%05.2lfs<BR>%so%02d'%04.1lf&quot;<BR>%s<BR>%s</TD>", r.ra.d.c_str(),
             r.ra.m, r.ra.s, r.dec.d.c_str(), r.dec.m, r.dec.s,
             HtmlEscape(of_date.substr(0, of_date.find(' '))).c_str(),
             HtmlEscape(of_date.substr(of_date.find(' ') + 1)).c_str());
      // The angles are held in radians and turned to degrees here, while the Moon's phase is
      // already a percentage.
      Append(&out,
             "<TD>%.1lf<BR>%.0lf</TD><TD>%.1lf<BR>%.1lf</TD><TD>%.1lf<BR>%.1lf (%.0lf%%)</TD>",
             entry->StarAlt * kRadToDeg, entry->StarAzimuth * kRadToDeg, e.SunDist * kRadToDeg,
             entry->SunAlt * kRadToDeg, entry->MoonDist * kRadToDeg, entry->MoonAlt * kRadToDeg,
             e.MoonPhase);
      if (entry->LocalValid) {
        // No speed over the ground with the star down: the star's warning says why.
        Append(&out, "<TD>%.0lf%s<BR>%s</TD>", e.PathUncertainty, sigma.c_str(),
               StarBelowHorizon(*entry) ? "-" : Formatted("%.2lf", entry->GroundSpeed).c_str());
        // The signed distance is followed by the unsigned distance across the shadow in path
        // widths and in uncertainties: 150 km with a 60 km path and a 100 km sigma gives 2.50 and
        // 1.50. A zero width or sigma prints 0.00 instead of dividing by zero.
        Append(&out, "<TD>%+.0lf %s<BR>%.2lf<BR>%.2lf</TD>", SignedDistance(*entry),
               SideOfLine(*entry), e.Diameter > 0 ? entry->PlaneDistance / e.Diameter : 0.0,
               e.PathUncertainty > 0 ? entry->PlaneDistance / e.PathUncertainty : 0.0);
      } else {
        Append(&out, "<TD>%.0lf%s<BR>-</TD><TD>-</TD>", e.PathUncertainty, sigma.c_str());
      }
      const SizeTexts sizes = SizesOf(*entry);
      Append(&out, "<TD>%.3lf AU<BR>%.1lf<BR>%s<BR>%s, %s</TD>", entry->AsteroidDistanceAu,
             entry->AsteroidDiameterMas, HtmlEscape(sizes.star_mas).c_str(),
             HtmlEscape(sizes.star_km).c_str(), HtmlEscape(sizes.fade_s).c_str());
      out += "</TR>\n";
    }
    out += "</TABLE>\n";
  }
  if (maps) {
    // The tables leave the entries in the order of the last one written, so the maps are sorted by
    // time again.
    SortEntries(entries.data(), static_cast<int>(entries.size()), kSortByTime);
    out += "<H2>Path maps</H2>\n";
    for (const SiteEntry* entry : entries) {
      if (!entry->Event->Ground) continue;
      const std::string stem = HtmlAttribute(PathFileStem(*site, *entry));
      // The id must equal the fragment in the row's link. The picture is shown at two thirds of
      // its size; multiplying first matters, since 2 / 3 alone is 0 in whole numbers.
      Append(&out,
             "<DIV class=\"map\" id=\"%s\"><IMG src=\"%s.svg\" width=\"%d\" height=\"%d\" "
             "alt=\"%s\"></DIV>\n",
             stem.c_str(), stem.c_str(), kMapWidth * 2 / 3, kMapHeight * 2 / 3, stem.c_str());
    }
  }
  // This section sorts for itself because the map section may have been skipped.
  if (report.view->PathFiles() & kChartFiles) {
    SortEntries(entries.data(), static_cast<int>(entries.size()), kSortByTime);
    out += "<H2>Finder charts</H2>\n";
    for (const SiteEntry* entry : entries) {
      // Charts are shown for every entry, with or without a ground path. The "-chart" ending keeps
      // their ids and file names apart from those of the maps, which share the stem.
      const std::string stem = HtmlAttribute(PathFileStem(*site, *entry) + "-chart");
      Append(&out,
             "<DIV class=\"map\" id=\"%s\"><IMG src=\"%s.svg\" width=\"%d\" height=\"%d\" "
             "alt=\"%s\"></DIV>\n",
             stem.c_str(), stem.c_str(), kChartWidth * 2 / 3, kChartHeight * 2 / 3, stem.c_str());
    }
  }
  out += "</BODY>\n</HTML>\n";
  return out;
}
