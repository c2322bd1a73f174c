#include "reports/ProfilePlot.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// km on the plane to pixels: east to the left, north up.
struct View {
  double cx = 0, cy = 0, scale = 1, px0 = 0, py0 = 0;
  double X(double x) const { return px0 - (x - cx) * scale; }
  double Y(double y) const { return py0 - (y - cy) * scale; }
};

void EllipsePath(cairo_t* cr, const View& v, double x, double y, double a, double b, double pa) {
  const double th = pa * M_PI / 180.0;
  for (int k = 0; k <= 360; ++k) {
    const double phi = 2 * M_PI * k / 360.0;
    const double m = a * std::cos(phi), n = b * std::sin(phi);
    const double px = x + m * std::sin(th) + n * std::cos(th);
    const double py = y + m * std::cos(th) - n * std::sin(th);
    if (k == 0)
      cairo_move_to(cr, v.X(px), v.Y(py));
    else
      cairo_line_to(cr, v.X(px), v.Y(py));
  }
  cairo_close_path(cr);
}

void Arrow(cairo_t* cr, double x1, double y1, double x2, double y2) {
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
  const double ang = std::atan2(y2 - y1, x2 - x1);
  cairo_move_to(cr, x2, y2);
  cairo_line_to(cr, x2 - 10 * std::cos(ang - 0.4), y2 - 10 * std::sin(ang - 0.4));
  cairo_line_to(cr, x2 - 10 * std::cos(ang + 0.4), y2 - 10 * std::sin(ang + 0.4));
  cairo_close_path(cr);
  cairo_fill(cr);
}

void Text(cairo_t* cr, double x, double y, const std::string& s, double size, bool bold = false) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
}

