#include "reports/PathKml.h"

#include <cstdio>
#include <vector>

#include "astro/AngleText.h"
#include "astro/Constants.h"
#include "catalogs/SiteRecord.h"
#include "catalogs/UncertaintySource.h"
#include "events/OccultationEvent.h"
#include "reports/ObserverTexts.h"
#include "reports/ReportParts.h"
#include "reports/TextEscapes.h"

namespace {

// "2023/12/20 08:50:19" (whole seconds, UT).
std::string DateTime(double mjd) { return DateString(mjd, DateHourMinSec); }

// "20231220_085019": the same for file names.
std::string FileTime(double mjd) {
  std::string text;
  for (char c : DateTime(mjd)) {
    if (c == ' ') text += '_';
    if (c >= '0' && c <= '9') text += c;
  }
  return text;
}

std::string Coordinates(double lon_rad, double lat_rad) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f,%.6f,0", lon_rad * kRadToDeg, lat_rad * kRadToDeg);
  return text;
}

struct LineStyle {
  const char* id;
  const char* name;
  const char* color;  // aabbggrr
  int width;
};
const LineStyle kStyles[kPathLineCount] = {
    {"central", "Central line", "ff0000ff", 3},
    {"edge", "Shadow edge (left of the motion)", "ff00ff00", 2},
    {"edge", "Shadow edge (right of the motion)", "ff00ff00", 2},
    {"sigma", "1-sigma limit (left of the motion)", "ff00ffff", 1},
    {"sigma", "1-sigma limit (right of the motion)", "ff00ffff", 1},
    {"sigma3", "3-sigma limit (left of the motion)", "ff0080ff", 1},
    {"sigma3", "3-sigma limit (right of the motion)", "ff0080ff", 1},
};

// The visible runs of one line: a LineString each, where two points or more follow on.
std::string LineGeometry(const GroundPath& path, size_t line) {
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
  for (const PathSample& sample : path.samples) {
    if (sample.visible[line]) {
      run.push_back(Coordinates(sample.lon[line], sample.lat[line]));
    } else {
      flush();
    }
  }
  flush();
  return out;
}

}  // namespace

std::string PathFileStem(const SiteRecord& site, const SiteEntry& entry) {
  return SafeFileStem(site.SiteName) + "_" + std::to_string(entry.Event->AsteroidID) + "_" +
         FileTime(entry.NearestTime);
}

std::string KmlDocument(const std::string& name, const std::string& description,
                        const GroundPath& path, const KmlPlace* site) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
  out += "<name>" + HtmlEscape(name) + "</name>\n";
  out += "<description>" + HtmlEscape(description) + "</description>\n";
  const char* const kIds[] = {"central", "edge", "sigma", "sigma3"};
  char text[256];
  for (int k = 0; k < 4; ++k) {
    const LineStyle& style = kStyles[k == 0 ? 0 : 2 * k - 1];
    std::snprintf(text, sizeof text,
                  "<Style id=\"%s\"><LineStyle><color>%s</color><width>%d</width></LineStyle>"
                  "</Style>\n",
                  kIds[k], style.color, style.width);
    out += text;
  }
  for (size_t line = 0; line < kPathLineCount; ++line) {
    const std::string geometry = LineGeometry(path, line);
    if (geometry.empty()) continue;
    out += "<Placemark><name>" + std::string(kStyles[line].name) + "</name><styleUrl>#" +
           kStyles[line].id + "</styleUrl>\n<MultiGeometry>\n" + geometry +
           "</MultiGeometry></Placemark>\n";
  }
  out += "<Folder><name>Central line every minute (UT)</name>\n";
  for (const PathSample& sample : path.minutes) {
    if (!sample.visible[kCentralLine]) continue;
    out += "<Placemark><name>" + DateTime(sample.t_ut).substr(11, 5) + " UT</name><Point>" +
           "<coordinates>" + Coordinates(sample.lon[kCentralLine], sample.lat[kCentralLine]) +
           "</coordinates></Point></Placemark>\n";
  }
  out += "</Folder>\n";
  if (site != nullptr) {
    out += "<Placemark><name>" + HtmlEscape(site->name) + "</name><Point><coordinates>" +
           Coordinates(site->lon_deg * kDegToRad, site->lat_deg * kDegToRad) +
           "</coordinates></Point></Placemark>\n";
  }
  out += "</Document>\n</kml>\n";
  return out;
}

