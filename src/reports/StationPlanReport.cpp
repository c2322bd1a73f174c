#include "reports/StationPlanReport.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "astro/AngleText.h"
#include "events/GroundPath.h"
#include "events/OccultationEvent.h"
#include "events/StationPlan.h"
#include "reports/ReportParts.h"
#include "reports/TextEscapes.h"

namespace {

const char* KindText(StationKind kind) {
  switch (kind) {
    case kFixedSite: return "fixed";
    case kMovedSite: return "moved";
    case kUnreachedSite: return "unreached";
    case kFreeStation: break;
  }
  return "free";
}

// "27 km north": the side of a signed offset in the plan's words.
std::string SideWords(const StationPlan& plan, double offset_km) {
  if (std::fabs(offset_km) < 0.05) return "on the central line";
  return Formatted("%.1f km %s", std::fabs(offset_km),
                   offset_km > 0.0 ? plan.positive_side : plan.negative_side);
}

std::string Time(double mjd) { return DateString(mjd, DateHourMinSec); }

std::string Coordinates(double lon_deg, double lat_deg, double height_m) {
  return Formatted("%.6f,%.6f,%.0f", lon_deg, lat_deg, height_m);
}

// The runs of a fence line: a LineString where two points or more follow on
// (a gap of more than 500 km, the date line or the Earth's limb, breaks it).
std::string FenceGeometryKml(const std::vector<FencePoint>& line, double height_m) {
  std::string out;
  std::vector<std::string> run;
  auto flush = [&]() {
    if (run.size() >= 2) {
      out += "<LineString><tessellate>1</tessellate><coordinates>";
      for (size_t k = 0; k < run.size(); ++k) out += (k ? " " : "") + run[k];
      out += "</coordinates></LineString>\n";
    }
    run.clear();
  };
  for (size_t k = 0; k < line.size(); ++k) {
    if (k > 0 && std::fabs(line[k].lon_deg - line[k - 1].lon_deg) > 180.0) flush();
    run.push_back(Coordinates(line[k].lon_deg, line[k].lat_deg, height_m));
  }
  flush();
  return out;
}

}  // namespace

std::string StationPlanHeading(const OccultationEvent& e, const std::string& star) {
  return Formatted("(%d) %s occults %s (mag %.2f), %s UT", e.AsteroidID,
                   TrimmedName(e.AsteroidName).c_str(), StarText(e.Star, star).c_str(), e.Mv * 0.01,
                   Time(e.BeginOccTime).c_str());
}

std::string StationPlanText(const StationPlan& plan, const std::string& heading) {
  std::string out = heading + "\n";
  Append(&out,
         "Station plan for %zu stations: body %.1f km across, path 1-sigma %.1f km across; "
         "offsets positive to the %s\n",
         plan.stations.size(), 2.0 * plan.radius_km, plan.sigma_km, plan.positive_side);
  Append(&out,
         "Rule: the mid-quantiles of where the body's chords fall (the centre's normal "
         "error spread over the body's width)\n");
  Append(&out,
         "Expected positive chords: %.2f (%.2f stations; %.1f%% chance of at least one); all "
         "on the central line: %.2f (%.2f stations on one line)\n",
         plan.expected_chords, plan.expected_stations, plan.at_least_one, plan.central_chords,
         plan.central_stations);
  out +=
      "\nStation               Kind       Offset  Side                 Moved  Longitude  "
      "Latitude  Height  Axis passes (UT)     Star   Sun  P(chord)\n";
  out +=
      "                                    km                         km        deg       deg"
      "       m                        deg   deg         %\n";
  for (const PlannedStation& s : plan.stations) {
    const std::string name = PlainText(s.name);
    std::string row = Formatted("%-20s  %-9s %7.1f  %-19s", name.c_str(), KindText(s.kind),
                                s.offset_km, SideWords(plan, s.offset_km).c_str());
    row += s.kind == kMovedSite ? Formatted(" %6.1f", s.moved_km) : std::string("      -");
    if (s.point.valid) {
      Append(&row, "  %9.4f  %8.4f  %6.0f  %s  %4.0f  %4.0f", s.point.lon_deg, s.point.lat_deg,
             s.height_m, Time(s.point.t_ut).c_str(), s.point.star_alt_deg, s.point.sun_alt_deg);
    } else {
      Append(&row, "  %9s  %8s  %6.0f  %-19s  %4s  %4s", "-", "-", s.height_m, "off the ground",
             "-", "-");
    }
    Append(&row, "  %8.1f\n", s.probability);
    out += row;
  }
  return out;
}

