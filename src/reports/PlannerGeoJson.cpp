#include "reports/PlannerGeoJson.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "astro/Constants.h"
#include "reports/PathMap.h"

namespace {

void AppendPoint(double lon_deg, double lat_deg, int digits, std::string* out) {
  char text[64];
  std::snprintf(text, sizeof text, "[%.*f,%.*f]", digits, lon_deg, digits, lat_deg);
  *out += text;
}

}  // namespace

std::string CoastlinesGeoJson(const Coastlines& coastlines) {
  std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
  bool first = true;
  for (const Coastlines::Line& line : coastlines.Lines()) {
    if (line.lon.size() < 2) continue;
    out += first ? "" : ",";
    first = false;
    out += "{\"type\":\"Feature\",\"properties\":{\"border\":";
    out += line.border ? "true" : "false";
    out += "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
    for (size_t k = 0; k < line.lon.size(); ++k) {
      if (k) out += ",";
      AppendPoint(static_cast<double>(line.lon[k]), static_cast<double>(line.lat[k]), 4, &out);
    }
    out += "]}}";
  }
  return out + "]}\n";
}

std::string GroundPathGeoJson(const GroundPath& path) {
  static const char* const kKinds[kPathLineCount] = {"central", "limit",  "limit", "sigma1",
                                                     "sigma1",  "sigma3", "sigma3"};
  static const char* const kSides[kPathLineCount] = {"none",  "left", "right", "left",
                                                     "right", "left", "right"};
  std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
  for (int line = 0; line < kPathLineCount; ++line) {
    std::vector<std::string> runs;
    std::string run;
    int points = 0;
    double previous = 0;
    auto flush = [&]() {
      if (points >= 2) runs.push_back("[" + run + "]");
      run.clear();
      points = 0;
    };
    for (const PathSample& s : path.samples) {
      if (!s.visible[line]) {
        flush();
        continue;
      }
      double lon = s.lon[line] * kRadToDeg;
      // The run goes on past 180 rather than jumping back across the map.
      if (points > 0) lon += 360.0 * std::round((previous - lon) / 360.0);
      previous = lon;
      if (points++ > 0) run += ",";
      AppendPoint(lon, s.lat[line] * kRadToDeg, 5, &run);
    }
    flush();
    out += line ? "," : "";
    out += "{\"type\":\"Feature\",\"properties\":{\"kind\":\"" + std::string(kKinds[line]) +
           "\",\"side\":\"" + kSides[line] + "\"},\"geometry\":{\"type\":\"MultiLineString\",";
    out += "\"coordinates\":[";
    for (size_t k = 0; k < runs.size(); ++k) out += (k ? "," : "") + runs[k];
    out += "]}}";
  }
  return out + "]}\n";
}