std::string PathKml(const SiteRecord& site, const SiteEntry& entry, const std::string& star) {
  const OccultationEvent& e = *entry.Event;
  const std::string star_text = StarText(e.Star, star);
  const std::string asteroid = TrimmedName(e.AsteroidName);
  const std::string name = Formatted("(%d) %s occults %s, %s UT", e.AsteroidID, asteroid.c_str(),
                                     star_text.c_str(), DateTime(entry.NearestTime).c_str());
  std::string description = Formatted(
      "Asteroid: (%d) %s, diameter %.1f km, magnitude %.2f\n"
      "Star: %s, magnitude %.2f\n"
      "Magnitude drop: %.2f\nGreatest duration: %.1f s\n"
      "Path uncertainty (1 sigma): %.0f km%s%s\n",
      e.AsteroidID, asteroid.c_str(), e.Diameter, e.AstMag, star_text.c_str(), e.Mv * 0.01, e.Drop,
      e.Duration, e.PathUncertainty,
      e.UncertaintySource != kUncertaintyUnknown ? ", from the " : "",
      e.UncertaintySource == kUncertaintyPlaceholder
          ? "catalog's PLACEHOLDER: not measured, nor are the probabilities"
          : UncertaintySourceText(e.UncertaintySource));
  const SizeTexts sizes = SizesOf(entry);
  Append(&description,
         "Asteroid %.3f AU away, %.1f mas across; star %s mas across, %s km at the "
         "asteroid, fade %s s\n",
         entry.AsteroidDistanceAu, entry.AsteroidDiameterMas, sizes.star_mas.c_str(),
         sizes.star_km.c_str(), sizes.fade_s.c_str());
  description += LightAndPlaceText(entry) + "\n";
  if (!e.OrbitSource.empty())
    description +=
        "Imported prediction: orbit " + e.OrbitSource + ", drawn here from its elements\n";
  if (entry.GradualFade) description += "WARNING: gradual fade: " + GradualFadeText(entry) + "\n";
  for (const std::string& w : SkyWarnings(entry)) description += "WARNING: " + w + "\n";
  if (const std::string d = DoubleStarText(*entry.Event); !d.empty())
    description += "WARNING: double star: " + d + "\n";
  // The time the shadow passes the site first, then which side of the line it lies on.
  Append(&description,
         "At %s: nearest %s UT%s, %s (%.0f km on the ground, %.1f km across the shadow), "
         "probability %.1f%%\n",
         site.SiteName.c_str(),
         DateTime(entry.LocalValid ? entry.ClosestTime : entry.NearestTime).c_str(),
         AlongSigmaText(entry).c_str(), SideText(entry).c_str(), entry.Distance,
         entry.LocalValid ? entry.PlaneDistance : entry.Distance, entry.Probability);
  if (entry.Inside) {
    Append(&description, "Disappearance %s UT, reappearance %s UT\n",
           DateTime(entry.DisappearTime).c_str(), DateTime(entry.ReappearTime).c_str());
  }
  const KmlPlace place{site.SiteName, static_cast<double>(site.Longitude),
                       static_cast<double>(site.Latitude)};
  return KmlDocument(name, description, *e.Ground, &place);
}

std::string TracedPathKml(const TracedPath& traced, const std::string& star) {
  const std::string star_text = StarText(traced.star, star);
  const std::string asteroid = TrimmedName(traced.asteroid_name);
  const std::string name = Formatted("(%d) %s occults %s, %s UT", traced.asteroid, asteroid.c_str(),
                                     star_text.c_str(), DateTime(traced.path.mid_ut).c_str());
  const std::string description = Formatted(
      "Asteroid: (%d) %s, diameter %.1f km, magnitude %.2f\n"
      "Star: %s, magnitude %.2f\n"
      "Magnitude drop: %.2f\nPath uncertainty (1 sigma): %.0f km\n"
      "Traced by the one-asteroid mode, a point every trace step.\n",
      traced.asteroid, asteroid.c_str(), traced.diameter_km, traced.magnitude, star_text.c_str(),
      traced.star_mv, traced.drop, traced.sigma_km);
  return KmlDocument(name, description, traced.path, nullptr);
}

// The star's number in a file name: the 27-byte catalog's number as it was.
static std::string StarFileNumber(const StarId& id) {
  return id.Kind == kStarIdLegacy ? std::to_string(LegacyNumber(id)) : std::to_string(id.Number);
}

std::string TracedPathFileName(const TracedPath& traced) {
  return std::to_string(traced.asteroid) + "_" + StarFileNumber(traced.star) + "_" +
         FileTime(traced.path.mid_ut) + ".kml";
}