void Draw(cairo_t* cr, const ProfilePlotData& d) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // The extent: every chord, the fitted and the predicted limbs.
  double lo_x = -d.predicted_diameter_km / 2, hi_x = -lo_x, lo_y = lo_x, hi_y = hi_x;
  auto take = [&](double x, double y) {
    lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x), lo_y = std::min(lo_y, y),
    hi_y = std::max(hi_y, y);
  };
  for (const auto& c : d.chords) take(c.x1, c.y1), take(c.x2, c.y2);
  if (d.fitted) {
    take(d.x - d.a, d.y - d.a);
    take(d.x + d.a, d.y + d.a);
  }
  const double span = std::max({hi_x - lo_x, hi_y - lo_y, 10.0}) * 1.35;
  const double left = 40, top = 80, width = kProfileWidth - 300, height = kProfileHeight - 130;
  View v;
  v.cx = (lo_x + hi_x) / 2, v.cy = (lo_y + hi_y) / 2;
  v.scale = std::min(width, height) / span;
  v.px0 = left + width / 2, v.py0 = top + height / 2;
  cairo_rectangle(cr, left, top, width, height);
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.98);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.65);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_rectangle(cr, left, top, width, height);
  cairo_clip(cr);
  // The misses first: a long line each, dashed.
  const double far = span * 2;
  const double dash[] = {8, 5};
  cairo_set_line_width(cr, 1.6);
  for (const auto& m : d.misses) {
    const double dx = m.x2 - m.x1, dy = m.y2 - m.y1, len = std::hypot(dx, dy);
    const double ux = len > 0 ? dx / len : d.motion_ux, uy = len > 0 ? dy / len : d.motion_uy;
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
    const double s1 = std::max(-far, -len * 0 - far), s2 = std::min(far, len + far);
    cairo_move_to(cr, v.X(m.x1 + ux * s1), v.Y(m.y1 + uy * s1));
    cairo_line_to(cr, v.X(m.x1 + ux * s2), v.Y(m.y1 + uy * s2));
    cairo_stroke(cr);
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  // The predicted limb about the predicted centre, and its centre.
  if (d.predicted_diameter_km > 0) {
    cairo_set_source_rgb(cr, 0.15, 0.45, 0.15);
    cairo_set_line_width(cr, 1.4);
    const double pd[] = {3, 3};
    cairo_set_dash(cr, pd, 2, 0);
    EllipsePath(cr, v, 0, 0, d.predicted_diameter_km / 2, d.predicted_diameter_km / 2, 0);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  if (d.predicted_diameter_km > 0) {
    // The predicted path's edges.
    const double r = d.predicted_diameter_km / 2;
    const double ed[] = {2, 4};
    cairo_set_dash(cr, ed, 2, 0);
    cairo_set_source_rgba(cr, 0.15, 0.45, 0.15, 0.6);
    cairo_set_line_width(cr, 1);
    for (const double side : {-1.0, 1.0}) {
      const double ox = -d.motion_uy * r * side, oy = d.motion_ux * r * side;
      cairo_move_to(cr, v.X(ox - d.motion_ux * far), v.Y(oy - d.motion_uy * far));
      cairo_line_to(cr, v.X(ox + d.motion_ux * far), v.Y(oy + d.motion_uy * far));
      cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  cairo_set_source_rgb(cr, 0.15, 0.45, 0.15);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, v.X(0) - 7, v.Y(0));
  cairo_line_to(cr, v.X(0) + 7, v.Y(0));
  cairo_move_to(cr, v.X(0), v.Y(0) - 7);
  cairo_line_to(cr, v.X(0), v.Y(0) + 7);
  cairo_stroke(cr);
  // The fitted limb's band and the limb.
  if (d.fitted) {
    const size_t n = d.band_low_km.size();
    if (n > 2 && d.band_high_km.size() == n) {
      for (size_t k = 0; k <= n; ++k) {
        const double phi = 2 * M_PI * static_cast<double>(k % n) / static_cast<double>(n);
        const double r = d.band_high_km[k % n];
        const double px = v.X(d.x + r * std::cos(phi)), py = v.Y(d.y + r * std::sin(phi));
        k == 0 ? cairo_move_to(cr, px, py) : cairo_line_to(cr, px, py);
      }
      cairo_close_path(cr);
      for (size_t k = n + 1; k-- > 0;) {
        const double phi = 2 * M_PI * static_cast<double>(k % n) / static_cast<double>(n);
        const double r = d.band_low_km[k % n];
        const double px = v.X(d.x + r * std::cos(phi)), py = v.Y(d.y + r * std::sin(phi));
        k == n ? cairo_move_to(cr, px, py) : cairo_line_to(cr, px, py);
      }
      cairo_close_path(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_set_source_rgba(cr, 0.85, 0.35, 0.1, 0.25);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.8, 0.25, 0.05);
    cairo_set_line_width(cr, 2);
    EllipsePath(cr, v, d.x, d.y, d.a, d.b, d.pa_deg);
    cairo_stroke(cr);
    cairo_arc(cr, v.X(d.x), v.Y(d.y), 4, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  // The chords, their ends' error bars, their numbers.
  for (size_t i = 0; i < d.chords.size(); ++i) {
    const auto& c = d.chords[i];
    const double dx = c.x2 - c.x1, dy = c.y2 - c.y1, len = std::hypot(dx, dy);
    const double ux = len > 0 ? dx / len : d.motion_ux, uy = len > 0 ? dy / len : d.motion_uy;
    cairo_set_source_rgb(cr, 0.1, 0.2, 0.7);
    cairo_set_line_width(cr, 2.2);
    cairo_move_to(cr, v.X(c.x1), v.Y(c.y1));
    cairo_line_to(cr, v.X(c.x2), v.Y(c.y2));
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.2);
    const double ends[2][3] = {{c.x1, c.y1, c.sigma1_km}, {c.x2, c.y2, c.sigma2_km}};
    for (const auto& e : ends) {
      const double ax = e[0] - ux * e[2], ay = e[1] - uy * e[2];
      const double bx = e[0] + ux * e[2], by = e[1] + uy * e[2];
      cairo_set_source_rgb(cr, 0.9, 0.1, 0.1);
      cairo_move_to(cr, v.X(ax), v.Y(ay));
      cairo_line_to(cr, v.X(bx), v.Y(by));
      cairo_stroke(cr);
      for (const double* p : {&ax, &bx}) {
        const double qx = p == &ax ? ax : bx, qy = p == &ax ? ay : by;
        cairo_move_to(cr, v.X(qx) - 3 * uy, v.Y(qy) - 3 * ux);
        cairo_line_to(cr, v.X(qx) + 3 * uy, v.Y(qy) + 3 * ux);
        cairo_stroke(cr);
      }
    }
    cairo_set_source_rgb(cr, 0.1, 0.2, 0.7);
    Text(cr, v.X(c.x2) + 4, v.Y(c.y2) - 4, std::to_string(i + 1), 12);
  }
  cairo_restore(cr);
  // The compass (north up, east left) and the motion, top left in the panel.
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_line_width(cr, 1.5);
  const double cx = left + 50, cy = top + 70;
  Arrow(cr, cx, cy, cx, cy - 45);
  Arrow(cr, cx, cy, cx - 45, cy);
  Text(cr, cx - 5, cy - 50, "N", 14, true);
  Text(cr, cx - 62, cy + 5, "E", 14, true);
  cairo_set_source_rgb(cr, 0.1, 0.2, 0.7);
  const double mx = left + width - 80, my = top + 70;
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, mx - 70, my - 45, 140, 90);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.1, 0.2, 0.7);
  Arrow(cr, mx + 30 * d.motion_ux, my + 30 * d.motion_uy, mx - 30 * d.motion_ux,
        my - 30 * d.motion_uy);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  Text(cr, mx - 50, my + 38, "shadow's motion", 12);
  // The scale bar: a round length near a fifth of the panel.
  const double target = span / 5;
  const double steps[] = {1, 2, 5, 10, 20, 25, 50, 100, 200, 500, 1000};
  double bar = steps[0];
  for (double s : steps)
    if (s <= target) bar = s;
  const double bx = left + 20, by = top + height - 25;
  cairo_set_line_width(cr, 3);
  cairo_move_to(cr, bx, by);
  cairo_line_to(cr, bx + bar * v.scale, by);
  cairo_stroke(cr);
  char label[64];
  std::snprintf(label, sizeof label, "%g km", bar);
  Text(cr, bx, by - 8, label, 13);
  // The headings and the legend.
  cairo_set_source_rgb(cr, 0, 0, 0);
  Text(cr, 20, 32, d.title, 18, true);
  Text(cr, 20, 58, d.subtitle, 13);
  const double lx = left + width + 20;
  double ly = top + 20;
  auto entry = [&](double r, double g, double b, bool dashed, double w, const std::string& what) {
    cairo_set_source_rgb(cr, r, g, b);
    cairo_set_line_width(cr, w);
    const double dd[] = {6, 4};
    cairo_set_dash(cr, dd, dashed ? 2 : 0, 0);
    cairo_move_to(cr, lx, ly - 4);
    cairo_line_to(cr, lx + 34, ly - 4);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, lx + 42, ly, what, 12);
    ly += 24;
  };
  Text(cr, lx, ly, "Legend", 14, true);
  ly += 26;
  entry(0.1, 0.2, 0.7, false, 2.2, "observed chord (D to R)");
  entry(0.9, 0.1, 0.1, false, 1.2, "timing 1-sigma");
  entry(0.45, 0.45, 0.45, true, 1.6, "miss");
  if (d.fitted) entry(0.8, 0.25, 0.05, false, 2, d.fit_label);
  if (d.fitted && !d.band_low_km.empty()) {
    cairo_set_source_rgba(cr, 0.85, 0.35, 0.1, 0.25);
    cairo_rectangle(cr, lx, ly - 12, 34, 12);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, lx + 42, ly, "fitted limb's 1-sigma", 12);
    ly += 24;
  }
  char predicted[96];
  std::snprintf(predicted, sizeof predicted, "predicted limb (%.0f km)", d.predicted_diameter_km);
  entry(0.15, 0.45, 0.15, true, 1.4, predicted);
  entry(0.35, 0.6, 0.35, true, 1, "predicted path's edges");
  cairo_set_source_rgb(cr, 0.15, 0.45, 0.15);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, lx + 10, ly - 5);
  cairo_line_to(cr, lx + 24, ly - 5);
  cairo_move_to(cr, lx + 17, ly - 12);
  cairo_line_to(cr, lx + 17, ly + 2);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  Text(cr, lx + 42, ly, "predicted centre", 12);
  ly += 34;
  Text(cr, lx, ly, "Chords", 14, true);
  ly += 22;
  for (size_t i = 0; i < d.chords.size() && ly < kProfileHeight - 20; ++i, ly += 18)
    Text(cr, lx, ly, std::to_string(i + 1) + "  " + d.chords[i].label, 11);
  for (size_t i = 0; i < d.misses.size() && ly < kProfileHeight - 20; ++i, ly += 18)
    Text(cr, lx, ly, "miss  " + d.misses[i].label, 11);
  if (!d.notes.empty()) {
    ly += 14;
    Text(cr, lx, ly, "Fit", 14, true);
    ly += 22;
    for (size_t i = 0; i < d.notes.size() && ly < kProfileHeight - 10; ++i, ly += 18)
      Text(cr, lx, ly, d.notes[i], 11);
  }
}

}  // namespace

ProfilePictures DrawProfilePlot(const ProfilePlotData& data) {
  ProfilePictures out;
  cairo_surface_t* svg =
      cairo_svg_surface_create_for_stream(Append, &out.svg, kProfileWidth, kProfileHeight);
  cairo_t* cr = cairo_create(svg);
  Draw(cr, data);
  cairo_destroy(cr);
  cairo_surface_finish(svg);
  if (cairo_surface_status(svg) != CAIRO_STATUS_SUCCESS) out.svg.clear();
  cairo_surface_destroy(svg);
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kProfileWidth, kProfileHeight);
  cr = cairo_create(image);
  Draw(cr, data);
  cairo_destroy(cr);
  if (cairo_surface_write_to_png_stream(image, Append, &out.png) != CAIRO_STATUS_SUCCESS)
    out.png.clear();
  cairo_surface_destroy(image);
  return out;
}
