// A team's plan for one event: its stations spread across the predicted path,
// each on its fence line (the line parallel to the central line at the
// station's offset on the fundamental plane). The engine makes it
// (engine/StationPlanner.h), the reports write it (reports/StationPlanReport.h).
#pragma once

#include <string>
#include <vector>

/// A site the team brings: where it is and how far it may move.
struct StationSite {
  std::string name;
  double lon_deg = 0, lat_deg = 0;  // east longitude, geodetic latitude
  double height_m = 0;              // above the ellipsoid
  double travel_km = 0;             // 0: fixed, it stays where it is
};

/// How a station came to stand where it does.
enum StationKind {
  kFreeStation = 0,   // placed by the plan on its target offset
  kFixedSite = 1,     // a given site that does not move (TRAVEL_KM 0)
  kMovedSite = 2,     // a given site moved to a target's fence line
  kUnreachedSite = 3  // a given mobile site that reaches no open target: it stays
};

/// A point of a fence line on the ground.
struct FencePoint {
  bool valid = false;  // the line meets the ground there
  double t_ut = 0;     // MJD (UT): the shadow's axis passes the point
  double lon_deg = 0;  // east longitude, -180 to 180
  double lat_deg = 0;  // geodetic latitude
  double star_alt_deg = 0, sun_alt_deg = 0;
};

struct PlannedStation {
  std::string name;
  StationKind kind = kFreeStation;
  double offset_km = 0;  // across the central line, positive on the plan's positive side
  double target_km = 0;  // the rule's target offset it fills
  double height_m = 0;
  double moved_km = 0;            // ground distance from the given site to its point
  double probability = 0;         // percent chance of a positive chord there
  FencePoint point;               // the suggested point
  std::vector<FencePoint> fence;  // the fence line at the station's height, in time order
};

struct StationPlan {
  double radius_km = 0, sigma_km = 0;
  const char* positive_side = "north";  // what a positive offset means: north or east
  const char* negative_side = "south";
  std::vector<PlannedStation> stations;  // by offset, the positive side first
  std::vector<double> targets_km;        // the rule's offsets, by offset
  double expected_chords = 0;            // the plan's expected positive chords (distinct lines)
  double expected_stations = 0;          // its expected positive stations
  double at_least_one = 0;               // percent chance of one positive chord or more
  double central_chords = 0;             // all the stations on the central line: one line
  double central_stations = 0;           //   (its positive stations, all at once or none)
};