std::string StationPlanCsv(const StationPlan& plan) {
  std::string out =
      "station,kind,offset_km,side,target_km,moved_km,longitude_deg,latitude_deg,height_m,"
      "axis_ut,star_alt_deg,sun_alt_deg,probability_percent\r\n";
  for (const PlannedStation& s : plan.stations) {
    std::string row = CsvText(s.name) + "," + KindText(s.kind) + "," +
                      Formatted("%.3f", s.offset_km) + "," +
                      (std::fabs(s.offset_km) < 0.05 ? "central"
                       : s.offset_km > 0.0           ? plan.positive_side
                                                     : plan.negative_side) +
                      "," + Formatted("%.3f", s.target_km) + "," +
                      (s.kind == kMovedSite ? Formatted("%.3f", s.moved_km) : "") + ",";
    if (s.point.valid) {
      row +=
          Formatted("%.6f,%.6f,%.0f,%s,%.2f,%.2f", s.point.lon_deg, s.point.lat_deg, s.height_m,
                    IsoDateTime(s.point.t_ut).c_str(), s.point.star_alt_deg, s.point.sun_alt_deg);
    } else {
      row += Formatted(",,%.0f,,,", s.height_m);
    }
    row += Formatted(",%.2f\r\n", s.probability);
    out += row;
  }
  return out;
}

std::string StationPlanKml(const StationPlan& plan, const std::string& heading,
                           const GroundPath& path) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
  out += "<name>" + HtmlEscape(heading) + "</name>\n";
  out += "<description>" +
         HtmlEscape(Formatted("Station plan: %zu fence lines; expected positive chords %.2f "
                              "(all on the central line: %.2f)",
                              plan.stations.size(), plan.expected_chords, plan.central_chords)) +
         "</description>\n";
  out +=
      "<Style id=\"central\"><LineStyle><color>ff0000ff</color><width>3</width></LineStyle>"
      "</Style>\n"
      "<Style id=\"edge\"><LineStyle><color>ff00ff00</color><width>2</width></LineStyle>"
      "</Style>\n"
      "<Style id=\"sigma\"><LineStyle><color>ff00ffff</color><width>1</width></LineStyle>"
      "</Style>\n"
      "<Style id=\"fence\"><LineStyle><color>ffff8000</color><width>2</width></LineStyle>"
      "</Style>\n";
  // The path's lines where the star is up (the samples' visibility, any Sun).
  const struct {
    int line;
    const char* name;
    const char* style;
  } kLines[] = {{kCentralLine, "Central line", "central"},
                {kLeftEdge, "Shadow edge (left of the motion)", "edge"},
                {kRightEdge, "Shadow edge (right of the motion)", "edge"},
                {kLeftSigma, "1-sigma limit (left of the motion)", "sigma"},
                {kRightSigma, "1-sigma limit (right of the motion)", "sigma"}};
  for (const auto& l : kLines) {
    std::vector<FencePoint> points;
    std::string geometry;
    auto flush = [&]() {
      geometry += FenceGeometryKml(points, 0.0);
      points.clear();
    };
    for (const PathSample& sample : path.samples) {
      const size_t k = static_cast<size_t>(l.line);
      if (!sample.visible[k]) {
        flush();
        continue;
      }
      FencePoint p;
      p.lon_deg = sample.lon[k] * 180.0 / M_PI;
      p.lat_deg = sample.lat[k] * 180.0 / M_PI;
      points.push_back(p);
    }
    flush();
    if (geometry.empty()) continue;
    out += "<Placemark><name>" + std::string(l.name) + "</name><styleUrl>#" + l.style +
           "</styleUrl>\n<MultiGeometry>\n" + geometry + "</MultiGeometry></Placemark>\n";
  }
  out += "<Folder><name>Fence lines</name>\n";
  for (const PlannedStation& s : plan.stations) {
    const std::string geometry = FenceGeometryKml(s.fence, s.height_m);
    if (geometry.empty()) continue;
    out += "<Placemark><name>" + HtmlEscape(s.name) + Formatted(" (%+.1f km)", s.offset_km) +
           "</name><styleUrl>#fence</styleUrl>\n<MultiGeometry>\n" + geometry +
           "</MultiGeometry></Placemark>\n";
  }
  out += "</Folder>\n<Folder><name>Stations</name>\n";
  for (const PlannedStation& s : plan.stations) {
    if (!s.point.valid) continue;
    out += "<Placemark><name>" + HtmlEscape(s.name) + "</name><description>" +
           HtmlEscape(Formatted("%s, %s; the axis passes at %s UT; star %.0f deg, Sun %.0f deg; "
                                "chance of a chord %.1f%%",
                                KindText(s.kind), SideWords(plan, s.offset_km).c_str(),
                                Time(s.point.t_ut).c_str(), s.point.star_alt_deg,
                                s.point.sun_alt_deg, s.probability)) +
           "</description><Point><coordinates>" +
           Coordinates(s.point.lon_deg, s.point.lat_deg, s.height_m) +
           "</coordinates></Point></Placemark>\n";
  }
  out += "</Folder>\n</Document>\n</kml>\n";
  return out;
}
