#include "reports/FinderChart.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "astro/Vec3.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"
#include "reports/ReportParts.h"
#include "reports/TextEscapes.h"
#include "starcat/StarId.h"

namespace {

// The two square panels side by side under the heading.
constexpr double kPanelSize = 570;
constexpr double kPanelTop = 78;
constexpr double kPanelLeft[2] = {20, 610};
// The narrow field's widths, tried in turn while it holds only the target.
constexpr double kNarrowWidthsDeg[3] = {kNarrowFieldDeg, 1.0, 2.0};
constexpr int kFieldStars[2] = {kWideFieldStars, kNarrowFieldStars};
// The key's discs' centre: between the heading and the panels.
constexpr double kKeyY = 69;

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  // No exception may cross cairo's C: a picture that does not fit in memory is cairo's failure.
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  } catch (const std::length_error&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

bool InsidePanel(const ChartFrame& f, double x, double y) {
  return x >= f.Left && x <= f.Left + f.Size && y >= f.Top && y <= f.Top + f.Size;
}

// The stars a field draws: its brightest inside the panel, at most its count.
std::vector<const FieldStar*> DrawnStars(const FinderChartSpec& request, int field) {
  const ChartFrame frame = ChartFieldFrame(request, field);
  std::vector<const FieldStar*> drawn;
  for (const FieldStar& s : request.Stars) {
    double x, y;
    if (!ChartPixel(frame, s.RaDeg, s.DecDeg, &x, &y) || !InsidePanel(frame, x, y)) continue;
    drawn.push_back(&s);
    if (static_cast<int>(drawn.size()) >= kFieldStars[field]) break;
  }
  return drawn;
}

// Whether a field star is the target itself (its place within 5").
bool IsTarget(const FinderChartSpec& request, const FieldStar& s) {
  const double d1 = request.DecDeg * kDegToRad, d2 = s.DecDeg * kDegToRad;
  const double c = std::sin(d1) * std::sin(d2) +
                   std::cos(d1) * std::cos(d2) * std::cos((request.RaDeg - s.RaDeg) * kDegToRad);
  return c >= std::cos(5.0 / 3600.0 * kDegToRad);
}

// The stars besides the target within a square field width_deg wide about it.
int OthersWithin(const FinderChartSpec& request, double width_deg) {
  ChartFrame f;
  f.Ra0Rad = request.RaDeg * kDegToRad;
  f.Dec0Rad = request.DecDeg * kDegToRad;
  const double half = std::tan(width_deg / 2.0 * kDegToRad);
  int others = 0;
  for (const FieldStar& s : request.Stars) {
    double x, y;
    if (ChartPixel(f, s.RaDeg, s.DecDeg, &x, &y) && std::fabs(x) <= half && std::fabs(y) <= half &&
        !IsTarget(request, s))
      ++others;
  }
  return others;
}

// "30'", "1°": a field's width as the chart writes it.
std::string WidthText(double deg) {
  return deg < 1.0 ? Formatted("%.0f'", deg * 60.0) : Formatted("%.0f\xc2\xb0", deg);
}

// A star's disc radius (pixels) in a field whose faintest drawn star is `limit`.
double DiscRadius(double limit, double v) { return std::min(9.0, 1.2 + 0.9 * (limit - v)); }

void Text(cairo_t* cr, double x, double y, const std::string& text, double size) {
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

double TextWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

void DrawKey(cairo_t* cr, const std::vector<ChartKeyEntry>& key) {
  if (key.empty()) return;
  cairo_set_source_rgb(cr, 0, 0, 0);
  Text(cr, key.front().X - key.front().Radius - 4 - TextWidth(cr, "V"), key.front().Y + 4, "V", 10);
  for (const ChartKeyEntry& k : key) {
    cairo_arc(cr, k.X, k.Y, k.Radius, 0, 2 * M_PI);
    cairo_fill(cr);
    Text(cr, k.X + k.Radius + 3, k.Y + 4, std::to_string(k.Magnitude), 10);
  }
}

void DrawField(cairo_t* cr, const FinderChartSpec& request, int field) {
  const ChartFrame f = ChartFieldFrame(request, field);
  cairo_save(cr);
  cairo_rectangle(cr, f.Left, f.Top, f.Size, f.Size);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_stroke_preserve(cr);
  cairo_clip(cr);

  // Stars: black discs on white (it prints), the brightest largest.
  const std::vector<const FieldStar*> drawn = DrawnStars(request, field);
  const double limit = drawn.empty() ? 0.0 : drawn.back()->V;
  // Faintest first: a bright star's disc stays whole over a faint neighbour's.
  for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
    const FieldStar* s = *it;
    double x, y;
    ChartPixel(f, s->RaDeg, s->DecDeg, &x, &y);
    const double r = DiscRadius(limit, s->V);
    cairo_arc(cr, x, y, r + 1.0, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
  }

  // The narrow field's brightest neighbours named, with their V, to tell the
  // target from them at the eyepiece.
  if (field == 1) {
    int labelled = 0;
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (const FieldStar* s : drawn) {
      if (labelled >= kNarrowFieldLabels) break;
      if (IsTarget(request, *s)) continue;
      double x, y;
      ChartPixel(f, s->RaDeg, s->DecDeg, &x, &y);
      const double r = DiscRadius(limit, s->V);
      char label[96];
      std::snprintf(label, sizeof label, "%s V %.2f", StarIdText(s->Id).c_str(), s->V);
      cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
      // Left of a star near the right edge, so that the label stays in the panel.
      cairo_set_font_size(cr, 10);
      const double w = TextWidth(cr, label);
      const double lx = x + r + 3 + w > f.Left + f.Size - 4 ? x - r - 3 - w : x + r + 3;
      // Below a star at the top edge, above one at the bottom.
      const double ly = y < f.Top + 10 ? y + r + 10 : y > f.Top + f.Size - 6 ? y - r - 3 : y + 4;
      Text(cr, lx, ly, label, 10);
      ++labelled;
    }
  }

  // The asteroid's track, a tick and a time every ten minutes.
  cairo_set_source_rgb(cr, 0.0, 0.25, 0.75);
  cairo_set_line_width(cr, 1.5);
  bool started = false;
  for (const ChartMark& m : request.Track) {
    double x, y;
    if (!ChartPixel(f, m.RaDeg, m.DecDeg, &x, &y)) continue;
    if (started) {
      cairo_line_to(cr, x, y);
    } else {
      cairo_move_to(cr, x, y);
      started = true;
    }
  }
  cairo_stroke(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // A dot every ten minutes; a time where it does not overlap the last one.
  double last_x = -1e9, last_y = -1e9;
  for (const ChartMark& m : request.Track) {
    double x, y;
    if (m.Label.empty() || !ChartPixel(f, m.RaDeg, m.DecDeg, &x, &y)) continue;
    cairo_arc(cr, x, y, 2.5, 0, 2 * M_PI);
    cairo_fill(cr);
    if (std::hypot(x - last_x, y - last_y) < 36) continue;
    Text(cr, x + 5, y - 5, m.Label, 10);
    last_x = x, last_y = y;
  }

  // The target: a ring and four arms with a gap, its id and V beside it.
  double tx, ty;
  ChartPixel(f, request.RaDeg, request.DecDeg, &tx, &ty);
  cairo_set_source_rgb(cr, 0.8, 0.0, 0.0);
  cairo_set_line_width(cr, 1.5);
  cairo_new_sub_path(cr);
  cairo_arc(cr, tx, ty, 13, 0, 2 * M_PI);
  for (const auto& d :
       {std::make_pair(1, 0), std::make_pair(-1, 0), std::make_pair(0, 1), std::make_pair(0, -1)}) {
    cairo_move_to(cr, tx + 18 * d.first, ty + 18 * d.second);
    cairo_line_to(cr, tx + 32 * d.first, ty + 32 * d.second);
  }
  cairo_stroke(cr);
  Text(cr, tx + 20, ty + 30, request.TargetLabel, 12);

  // Scale bar at the bottom left, directions at the edges.
  const double bar_deg = field == 0 ? 1.0 : ChartFieldDeg(request, 1) / 6.0;
  const double bar_px = std::tan(bar_deg * kDegToRad) * f.PixelsPerRad;
  const double bx = f.Left + 14, by = f.Top + f.Size - 16;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, bx, by);
  cairo_line_to(cr, bx + bar_px, by);
  cairo_stroke(cr);
  Text(cr, bx, by - 6, WidthText(bar_deg), 12);
  Text(cr, f.Left + f.Size / 2 - 4, f.Top + 16, "N", 14);
  const double ex = f.Mirror ? f.Left + f.Size - 16 : f.Left + 6;
  Text(cr, ex, f.Top + f.Size / 2 + 5, "E", 14);
  cairo_restore(cr);

  // The key of the discs above the panel's right end.
  cairo_set_font_size(cr, 10);
  DrawKey(cr, ChartKeyOf(request, field));

  // The caption under the panel.
  cairo_set_source_rgb(cr, 0, 0, 0);
  // A caption wider than the panel goes on below from its last parenthesis.
  std::string caption = ChartCaption(request, field), rest;
  cairo_set_font_size(cr, 12);
  if (const size_t cut = caption.rfind(" (");
      TextWidth(cr, caption) > f.Size && cut != std::string::npos && cut > 0) {
    rest = caption.substr(cut + 1);
    caption.resize(cut);
  }
  Text(cr, f.Left, f.Top + f.Size + 18, caption, 12);
  if (!rest.empty()) Text(cr, f.Left, f.Top + f.Size + 34, rest, 12);
}

void Draw(cairo_t* cr, const FinderChartSpec& request) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // A heading longer than the picture is cut at a word and goes on below.
  cairo_set_font_size(cr, 15);
  std::string first = request.Title, second;
  while (TextWidth(cr, first) > kChartWidth - 40 && first.find(' ') != std::string::npos) {
    const size_t cut = first.rfind(' ');
    second = first.substr(cut + 1) + (second.empty() ? "" : " " + second);
    first.resize(cut);
  }
  Text(cr, 20, 22, first, 15);
  if (!second.empty()) Text(cr, 20, 40, second, 13);
  char line[200];
  std::snprintf(line, sizeof line, "North up, east %s%s.%s", request.Mirror ? "right" : "left",
                request.Mirror ? " (mirrored, as through a diagonal)" : "",
                request.Track.empty() ? ""
                                      : " Blue: the asteroid's track over the hour around the "
                                        "event, a dot every 10 minutes (UT).");
  Text(cr, 20, second.empty() ? 44 : 60, line, 12);
  for (int field = 0; field < 2; ++field) DrawField(cr, request, field);
}

}  // namespace

