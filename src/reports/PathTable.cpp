#include "reports/PathTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "astro/AngleText.h"
#include "astro/Constants.h"
#include "reports/ReportParts.h"

namespace {

// A difference of longitudes (degrees) in (-180, 180].
double LonDifference(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d <= -180.0) d += 360.0;
  if (d > 180.0) d -= 360.0;
  return d;
}

double Wrapped(double lon) {
  double l = std::fmod(lon, 360.0);
  if (l < -180.0) l += 360.0;
  if (l >= 180.0) l -= 360.0;
  return l;
}

}  // namespace

PathTable PathTableOf(const GroundPath& path, double step_deg, double step_km) {
  PathTable table;
  // The central line's extent decides the rows' kind.
  double lon_span = 0, lat_min = 90, lat_max = -90, lat_sum = 0;
  int count = 0;
  const PathSample* last = nullptr;
  for (const PathSample& s : path.samples) {
    if (!s.on_earth[kCentralLine]) continue;
    const double lat = s.lat[kCentralLine] * kRadToDeg;
    lat_min = std::min(lat_min, lat), lat_max = std::max(lat_max, lat);
    lat_sum += lat, ++count;
    if (last)
      lon_span += std::fabs(
          LonDifference(s.lon[kCentralLine] * kRadToDeg, last->lon[kCentralLine] * kRadToDeg));
    last = &s;
  }
  if (count == 0) return table;
  const double mean_lat = lat_sum / count;
  const double cos_lat = std::max(0.05, std::cos(mean_lat * kDegToRad));
  table.by_latitude = (lat_max - lat_min) > lon_span * cos_lat;
  if (step_km > 0.0) {
    const double km_per_deg = kEarthRadiusKm * kDegToRad;
    step_deg = step_km / (table.by_latitude ? km_per_deg : km_per_deg * cos_lat);
  }
  if (!(step_deg > 0.0)) step_deg = 1.0;
  table.step_deg = step_deg;
  // Each line's crossings of the steps, between consecutive samples.
  for (int line = 0; line < kPathLineCount; ++line) {
    for (size_t k = 0; k + 1 < path.samples.size(); ++k) {
      const PathSample& a = path.samples[k];
      const PathSample& b = path.samples[k + 1];
      if (!a.on_earth[line] || !b.on_earth[line]) continue;
      const double lon_a = a.lon[line] * kRadToDeg, lat_a = a.lat[line] * kRadToDeg;
      const double dlon = LonDifference(b.lon[line] * kRadToDeg, lon_a);
      const double dlat = b.lat[line] * kRadToDeg - lat_a;
      const double u_a = table.by_latitude ? lat_a : lon_a;
      const double du = table.by_latitude ? dlat : dlon;
      if (du == 0.0) continue;
      // The step values within (u_a, u_a + du], taken in the sense of motion.
      const double lo = std::min(u_a, u_a + du), hi = std::max(u_a, u_a + du);
      for (double v = std::ceil(lo / step_deg) * step_deg; v <= hi; v += step_deg) {
        if (v == lo && k > 0) continue;  // counted with the segment before
        const double f = (v - u_a) / du;
        PathTableRow row;
        // The crossing lies on the step itself (not a rounding off it, which
        // printed the meridian 0 as -0.0000); + 0.0 makes a -0 a 0.
        row.step_deg = (table.by_latitude ? v : Wrapped(v)) + 0.0;
        row.line = line;
        row.lon_deg = table.by_latitude ? Wrapped(lon_a + f * dlon) : row.step_deg;
        row.lat_deg = table.by_latitude ? row.step_deg : lat_a + f * dlat;
        row.t_ut = a.t_ut + f * (b.t_ut - a.t_ut);
        row.star_alt_deg = a.star_alt_deg[line] + f * (b.star_alt_deg[line] - a.star_alt_deg[line]);
        row.sun_alt_deg = a.sun_alt_deg[line] + f * (b.sun_alt_deg[line] - a.sun_alt_deg[line]);
        table.rows.push_back(row);
      }
    }
  }
  // The steps in the sense the central line runs: by the step's value along
  // it, its longitude unwrapped to the 360 degrees nearest the central line's
  // at the row's time (a track may cross the date line), then from north to
  // south (west to east where the rows are parallels). Not by the time a line
  // crosses the step: where the central line misses the step near a track's
  // end, the edges cross it seconds apart and the steps ran out of order.
  std::vector<double> central_t, central_u;  // the central line's time and unwrapped value
  for (const PathSample& s : path.samples) {
    if (!s.on_earth[kCentralLine]) continue;
    const double u =
        table.by_latitude ? s.lat[kCentralLine] * kRadToDeg : s.lon[kCentralLine] * kRadToDeg;
    central_t.push_back(s.t_ut);
    central_u.push_back(central_u.empty() || table.by_latitude
                            ? u
                            : central_u.back() + LonDifference(u, central_u.back()));
  }
  const double sense = central_u.back() >= central_u.front() ? 1.0 : -1.0;
  auto along = [&](const PathTableRow& r) {
    if (table.by_latitude) return sense * r.step_deg;
    const size_t k = static_cast<size_t>(std::min<std::ptrdiff_t>(
        std::lower_bound(central_t.begin(), central_t.end(), r.t_ut) - central_t.begin(),
        static_cast<std::ptrdiff_t>(central_t.size()) - 1));
    // The step plus whole turns: one value for every row of a step.
    return sense * (r.step_deg + 360.0 * std::round((central_u[k] - r.step_deg) / 360.0));
  };
  std::vector<std::pair<double, PathTableRow>> keyed;
  keyed.reserve(table.rows.size());
  for (const PathTableRow& r : table.rows) keyed.emplace_back(along(r), r);
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    return table.by_latitude ? LonDifference(x.second.lon_deg, y.second.lon_deg) < 0
                             : x.second.lat_deg > y.second.lat_deg;
  });
  for (size_t k = 0; k < keyed.size(); ++k) table.rows[k] = keyed[k].second;
  // The lines' names: which side of the central line each lies on, from
  // their rows at the same steps (north or east positive).
  static const char* const kKinds[kPathLineCount] = {"central line", "limit",   "limit",  "1-sigma",
                                                     "1-sigma",      "3-sigma", "3-sigma"};
  std::map<double, const PathTableRow*> central;
  for (const PathTableRow& r : table.rows)
    if (r.line == kCentralLine) central[r.step_deg] = &r;
  double side[kPathLineCount] = {};
  for (const PathTableRow& r : table.rows) {
    const auto c = central.find(r.step_deg);
    if (r.line == kCentralLine || c == central.end()) continue;
    side[r.line] += table.by_latitude ? LonDifference(r.lon_deg, c->second->lon_deg)
                                      : r.lat_deg - c->second->lat_deg;
  }
  table.line_names[kCentralLine] = kKinds[kCentralLine];
  for (int line = 1; line < kPathLineCount; ++line)
    table.line_names[line] =
        std::string(table.by_latitude ? (side[line] >= 0 ? "east " : "west ")
                                      : (side[line] >= 0 ? "north " : "south ")) +
        kKinds[line];
  return table;
}

