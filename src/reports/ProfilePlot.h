// The profile plot of a reduced occultation: the chords with their timing
// error bars, the misses dashed, the fitted limb with its 1-sigma band, the
// predicted centre and limb, the shadow's motion, north and east and a km
// scale, drawn with cairo as SVG and PNG. North is up and east to the left, as
// the asteroid stands on the sky.
#pragma once

#include <string>
#include <vector>

struct ProfilePlotData {
  std::string title, subtitle;
  struct Chord {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // D and R (km, x east, y north)
    double sigma1_km = 0, sigma2_km = 0;    // along the chord
    std::string label;
  };
  struct Miss {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string label;
  };
  std::vector<Chord> chords;
  std::vector<Miss> misses;
  bool fitted = false;
  double x = 0, y = 0, a = 0, b = 0, pa_deg = 0;  // the fitted limb
  // The 1-sigma band: the limb's distance from the fitted centre at angles
  // 2 pi k / n from east through north, its 16th and 84th percentiles.
  std::vector<double> band_low_km, band_high_km;
  // The event's diameter: its limb about the predicted centre (0, 0) and the
  // predicted path's edges, parallel to the motion.
  double predicted_diameter_km = 0;
  double motion_ux = 1, motion_uy = 0;
  std::string fit_label;           // "fitted limb 80.1 x 55.2 km" and the like
  std::vector<std::string> notes;  // the fit's figures, listed under the legend
};

struct ProfilePictures {
  std::string svg, png;  // empty when drawing failed
};

ProfilePictures DrawProfilePlot(const ProfilePlotData& data);

constexpr int kProfileWidth = 900;
constexpr int kProfileHeight = 760;
