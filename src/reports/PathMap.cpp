#include "reports/PathMap.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "astro/AngleText.h"
#include "astro/Constants.h"
#include "catalogs/SiteRecord.h"
#include "config/TextFields.h"
#include "events/OccultationEvent.h"

Status Coastlines::Read(const std::string& path) {
  return ForEachTableLine(path, [this](const std::string& line) -> std::string {
    if (line[0] == '>') {
      Line segment;
      segment.border = line.find("border") != std::string::npos;
      lines_.push_back(segment);
      return "";
    }
    char* end = nullptr;
    const double lon = DecimalStrtod(line.c_str(), &end);
    char* after = nullptr;
    const double lat = DecimalStrtod(end, &after);
    while (*after == ' ' || *after == '\t') ++after;
    if (end == line.c_str() || after == end || *after != '\0' || lines_.empty() ||
        !(std::fabs(lon) <= 360.0) || !(std::fabs(lat) <= 90.0))
      return "expected \"> coast\", \"> border\" or a longitude and a latitude in degrees";
    lines_.back().lon.push_back(static_cast<float>(lon));
    lines_.back().lat.push_back(static_cast<float>(lat));
    return "";
  });
}

namespace {

// The detailed panel shows the path within this distance of the site.
constexpr double kDetailRadiusKm = 1500.0;

// A rectangle of the picture, in pixels.
struct Panel {
  double left, top, width, height;
};

// A plate carree around the panel's centre, its longitudes shrunk by the cosine
// of the centre's latitude so that shapes near it keep their proportions.
struct Projection {
  double lon0 = 0, lat0 = 0;  // degrees
  double scale = 1;           // pixels per degree of latitude
  double cos0 = 1;
  double x0 = 0, y0 = 0;  // the centre's pixel
  // Degrees east of the centre, in (-180, 180].
  double Relative(double lon) const {
    double d = std::fmod(lon - lon0, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
  }
  double X(double lon) const { return x0 + Relative(lon) * cos0 * scale; }
  double Y(double lat) const { return y0 - (lat - lat0) * scale; }
  double Lon(double x) const { return lon0 + (x - x0) / (cos0 * scale); }
  double Lat(double y) const { return lat0 - (y - y0) / scale; }
};

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A step for grid lines that gives a handful over `span` degrees.
double GridStep(double span) {
  const double steps[] = {0.5, 1, 2, 5, 10, 15, 30, 45};
  for (double step : steps)
    if (span / step <= 8) return step;
  return 90;
}

// "08:50": the minute (UT) of a tick.
std::string TimeOfMinute(double mjd) { return DateString(mjd, DateHourMin).substr(11); }

double DistanceKm(double lon1_deg, double lat1_deg, double lon2_deg, double lat2_deg) {
  const double c = std::sin(lat1_deg * kDegToRad) * std::sin(lat2_deg * kDegToRad) +
                   std::cos(lat1_deg * kDegToRad) * std::cos(lat2_deg * kDegToRad) *
                       std::cos((lon1_deg - lon2_deg) * kDegToRad);
  return kEarthRadiusKm * std::acos(std::min(1.0, std::max(-1.0, c)));
}

// The projection that shows the site and the visible central line and edges
// within max_km of it (all of them when max_km is 0) in the panel.
Projection Fit(const GroundPath& path, double site_lon, double site_lat, const Panel& panel,
               double max_km) {
  Projection p;
  p.lon0 = site_lon;
  double west = 0, east = 0, south = site_lat, north = site_lat;
  for (const PathSample& s : path.samples) {
    for (size_t line = 0; line < 3; ++line) {
      if (!s.visible[line]) continue;
      const double lon = s.lon[line] * kRadToDeg, lat = s.lat[line] * kRadToDeg;
      if (max_km > 0 && DistanceKm(site_lon, site_lat, lon, lat) > max_km) continue;
      const double rel = p.Relative(lon);
      west = std::min(west, rel);
      east = std::max(east, rel);
      south = std::min(south, lat);
      north = std::max(north, lat);
    }
  }
  const double margin = 1.15;
  const double lat_span = std::max(north - south, 2.0);
  p.lat0 = (north + south) / 2;
  p.lon0 = site_lon + (west + east) / 2;
  p.cos0 = std::max(std::cos(p.lat0 * kDegToRad), 0.2);
  const double lon_span = std::max((east - west) * p.cos0, 2.0);
  p.scale = std::min(panel.width / (lon_span * margin), panel.height / (lat_span * margin));
  p.x0 = panel.left + panel.width / 2;
  p.y0 = panel.top + panel.height / 2;
  return p;
}

// Polyline through the points; a jump of over half the panel's width (the far
// side of the world) breaks it.
void TraceLine(cairo_t* cr, const Projection& p, const Panel& panel, const std::vector<double>& lon,
               const std::vector<double>& lat) {
  bool started = false;
  double last_x = 0;
  for (size_t k = 0; k < lon.size(); ++k) {
    const double x = p.X(lon[k]), y = p.Y(lat[k]);
    if (started && std::fabs(x - last_x) < panel.width / 2.0) {
      cairo_line_to(cr, x, y);
    } else {
      cairo_move_to(cr, x, y);
    }
    started = true;
    last_x = x;
  }
}

struct LineLook {
  double r, g, b, width;
  bool dashed;
};
const LineLook kLooks[kPathLineCount] = {
    {0.85, 0.05, 0.05, 2.2, false}, {0.05, 0.55, 0.10, 1.6, false}, {0.05, 0.55, 0.10, 1.6, false},
    {0.95, 0.55, 0.00, 1.2, true},  {0.95, 0.55, 0.00, 1.2, true},  {0.55, 0.20, 0.70, 1.0, true},
    {0.55, 0.20, 0.70, 1.0, true}};

void SetLook(cairo_t* cr, const LineLook& look, double thinning) {
  cairo_set_source_rgb(cr, look.r, look.g, look.b);
  cairo_set_line_width(cr, look.width * thinning);
  const double dash[] = {6.0 * thinning, 3.0 * thinning};
  cairo_set_dash(cr, dash, look.dashed ? 2 : 0, 0);
}

// One panel of the map: a detailed one (labels, ticks) or an overview.
void DrawPanel(cairo_t* cr, const Projection& p, const Panel& panel, const GroundPath& path,
               const SiteRecord& site, const Coastlines* coast, bool detail) {
  cairo_save(cr);
  cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
  cairo_clip(cr);
  // Sea and land are not told apart: the background is one pale colour.
  cairo_set_source_rgb(cr, 0.96, 0.97, 0.99);
  cairo_paint(cr);
  const double right = panel.left + panel.width, bottom = panel.top + panel.height;

  // The night side (the Sun below the horizon at the event's middle), column by column.
  const double sun_lon = path.subsolar_lon, sun_lat = path.subsolar_lat;
  cairo_set_source_rgba(cr, 0.10, 0.14, 0.35, 0.16);
  const int cell = detail ? 4 : 2;
  for (double x = panel.left; x < right; x += cell) {
    double run_start = -1;
    for (double y = panel.top; y <= bottom; y += cell) {
      bool night = false;
      if (y < bottom) {
        const double lat = p.Lat(y + cell / 2.0) * kDegToRad;
        const double lon = p.Lon(x + cell / 2.0) * kDegToRad;
        night = std::fabs(lat) <= M_PI / 2 &&
                std::sin(lat) * std::sin(sun_lat) +
                        std::cos(lat) * std::cos(sun_lat) * std::cos(lon - sun_lon) <
                    0.0;
      }
      if (night && run_start < 0) run_start = y;
      if (!night && run_start >= 0) {
        cairo_rectangle(cr, x, run_start, cell, y - run_start);
        run_start = -1;
      }
    }
  }
  cairo_fill(cr);

  // Grid.
  const double span = std::max(panel.width / (p.cos0 * p.scale), panel.height / p.scale);
  const double step = GridStep(span);
  cairo_set_line_width(cr, 0.5);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  for (double lon = std::ceil(p.Lon(panel.left) / step) * step; lon <= p.Lon(right); lon += step) {
    const double x = p.X(lon);
    cairo_set_source_rgb(cr, 0.72, 0.75, 0.80);
    cairo_move_to(cr, x, panel.top);
    cairo_line_to(cr, x, bottom);
    cairo_stroke(cr);
    if (!detail) continue;
    const double wrapped = std::fmod(lon + 540.0, 360.0) - 180.0;
    char label[16];
    std::snprintf(label, sizeof label, "%g%s", std::fabs(wrapped),
                  wrapped < 0   ? "W"
                  : wrapped > 0 ? "E"
                                : "");
    cairo_set_source_rgb(cr, 0.35, 0.38, 0.45);
    cairo_move_to(cr, x + 2, bottom - 4);
    cairo_show_text(cr, label);
  }
  for (double lat = std::ceil(p.Lat(bottom) / step) * step; lat <= p.Lat(panel.top); lat += step) {
    if (std::fabs(lat) > 90) continue;
    const double y = p.Y(lat);
    cairo_set_source_rgb(cr, 0.72, 0.75, 0.80);
    cairo_move_to(cr, panel.left, y);
    cairo_line_to(cr, right, y);
    cairo_stroke(cr);
    if (!detail) continue;
    char label[16];
    std::snprintf(label, sizeof label, "%g%s", std::fabs(lat), lat < 0 ? "S" : lat > 0 ? "N" : "");
    cairo_set_source_rgb(cr, 0.35, 0.38, 0.45);
    cairo_move_to(cr, panel.left + 3, y - 2);
    cairo_show_text(cr, label);
  }

  // Coastlines and borders inside the panel.
  if (coast != nullptr) {
    const double lat_low = p.Lat(bottom) - 1, lat_high = p.Lat(panel.top) + 1;
    for (int pass = 0; pass < 2; ++pass) {
      const bool borders = pass == 1;
      if (borders) {
        const double dash[] = {4.0, 2.0};
        cairo_set_dash(cr, dash, detail ? 2 : 0, 0);
        cairo_set_source_rgb(cr, 0.55, 0.45, 0.55);
        cairo_set_line_width(cr, detail ? 0.7 : 0.3);
      } else {
        cairo_set_source_rgb(cr, 0.25, 0.30, 0.35);
        cairo_set_line_width(cr, detail ? 0.9 : 0.4);
      }
      for (const Coastlines::Line& line : coast->Lines()) {
        if (line.border != borders) continue;
        bool pen = false;
        double last_x = 0;
        for (size_t k = 0; k < line.lon.size(); ++k) {
          const double lat = static_cast<double>(line.lat[k]);
          const double x = p.X(static_cast<double>(line.lon[k])), y = p.Y(lat);
          const bool inside =
              lat >= lat_low && lat <= lat_high && x > panel.left - 50 && x < right + 50;
          if (inside && pen && std::fabs(x - last_x) < panel.width / 2.0) {
            cairo_line_to(cr, x, y);
          } else if (inside) {
            cairo_move_to(cr, x, y);
          }
          pen = inside;
          last_x = x;
        }
        cairo_stroke(cr);
      }
    }
    cairo_set_dash(cr, nullptr, 0, 0);
  }

  // The path: where it cannot be seen (daylight, star down) thin and grey.
  const double thinning = detail ? 1.0 : 0.6;
  for (size_t line = kPathLineCount; line-- > 0;) {
    for (int visible = 0; visible < 2; ++visible) {
      if (visible) {
        SetLook(cr, kLooks[line], thinning);
      } else {
        SetLook(cr, kLooks[line], 0.4);
        cairo_set_source_rgba(cr, 0.4, 0.4, 0.4, 0.6);
      }
      std::vector<double> lon, lat;
      auto flush = [&]() {
        if (lon.size() >= 2) {
          TraceLine(cr, p, panel, lon, lat);
          cairo_stroke(cr);
        }
        lon.clear();
        lat.clear();
      };
      for (const PathSample& s : path.samples) {
        if (s.on_earth[line] && (visible == 0 || s.visible[line])) {
          lon.push_back(s.lon[line] * kRadToDeg);
          lat.push_back(s.lat[line] * kRadToDeg);
        } else {
          flush();
        }
      }
      flush();
    }
  }
  cairo_set_dash(cr, nullptr, 0, 0);

  // A tick across the path every minute, labelled where there is room.
  if (detail) {
    cairo_set_font_size(cr, 11);
    double last_label_x = -1e9, last_label_y = -1e9;
    for (const PathSample& s : path.minutes) {
      if (!s.visible[kCentralLine] || !s.on_earth[kLeftEdge] || !s.on_earth[kRightEdge]) continue;
      const double x = p.X(s.lon[kCentralLine] * kRadToDeg);
      const double y = p.Y(s.lat[kCentralLine] * kRadToDeg);
      const double xl = p.X(s.lon[kLeftEdge] * kRadToDeg);
      const double yl = p.Y(s.lat[kLeftEdge] * kRadToDeg);
      const double xr = p.X(s.lon[kRightEdge] * kRadToDeg);
      const double yr = p.Y(s.lat[kRightEdge] * kRadToDeg);
      double dx = xl - xr, dy = yl - yr;
      const double len = std::hypot(dx, dy);
      if (!(len > 0) || len > panel.width / 2) continue;
      dx /= len;
      dy /= len;
      const double half = std::max(len / 2 + 4, 7.0);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      cairo_set_line_width(cr, 1.2);
      cairo_move_to(cr, x - dx * half, y - dy * half);
      cairo_line_to(cr, x + dx * half, y + dy * half);
      cairo_stroke(cr);
      if (std::hypot(x - last_label_x, y - last_label_y) > 45) {
        cairo_move_to(cr, x + dx * (half + 3), y + dy * (half + 3) + 4);
        cairo_show_text(cr, TimeOfMinute(s.t_ut).c_str());
        last_label_x = x;
        last_label_y = y;
      }
    }
  }

  // The site.
  const double sx = p.X(static_cast<double>(site.Longitude));
  const double sy = p.Y(static_cast<double>(site.Latitude));
  cairo_new_path(cr);
  cairo_arc(cr, sx, sy, detail ? 5 : 3, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, detail ? 2 : 1);
  cairo_stroke(cr);
  if (detail) {
    cairo_set_font_size(cr, 13);
    cairo_move_to(cr, sx + 8, sy - 6);
    cairo_show_text(cr, site.SiteName.c_str());
  }
  cairo_restore(cr);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, panel.left + 0.5, panel.top + 0.5, panel.width - 1, panel.height - 1);
  cairo_stroke(cr);
}

// The text cut into lines no wider than `width` at the current font, at spaces
// (a word longer than the width keeps a line of its own).
std::vector<std::string> WrappedLines(cairo_t* cr, const std::string& text, double width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    const std::string longer = line.empty() ? word : line + " " + word;
    cairo_text_extents_t extents;
    cairo_text_extents(cr, longer.c_str(), &extents);
    if (!line.empty() && extents.x_advance > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    at = end + 1;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

void Draw(cairo_t* cr, const SiteRecord& site, const SiteEntry& entry, const Coastlines* coast,
          const MapTexts& texts) {
  const GroundPath& path = *entry.Event->Ground;
  const double site_lon = static_cast<double>(site.Longitude);
  const double site_lat = static_cast<double>(site.Latitude);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // A heading longer than the map goes on below, and the map moves down for it.
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 15);
  const std::vector<std::string> title = WrappedLines(cr, texts.title, kMapWidth - 16);
  cairo_set_font_size(cr, 12);
  const std::vector<std::string> subtitle = WrappedLines(cr, texts.subtitle, kMapWidth - 16);
  const double extra = 17.0 * static_cast<double>(title.size() - 1) +
                       15.0 * static_cast<double>(subtitle.size() - 1);

  // The path near the site in detail; the whole path in an overview in a corner.
  const Panel main{0, 60 + extra, kMapWidth, kMapHeight - 60 - extra};
  const Projection near = Fit(path, site_lon, site_lat, main, kDetailRadiusKm);
  DrawPanel(cr, near, main, path, site, coast, true);
  const Panel inset{kMapWidth - 250, kMapHeight - 170, 244, 164};
  const Projection whole = Fit(path, site_lon, site_lat, inset, 0.0);
  DrawPanel(cr, whole, inset, path, site, coast, false);
  // Where the detailed panel lies in the overview.
  cairo_save(cr);
  cairo_rectangle(cr, inset.left, inset.top, inset.width, inset.height);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
  cairo_set_line_width(cr, 1);
  const double x1 = whole.X(near.Lon(main.left)), x2 = whole.X(near.Lon(main.left + main.width));
  const double y1 = whole.Y(near.Lat(main.top)), y2 = whole.Y(near.Lat(main.top + main.height));
  if (x2 > x1) {
    cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
    cairo_stroke(cr);
  }
  cairo_restore(cr);

  // Heading and legend.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 15);
  double ty = 19;
  for (const std::string& line : title) {
    cairo_move_to(cr, 8, ty);
    cairo_show_text(cr, line.c_str());
    ty += 17;
  }
  cairo_set_font_size(cr, 12);
  for (const std::string& line : subtitle) {
    cairo_move_to(cr, 8, ty);
    cairo_show_text(cr, line.c_str());
    ty += 15;
  }
  double lx = 8;
  const struct {
    size_t line;
    const char* text;
  } legend[] = {{kCentralLine, "central line"},
                {kLeftEdge, "shadow edges"},
                {kLeftSigma, "1-sigma limits"},
                {kLeftThreeSigma, "3-sigma limits"}};
  cairo_set_font_size(cr, 11);
  for (const auto& item : legend) {
    SetLook(cr, kLooks[item.line], 1.0);
    cairo_move_to(cr, lx, 49 + extra);
    cairo_line_to(cr, lx + 24, 49 + extra);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, lx + 28, 53 + extra);
    cairo_show_text(cr, item.text);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, item.text, &extents);
    lx += 28 + extents.x_advance + 14;
  }
  cairo_set_source_rgba(cr, 0.10, 0.14, 0.35, 0.35);
  cairo_rectangle(cr, lx, 43 + extra, 24, 11);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, lx + 28, 53 + extra);
  cairo_show_text(cr, "night");
  char unseen[160];
  std::snprintf(unseen, sizeof unseen,
                "grey: unobservable (Sun above %g deg, or star down); a tick a minute (UT)",
                path.max_sun_alt_deg);
  cairo_move_to(cr, lx + 64, 53 + extra);
  cairo_show_text(cr, unseen);

  // Notes (black) and warnings (red) in a box at the top left of the map (the
  // overview holds the bottom right).
  // A line wider than the map goes on below.
  std::vector<std::pair<std::string, bool>> lines;
  cairo_set_font_size(cr, 12);
  for (const std::string& n : texts.notes)
    for (const std::string& part : WrappedLines(cr, n, kMapWidth - 30))
      lines.emplace_back(part, false);
  for (const std::string& w : texts.warnings)
    for (const std::string& part : WrappedLines(cr, w, kMapWidth - 30))
      lines.emplace_back(part, true);
  if (!lines.empty()) {
    double width = 0;
    for (const auto& text : lines) {
      cairo_text_extents_t extents;
      cairo_text_extents(cr, text.first.c_str(), &extents);
      width = std::max(width, extents.x_advance);
    }
    const double line = 16, height = line * static_cast<double>(lines.size()) + 8;
    const double top = 64 + extra;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.88);
    cairo_rectangle(cr, 6, top, width + 12, height);
    cairo_fill(cr);
    double y = top + line;
    for (const auto& text : lines) {
      if (text.second) {
        cairo_set_source_rgb(cr, 0.70, 0.0, 0.0);
      } else {
        cairo_set_source_rgb(cr, 0, 0, 0);
      }
      cairo_move_to(cr, 12, y);
      cairo_show_text(cr, text.first.c_str());
      y += line;
    }
  }
}

}  // namespace