ChartFrame ChartFieldFrame(const FinderChartSpec& request, int field) {
  ChartFrame f;
  f.Ra0Rad = request.RaDeg * kDegToRad;
  f.Dec0Rad = request.DecDeg * kDegToRad;
  f.Left = kPanelLeft[field];
  f.Top = kPanelTop;
  f.Size = kPanelSize;
  f.CentreX = f.Left + f.Size / 2;
  f.CentreY = f.Top + f.Size / 2;
  f.PixelsPerRad = f.Size / (2.0 * std::tan(ChartFieldDeg(request, field) / 2.0 * kDegToRad));
  f.Mirror = request.Mirror;
  return f;
}

bool ChartPixel(const ChartFrame& f, double ra_deg, double dec_deg, double* x, double* y) {
  const double ra = ra_deg * kDegToRad, dec = dec_deg * kDegToRad;
  const double dra = ra - f.Ra0Rad;
  const double cos_c =
      std::sin(f.Dec0Rad) * std::sin(dec) + std::cos(f.Dec0Rad) * std::cos(dec) * std::cos(dra);
  if (!(cos_c > 1e-6)) return false;
  const double xi = std::cos(dec) * std::sin(dra) / cos_c;  // east
  const double eta =
      (std::cos(f.Dec0Rad) * std::sin(dec) - std::sin(f.Dec0Rad) * std::cos(dec) * std::cos(dra)) /
      cos_c;  // north
  *x = f.CentreX + (f.Mirror ? xi : -xi) * f.PixelsPerRad;
  *y = f.CentreY - eta * f.PixelsPerRad;
  return true;
}

