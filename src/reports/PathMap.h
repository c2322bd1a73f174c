// The path map of an event at a site: the shadow's central line, edges and
// 1-sigma limits over coastlines and borders, the night side shaded, a tick
// every minute (UT) and the site marked; drawn with cairo as SVG (for the HTML
// page) and PNG (for the LaTeX report).
#pragma once

#include <string>
#include <vector>

#include "base/Status.h"

struct GroundPath;
struct OccultationEvent;
struct SiteEntry;
struct SiteRecord;

/// Coastlines and borders as polylines in degrees (tools/make-coastlines.sh).
class Coastlines {
 public:
  struct Line {
    bool border = false;
    std::vector<float> lon, lat;  // degrees
  };
  /// Reads segments: a header line "> coast" or "> border", then lines of
  /// "longitude latitude"; '#' starts a comment line. A bad line's failure
  /// names it.
  Status Read(const std::string& path);
  const std::vector<Line>& Lines() const { return lines_; }

 private:
  std::vector<Line> lines_;
};

/// The texts of a map: its heading, and notes and warnings drawn in a box on
/// the map.
struct MapTexts {
  std::string title, subtitle;
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
};

/// The picture of the accepted event `entry` at `site` (its event carries its
/// ground path); `coastlines` may be null.
struct MapPictures {
  std::string svg, png;  // the files' bytes; empty when drawing failed
};
MapPictures DrawPathMap(const SiteRecord& site, const SiteEntry& entry,
                        const Coastlines* coastlines, const MapTexts& texts);

/// The text in lines no wider than width_px in the maps' font at font_size,
/// cut at spaces; how the maps wrap their headings and notes.
std::vector<std::string> WrapToWidth(const std::string& text, double width_px, double font_size);
/// The width (pixels) of a text in the maps' font.
double TextWidthPx(const std::string& text, double font_size);

/// Map size in pixels (PNG) and points (SVG).
constexpr int kMapWidth = 960;
constexpr int kMapHeight = 640;
