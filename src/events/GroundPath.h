// An event's shadow on the ground, sampled for the maps and KML files: the
// central line, the two shadow edges and the lines one and three path
// uncertainties (1 and 3 sigma) outside the edges.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "starcat/StarId.h"

/// The lines of a ground path, by their offset from the central line on the
/// fundamental plane: left and right of the shadow's motion.
enum PathLine {
  kCentralLine = 0,
  kLeftEdge = 1,         // +radius
  kRightEdge = 2,        // -radius
  kLeftSigma = 3,        // +(radius + path uncertainty)
  kRightSigma = 4,       // -(radius + path uncertainty)
  kLeftThreeSigma = 5,   // +(radius + 3 path uncertainties)
  kRightThreeSigma = 6,  // -(radius + 3 path uncertainties)
};
constexpr int kPathLineCount = 7;

/// Where the lines stand on the ground at one instant.
struct PathSample {
  double t_ut = 0;  // MJD (UT)
  /// The line meets the Earth there, the star is above the horizon and the Sun
  /// no higher than the run's limit.
  std::array<bool, kPathLineCount> visible{};
  std::array<bool, kPathLineCount> on_earth{};  // the line meets the Earth (lon, lat hold)
  std::array<double, kPathLineCount> lon{};     // rad, east positive, [-pi, pi)
  std::array<double, kPathLineCount> lat{};     // rad, geodetic
  // The star's and the Sun's altitude (degrees) there, where the line meets the Earth.
  std::array<double, kPathLineCount> star_alt_deg{};
  std::array<double, kPathLineCount> sun_alt_deg{};
};

struct GroundPath {
  std::vector<PathSample> samples;  // in time order
  std::vector<PathSample> minutes;  // at the whole minutes (UT) of the event
  double mid_ut = 0;                // MJD (UT), the middle of the event
  double subsolar_lon = 0;          // rad, the point below the Sun at mid_ut
  double subsolar_lat = 0;          // rad
  double max_sun_alt_deg = 0;       // the Sun limit the samples were taken with
};

/// A point of an event's central line on the ground.
struct GroundPoint {
  double t_ut = 0;     // MJD (UT)
  double lon_deg = 0;  // east longitude, -180 to 180
  double lat_deg = 0;  // geodetic latitude
  // The Sun's altitude there (degrees, on the geodetic vertical, the Sun of
  // the event's middle: within half a degree), NaN where not computed.
  double sun_alt_deg = std::nan("");
};

/// What an event says without a site (engine/EventSummary computes it).
struct EventSummary {
  double closest_ut = 0;             // MJD (UT): the axis nearest the geocentre
  double closest_km = 0;             // that distance, on the fundamental plane
  std::vector<GroundPoint> line;     // the central line every `step_s`, where it meets the Earth
  std::vector<GroundPoint> minutes;  // and at the whole minutes (UT)
};

/// A shadow followed by the one-asteroid mode, for its KML file.
struct TracedPath {
  int32_t asteroid = 0;
  std::string asteroid_name;
  double diameter_km = 0;
  StarId star;
  double star_mv = 0;
  double magnitude = 0;  // the asteroid's
  double drop = 0;       // magnitudes
  double sigma_km = 0;   // path uncertainty
  GroundPath path;
};