double ChartLimitingMagnitude(const FinderChartSpec& request, int field) {
  const std::vector<const FieldStar*> drawn = DrawnStars(request, field);
  return drawn.empty() ? std::nan("") : drawn.back()->V;
}

ChartPictures DrawFinderChart(const FinderChartSpec& request) {
  ChartPictures out;
  cairo_surface_t* svg =
      cairo_svg_surface_create_for_stream(AppendBytes, &out.svg, kChartWidth, kChartHeight);
  cairo_t* cr = cairo_create(svg);
  Draw(cr, request);
  cairo_destroy(cr);
  cairo_surface_finish(svg);
  if (const cairo_status_t status = cairo_surface_status(svg); status != CAIRO_STATUS_SUCCESS) {
    out.svg.clear();
    out.error = std::string("SVG: ") + cairo_status_to_string(status);
  }
  cairo_surface_destroy(svg);

  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kChartWidth, kChartHeight);
  cr = cairo_create(image);
  Draw(cr, request);
  cairo_destroy(cr);
  if (const cairo_status_t status = cairo_surface_write_to_png_stream(image, AppendBytes, &out.png);
      status != CAIRO_STATUS_SUCCESS) {
    out.png.clear();
    if (out.error.empty()) out.error = std::string("PNG: ") + cairo_status_to_string(status);
  }
  cairo_surface_destroy(image);
  return out;
}

