// What an observer brings back from an occultation: where the station stood and
// when the star went out and came back, or that it did not (read by
// catalogs/ObservationsFile from the observations CSV and from the networks'
// text lists of timings).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

/// The outcome a station reports.
enum class ObservationResult : uint8_t {
  kPositive = 0,  // the star disappeared and reappeared: a chord
  kMiss = 1,      // watched through the event, no disappearance: a constraint
  kClouded = 2,   // no data: neither a chord nor a constraint
  kFailed = 3,    // equipment or timing failure: neither
};

/// One station's report of one event.
struct Observation {
  std::string where;  // "file:line", for the messages that concern it
  // The event: the asteroid, and the UT day of the event (MJD of 0h UT).
  int32_t asteroid_number = 0;  // 0 when the row names the asteroid only
  std::string asteroid_name;
  double event_day_mjd = std::nan("");
  std::string observer;
  double lon_deg = 0;   // east positive, WGS84 geodetic
  double lat_deg = 0;   // geodetic
  double height_m = 0;  // above the WGS84 ellipsoid
  ObservationResult result = ObservationResult::kClouded;
  // Positive chords: the disappearance (D) and reappearance (R) in UTC, MJD,
  // with their 1-sigma in seconds. NaN for anything but a positive.
  double disappear_utc = std::nan("");
  double reappear_utc = std::nan("");
  double disappear_sigma_s = std::nan("");
  double reappear_sigma_s = std::nan("");
  // A miss: the span the station watched (MJD UTC), NaN when not reported.
  double watched_from_utc = std::nan("");
  double watched_to_utc = std::nan("");
  std::string method;  // "video", "visual", "drift scan", ... as reported
  // What only some formats give or say otherwise (the text lists of timings).
  std::string place;                    // the station's nearest town or landmark, "" when not given
  bool height_above_sea_level = false;  // height_m is above mean sea level, not the ellipsoid
};