std::vector<std::string> WrapToWidth(const std::string& text, double width_px, double font_size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, font_size);
  std::vector<std::string> lines = WrappedLines(cr, text, width_px);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return lines;
}

double TextWidthPx(const std::string& text, double font_size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, font_size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return extents.x_advance;
}

MapPictures DrawPathMap(const SiteRecord& site, const SiteEntry& entry,
                        const Coastlines* coastlines, const MapTexts& texts) {
  MapPictures out;
  if (!entry.Event->Ground) return out;
  cairo_surface_t* svg =
      cairo_svg_surface_create_for_stream(AppendBytes, &out.svg, kMapWidth, kMapHeight);
  cairo_t* cr = cairo_create(svg);
  Draw(cr, site, entry, coastlines, texts);
  cairo_destroy(cr);
  cairo_surface_finish(svg);
  if (cairo_surface_status(svg) != CAIRO_STATUS_SUCCESS) out.svg.clear();
  cairo_surface_destroy(svg);

  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kMapWidth, kMapHeight);
  cr = cairo_create(image);
  Draw(cr, site, entry, coastlines, texts);
  cairo_destroy(cr);
  if (cairo_surface_write_to_png_stream(image, AppendBytes, &out.png) != CAIRO_STATUS_SUCCESS)
    out.png.clear();
  cairo_surface_destroy(image);
  return out;
}