std::vector<ChartMark> AsteroidTrack(const OccultationEvent& e, double* closest_ut) {
  std::vector<ChartMark> track;
  if (e.ChebX.empty() || !(e.EndOccTime > e.BeginOccTime)) return track;
  ZEDCheb cheb(nullptr, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
               e.BeginOccTime, e.EndOccTime);
  const Vec3 star(Polar(e.StarRA, e.StarDec, 1.0));
  auto direction = [&](double t, Vec3* d) {
    Vec3 p;
    if (cheb.Value1(std::min(std::max(t, e.BeginOccTime), e.EndOccTime), &p) != 0) return false;
    *d = p / Norm(p);
    return true;
  };
  // The closest approach to the star, sampled over the span.
  constexpr int kSamples = 400;
  double t0 = e.BeginOccTime, best = -2;
  for (int k = 0; k <= kSamples; ++k) {
    const double t = e.BeginOccTime + (e.EndOccTime - e.BeginOccTime) * k / kSamples;
    Vec3 d;
    if (direction(t, &d) && Dot(d, star) > best) best = Dot(d, star), t0 = t;
  }
  // The motion there, from the span around it.
  const double h = std::min(1.0 / kMinutesPerDay, (e.EndOccTime - e.BeginOccTime) / 4);
  const double ta = std::max(e.BeginOccTime, t0 - h), tb = std::min(e.EndOccTime, t0 + h);
  Vec3 d0, da, db;
  if (!direction(t0, &d0) || !direction(ta, &da) || !direction(tb, &db)) return track;
  const Vec3 rate = (db - da) / (tb - ta);  // per day
  if (closest_ut) *closest_ut = t0;
  const double minute = 1.0 / kMinutesPerDay;
  const double first = std::floor((t0 - 30 * minute) / minute + 0.5) * minute;
  for (int k = 0; k <= 60; ++k) {
    const double t = first + k * minute;
    Vec3 d;
    if (t >= e.BeginOccTime && t <= e.EndOccTime) {
      direction(t, &d);
    } else {
      d = d0 + (t - t0) * rate;
    }
    ChartMark m;
    m.RaDeg = d.Lon() * kRadToDeg;
    m.DecDeg = d.Lat() * kRadToDeg;
    const long minute_of_day = std::lround((t - std::floor(t)) * kMinutesPerDay) % 1440;
    if (minute_of_day % 10 == 0) {
      char label[16];
      std::snprintf(label, sizeof label, "%02ld:%02ld", minute_of_day / 60, minute_of_day % 60);
      m.Label = label;
    }
    track.push_back(m);
  }
  return track;
}

double CatalogCompleteness(const std::vector<FieldStar>& stars) {
  if (static_cast<int>(stars.size()) < kCompletenessStars) return std::nan("");
  // Counts in half-magnitude bins; the catalog is complete to the faint edge
  // of the fullest one (fainter, the counts fall where the sky's keep rising).
  std::vector<int> counts;
  double brightest = 1e9;
  for (const FieldStar& s : stars) brightest = std::min(brightest, s.V);
  const double first = std::floor(brightest * 2.0) / 2.0;
  for (const FieldStar& s : stars) {
    if (!std::isfinite(s.V)) continue;
    const size_t bin = static_cast<size_t>(std::floor((s.V - first) * 2.0));
    if (bin >= counts.size()) counts.resize(bin + 1, 0);
    ++counts[bin];
  }
  size_t fullest = 0;
  for (size_t k = 0; k < counts.size(); ++k)
    if (counts[k] > counts[fullest]) fullest = k;
  return first + 0.5 * static_cast<double>(fullest + 1);
}