std::string PathTableText(const PathTable& table, const std::string& heading) {
  std::string out = heading + "\n";
  Append(&out, "A row where each line crosses a %s of %g deg%s; times UT, altitudes in degrees.\n",
         table.by_latitude ? "parallel" : "meridian", table.step_deg,
         table.by_latitude ? " (the path runs north-south)" : "");
  Append(&out, "%10s  %-16s %10s %9s  %-12s %6s %6s\n",
         table.by_latitude ? "Latitude" : "Longitude", "Line", "Longitude", "Latitude", "UT",
         "Star", "Sun");
  double last = std::nan("");
  for (const PathTableRow& r : table.rows) {
    const std::string step = r.step_deg == last ? "" : Formatted("%.4f", r.step_deg);
    last = r.step_deg;
    Append(&out, "%10s  %-16s %10.4f %9.4f  %-12s %6.1f %6.1f\n", step.c_str(),
           PathLineName(table, r.line).c_str(), r.lon_deg, r.lat_deg,
           DateString(r.t_ut, DateHourMinSec).substr(11).c_str(), r.star_alt_deg, r.sun_alt_deg);
  }
  return out;
}

std::string PathTableCsv(const PathTable& table) {
  std::string out = "step_deg,line,lon,lat,utc,star_alt_deg,sun_alt_deg\r\n";
  for (const PathTableRow& r : table.rows)
    Append(&out, "%.6f,%s,%.6f,%.6f,%s,%.2f,%.2f\r\n", r.step_deg,
           PathLineName(table, r.line).c_str(), r.lon_deg, r.lat_deg, IsoDateTime(r.t_ut).c_str(),
           r.star_alt_deg, r.sun_alt_deg);
  return out;
}
