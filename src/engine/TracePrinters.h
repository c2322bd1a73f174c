// What the one-asteroid trace prints: the event blocks (shared by every output)
// and its three outputs, a ground-track table (OutputType 0), POV-Ray scene lines
// (1) and shadow-path lines (2). They print what engine/TraceStep computed and
// compute nothing themselves.
#pragma once

#include <memory>

#include "astro/Vec3.h"
#include "engine/ShadowGeometry.h"
#include "engine/TraceStep.h"

struct AsteroidRecord;
struct StarRecord;

/// The star's place (rad) as the trace blocks print it after the star's name:
/// " RA = <h m s> Dec = <d m s> RA = <deg> Dec = <deg>" and the line's end.
void PrintStarPlace(double ra_rad, double dec_rad);

/// The header of an event: the asteroid, the star's places and motion, the Earth
/// (barycentric, AU) for its parallax, the circumstances, up to the date line.
void PrintTraceEventStart(const AsteroidRecord& asteroid, const StarRecord& star,
                          const TraceStep& step, const Vec3& earth_barycentric_au,
                          const EventCircumstances& circumstances);
void PrintTraceEventEnd();

/// The header of an extra-radius block (a shadow passing near the Earth),
/// sub_star_lon_rad and sub_star_lat_rad the point below the star.
void PrintExtraEventStart(const AsteroidRecord& asteroid, const StarRecord& star,
                          const TraceStep& step, const EventCircumstances& circumstances,
                          double sub_star_lon_rad, double sub_star_lat_rad);
/// One step of an extra-radius block: the time, the star and the axis's distance.
void PrintExtraStep(const StarRecord& star, const TraceStep& step);
void PrintExtraEventEnd();

/// One of the trace's outputs.
class TracePrinter {
 public:
  /// The output of an OutputType: 0, 1 or 2; any other prints the event blocks alone.
  static std::unique_ptr<TracePrinter> ForOutputType(int output_type, double max_sun_alt_deg);
  virtual ~TracePrinter() = default;

  /// After an event's header: the output's own lines (ground: where the shadow
  /// meets the ground at its first step).
  virtual void Header(const TraceStep& step, const TraceGround& ground) const;
  /// Whether the steps print the shadow's edges (computed one step behind).
  virtual bool WantsEdges() const { return true; }
  /// A step on the ground; `marker` counts the on-Earth steps of all stars.
  virtual void Step(const TraceStep& step, const TraceGround& ground, const TraceEdges& edges,
                    int marker) const;
};