std::string ChartCaption(const FinderChartSpec& request, int field) {
  const std::vector<const FieldStar*> drawn = DrawnStars(request, field);
  const double width = ChartFieldDeg(request, field);
  const std::string name_text = field == 0 ? "Finding field " + WidthText(width)
                                : width > kNarrowFieldDeg
                                    ? "Narrow field " + WidthText(width) + " (" +
                                          WidthText(kNarrowFieldDeg) + " holds only the target)"
                                    : "Narrow field " + WidthText(width);
  const char* name = name_text.c_str();
  if (drawn.empty()) return name_text + ": no catalog star in it";
  const double complete = CatalogCompleteness(request.Stars);
  const std::string catalog =
      std::isnan(complete) ? Formatted("too few catalog stars around to tell its completeness: %zu",
                                       request.Stars.size())
                           : Formatted("catalog complete to about V %.1f", complete);
  size_t others = 0;
  for (const FieldStar* s : drawn) others += IsTarget(request, *s) ? 0 : 1;
  if (others == 0)
    return Formatted("%s: only the target, no other catalog star (%s)", name, catalog.c_str());
  const double limit = drawn.back()->V;
  if (static_cast<int>(drawn.size()) >= kFieldStars[field])
    return Formatted("%s: the brightest %zu stars, to V %.1f (%s)", name, drawn.size(), limit,
                     catalog.c_str());
  if (!std::isnan(complete) && limit > complete + 0.05)
    return Formatted("%s: %zu stars, complete to about V %.1f, a few fainter to V %.1f", name,
                     drawn.size(), complete, limit);
  return Formatted("%s: %zu star%s to V %.1f (%s)", name, drawn.size(),
                   drawn.size() == 1 ? "" : "s", limit, catalog.c_str());
}

std::vector<ChartKeyEntry> ChartKeyOf(const FinderChartSpec& request, int field) {
  std::vector<ChartKeyEntry> key;
  const std::vector<const FieldStar*> drawn = DrawnStars(request, field);
  if (drawn.empty()) return key;
  const double limit = drawn.back()->V;
  for (int m = static_cast<int>(std::floor(limit)); m >= std::ceil(limit - 5.5) && m > -2; --m)
    key.insert(key.begin(), ChartKeyEntry{m, DiscRadius(limit, m), 0, 0});
  // The labels' widths in the chart's font, measured on a scratch surface.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  double width = 0;
  for (const ChartKeyEntry& k : key)
    width += 2 * k.Radius + 3 + TextWidth(cr, std::to_string(k.Magnitude)) + 8;
  const ChartFrame f = ChartFieldFrame(request, field);
  double x = f.Left + f.Size - width;
  for (ChartKeyEntry& k : key) {
    k.X = x + k.Radius;
    k.Y = kKeyY;
    x += 2 * k.Radius + 3 + TextWidth(cr, std::to_string(k.Magnitude)) + 8;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return key;
}

double ChartDiscRadius(const FinderChartSpec& request, int field, double v) {
  const double limit = ChartLimitingMagnitude(request, field);
  return std::isnan(limit) ? std::nan("") : DiscRadius(limit, v);
}

double ChartFieldDeg(const FinderChartSpec& request, int field) {
  if (field == 0) return kWideFieldDeg;
  // A narrow field of the target alone tells it from nothing: widened until
  // a neighbour is in it, as far as 2 degrees.
  if (OthersWithin(request, kNarrowFieldDeg) > 0) return kNarrowFieldDeg;
  for (double width : kNarrowWidthsDeg)
    if (OthersWithin(request, width) > 0) return width;
  return kNarrowFieldDeg;
}

void EventFinderChartRequest(const OccultationEvent& e, FinderChartSpec* request, double* epoch) {
  double closest_ut = e.BeginOccTime;
  request->Track = AsteroidTrack(e, &closest_ut);
  request->RaDeg = e.StarRA * kRadToDeg;
  request->DecDeg = e.StarDec * kRadToDeg;
  *epoch = JulianYearOfMjd(closest_ut);
  request->Title = Formatted("(%d) %s occults %s (mag %.2f), %s UT", e.AsteroidID,
                             TrimmedName(e.AsteroidName).c_str(), StarIdText(e.Star).c_str(),
                             e.Mv * 0.01, DateString(closest_ut, DateHourMinSec).c_str());
  request->TargetLabel = Formatted("%s V %.2f", StarIdText(e.Star).c_str(), e.Mv * 0.01);
}
