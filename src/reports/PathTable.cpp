#include "reports/PathTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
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

Status PathTableOf(const GroundPath& path, double step_deg, double step_km, PathTable* out) {
  // Filled in place (an assignment of the whole table would copy its names).
  PathTable& table = *out;
  table.by_latitude = false;
  table.step_deg = 1;
  table.rows.clear();
  for (std::string& name : table.line_names) name.clear();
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
  if (count == 0) return Status();
  const double mean_lat = lat_sum / count;
  const double cos_lat = std::max(0.05, std::cos(mean_lat * kDegToRad));
  table.by_latitude = (lat_max - lat_min) > lon_span * cos_lat;
  const double km_per_deg = kEarthRadiusKm * kDegToRad * (table.by_latitude ? 1.0 : cos_lat);
  if (step_km > 0.0) {
    step_deg = step_km / km_per_deg;
  } else if (!(step_deg > 0.0)) {
    step_deg = 1.0;
  }
  table.step_deg = step_deg;
  // Each line's segments between consecutive samples, in the step's coordinate.
  struct Segment {
    int line;
    size_t k;
    double lon_a, lat_a, dlon, dlat, u_a, du, lo, hi;
  };
  std::vector<Segment> segments;
  for (int line = 0; line < kPathLineCount; ++line) {
    for (size_t k = 0; k + 1 < path.samples.size(); ++k) {
      const PathSample& a = path.samples[k];
      const PathSample& b = path.samples[k + 1];
      if (!a.on_earth[line] || !b.on_earth[line]) continue;
      Segment g{line, k, a.lon[line] * kRadToDeg, a.lat[line] * kRadToDeg, 0, 0, 0, 0, 0, 0};
      g.dlon = LonDifference(b.lon[line] * kRadToDeg, g.lon_a);
      g.dlat = b.lat[line] * kRadToDeg - g.lat_a;
      g.u_a = table.by_latitude ? g.lat_a : g.lon_a;
      g.du = table.by_latitude ? g.dlat : g.dlon;
      if (g.du == 0.0) continue;
      g.lo = std::min(g.u_a, g.u_a + g.du), g.hi = std::max(g.u_a, g.u_a + g.du);
      segments.push_back(g);
    }
  }
  // The rows counted before any is made: a step far finer than the path (1e-20
  // degree) would make more than memory holds, or never end. The steps are
  // numbered by whole numbers below 2^52, each a double of its own.
  constexpr double kExactIndex = 4503599627370496.0;  // 2^52
  double rows = 0, extent = 0, reach = 0;
  for (const Segment& g : segments) {
    rows += std::max(0.0, std::floor(g.hi / step_deg) - std::ceil(g.lo / step_deg) + 1.0);
    extent += g.hi - g.lo;
    reach = std::max(reach, std::max(std::fabs(g.lo), std::fabs(g.hi)));
  }
  if (!(rows <= static_cast<double>(kMaxPathTableRows)) || !(reach / step_deg < kExactIndex)) {
    // The finest step that keeps the rows within the bound (a segment may
    // cross one step more than its extent holds), rounded up to three figures.
    const double room = static_cast<double>(kMaxPathTableRows) -
                        std::min(static_cast<double>(segments.size()), kMaxPathTableRows / 2.0);
    double finest = std::max(extent / room, reach / kExactIndex);
    const double unit = std::pow(10.0, std::floor(std::log10(finest)) - 2.0);
    finest = std::ceil(finest / unit * (1.0 + 1e-12)) * unit;
    const std::string many = std::isfinite(rows) ? Formatted("%.3g", rows) : "countless";
    return Status::Failure(
        StatusCode::kOutOfRange,
        Formatted("the path table would have %s rows, more than the %zu it may have: a step of at "
                  "least %.3g deg (%.3g km) for this path",
                  many.c_str(), kMaxPathTableRows, finest, finest * km_per_deg));
  }
  // Each line's crossings of the steps, between consecutive samples.
  for (const Segment& g : segments) {
    const PathSample& a = path.samples[g.k];
    const PathSample& b = path.samples[g.k + 1];
    const int line = g.line;
    // The step values within (u_a, u_a + du], taken in the sense of motion.
    const double first = std::ceil(g.lo / step_deg);
    for (int64_t i = 0;; ++i) {
      const double v = (first + static_cast<double>(i)) * step_deg;
      if (!(v <= g.hi)) break;
      if (v == g.lo && g.k > 0) continue;  // counted with the segment before
      const double f = (v - g.u_a) / g.du;
      PathTableRow row;
      // The crossing lies on the step itself (not a rounding off it, which
      // printed the meridian 0 as -0.0000); + 0.0 makes a -0 a 0. A meridian
      // wrapped past 180 is put back on the steps' grid, to the bit the other
      // lines' crossings of it have (the rows of -179.7 went apart).
      double at = v;
      if (!table.by_latitude && (at = Wrapped(v)) != v) {
        const double n = std::round(at / step_deg);
        if (std::fabs(n * step_deg - at) <= 1e-9 * step_deg) at = n * step_deg;
      }
      row.step_deg = at + 0.0;
      row.line = line;
      row.lon_deg = table.by_latitude ? Wrapped(g.lon_a + f * g.dlon) : row.step_deg;
      row.lat_deg = table.by_latitude ? row.step_deg : g.lat_a + f * g.dlat;
      row.t_ut = a.t_ut + f * (b.t_ut - a.t_ut);
      row.star_alt_deg = a.star_alt_deg[line] + f * (b.star_alt_deg[line] - a.star_alt_deg[line]);
      row.sun_alt_deg = a.sun_alt_deg[line] + f * (b.sun_alt_deg[line] - a.sun_alt_deg[line]);
      table.rows.push_back(row);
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
  return Status();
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
