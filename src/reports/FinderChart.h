// The finder chart of an event: two fields around the star (a wide one to find
// the field, a narrow one to put the star on the chip), north up and east left
// as on the sky (mirrored for a diagonal), the stars of the run's catalog sized
// by magnitude with a key, the narrow field's brightest neighbours named, the
// catalog's completeness said, the target marked, and the asteroid's track over the hour
// around the event with a tick every ten minutes; drawn with cairo as SVG and PNG.
#pragma once

#include <string>
#include <vector>

#include "starcat/FieldStars.h"

struct OccultationEvent;

/// A place of the asteroid on the chart; a non-empty label gets a tick.
struct ChartMark {
  double RaDeg = 0, DecDeg = 0;
  std::string Label;
};

struct FinderChartSpec {
  double RaDeg = 0, DecDeg = 0;  // the target, at the centre of both fields
  std::string Title;             // the heading
  std::string TargetLabel;       // "HIP 27989 V 0.42"
  std::vector<FieldStar> Stars;  // brightest first, covering the wide field
  std::vector<ChartMark> Track;  // in time order
  bool Mirror = false;           // east on the right: the view through a diagonal
};

struct ChartPictures {
  std::string svg, png;  // the files' bytes; empty when drawing failed
  std::string error;     // then why, in cairo's words ("SVG: out of memory")
};
ChartPictures DrawFinderChart(const FinderChartSpec& request);

struct OccultationEvent;
/// The chart of an event as `umbracast-stars chart --event` draws it: the
/// star's place, the asteroid's track, the heading and the target's label, and
/// the epoch (Julian year) of the closest approach for the field's stars.
void EventFinderChartRequest(const OccultationEvent& e, FinderChartSpec* request, double* epoch);

/// The picture's size (pixels, points for SVG) and the fields' widths.
constexpr int kChartWidth = 1200;
constexpr int kChartHeight = 690;
constexpr double kWideFieldDeg = 5.0;
constexpr double kNarrowFieldDeg = 0.5;
/// At most this many stars are drawn in a field (brightest first), so that a
/// field stays legible whatever the catalog's depth; the faintest drawn is the
/// field's limiting magnitude.
constexpr int kWideFieldStars = 350;
constexpr int kNarrowFieldStars = 120;
/// The narrow field names this many of its brightest stars besides the target.
constexpr int kNarrowFieldLabels = 4;
/// Fewer stars around the target than this tell no completeness.
constexpr int kCompletenessStars = 100;
/// The stars a chart needs from the catalog: within this radius (degrees) of
/// the target (the wide field's corners).
constexpr double kChartReachDeg = kWideFieldDeg * 0.75;

/// One field's frame: a gnomonic projection about the target.
struct ChartFrame {
  double Ra0Rad = 0, Dec0Rad = 0;
  double CentreX = 0, CentreY = 0;  // the target's pixel
  double PixelsPerRad = 1;
  bool Mirror = false;
  double Left = 0, Top = 0, Size = 0;  // the square panel
};
/// Field 0 the wide one, 1 the narrow one.
ChartFrame ChartFieldFrame(const FinderChartSpec& request, int field);
/// A field's width (degrees): the narrow one kNarrowFieldDeg, widened to 1 or
/// 2 degrees (the first that holds one) when no star but the target is in it.
double ChartFieldDeg(const FinderChartSpec& request, int field);
/// The pixel of a place: north up, east left (right when mirrored). False for
/// a place 90 degrees or more from the centre.
bool ChartPixel(const ChartFrame& frame, double ra_deg, double dec_deg, double* x, double* y);
/// The faintest magnitude a field of the request shows (its kWide/NarrowFieldStars
/// brightest stars inside the panel), or NaN when it shows none.
double ChartLimitingMagnitude(const FinderChartSpec& request, int field);

/// The key of a field's disc sizes, right-aligned above its panel: a disc a
/// whole magnitude from the faintest drawn up to 5 brighter, each as large as
/// a star of that V is drawn (pixels).
struct ChartKeyEntry {
  int Magnitude = 0;
  double Radius = 0, X = 0, Y = 0;
};
std::vector<ChartKeyEntry> ChartKeyOf(const FinderChartSpec& request, int field);
/// The radius (pixels) a star of magnitude v is drawn with in the field; NaN
/// for a field that shows no star.
double ChartDiscRadius(const FinderChartSpec& request, int field, double v);

/// The magnitude to which the catalog holds every star around the target, from
/// its own counts (`stars`, the chart's): the faint edge of the fullest
/// half-magnitude bin, where the counts turn over. NaN for fewer than
/// kCompletenessStars stars.
double CatalogCompleteness(const std::vector<FieldStar>& stars);
/// The caption under a field: its stars and how deep they go against the
/// catalog's completeness ("Narrow field 30': 3 stars to V 10.3 (catalog
/// complete to about V 10.5)"), or that it holds only the target.
std::string ChartCaption(const FinderChartSpec& request, int field);

/// The asteroid's geocentric places from the event's stored path over the hour
/// around its closest approach to the star: a place a minute, a label every
/// ten minutes of UT ("08:20"). The path's series hold only the event's span:
/// beyond it the track goes on straight at the motion of its closest approach
/// (an hour bends it by far less than a chart's pixel).
/// *closest_ut (when not null) takes the time (MJD, UT) of the closest approach.
std::vector<ChartMark> AsteroidTrack(const OccultationEvent& e, double* closest_ut = nullptr);
