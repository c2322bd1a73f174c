// The planner service's questions, read from a request's parameters: every
// value checked against one table (its kind, range and default), so that a bad
// request is answered with the parameter it got wrong and nothing is guessed.
#pragma once

#include <limits>
#include <map>
#include <string>

/// No bound on a value the question leaves open.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

/// The parameters of a request, as the HTTP library gives them (a name may come twice).
using QueryParams = std::multimap<std::string, std::string>;

/// What was wrong with a request: the parameter and why; empty when it was sound.
struct QueryError {
  std::string parameter;
  std::string message;
  bool ok() const { return message.empty(); }
};

/// Events whose central line passes within `km` of a place, as `--list --near` asks.
struct NearQuery {
  double lon_deg = 0, lat_deg = 0;  // east longitude -180..360, geodetic latitude
  double km = 100;                  // the central line's ground distance from the place
  double from_mjd = -kUnbounded;    // closest approach from (UTC, MJD) ...
  double to_mjd = kUnbounded;       // ... up to, not including
  double brighter = kUnbounded;     // the star's V below this
  double min_drop = -kUnbounded;    // magnitudes
  double min_probability = 0;       // percent, at the place
  bool night = false;               // the Sun below sun_below_deg, the star above star_above_deg
  double sun_below_deg = -12;
  double star_above_deg = 10;
  int limit = 200;             // the most events answered
  std::string name = "Place";  // the place's name in its downloads (a site's name)
};

/// Events whose central line crosses a box of longitude and latitude in a period
/// (the whole Earth: every event of the period).
struct RegionQuery {
  double lon_min = -180, lon_max = 180;  // lon_min > lon_max: the box crosses 180
  double lat_min = -90, lat_max = 90;
  double from_mjd = -kUnbounded, to_mjd = kUnbounded;
  double brighter = kUnbounded;
  int limit = 200;
};

/// The bound on `limit` (and the default of the page's questions).
constexpr int kMaxQueryResults = 2000;

QueryError ParseNearQuery(const QueryParams& params, NearQuery* out);
QueryError ParseRegionQuery(const QueryParams& params, RegionQuery* out);
/// The whole Earth in a period (from and to required): a region of every place.
QueryError ParsePeriodQuery(const QueryParams& params, RegionQuery* out);

/// An event's name in the service: the file's place among those served and the
/// record's ordinal in it ("0-406"); false for anything else.
bool ParseEventId(const std::string& text, int* file, long* record);
