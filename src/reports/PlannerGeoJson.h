// GeoJSON of what the planner service draws on its map: the coastlines of the
// program's own file and an event's lines on the ground (RFC 7946: longitude,
// latitude in degrees).
#pragma once

#include <string>

#include "events/GroundPath.h"

class Coastlines;

/// The coastlines and borders as a FeatureCollection of LineStrings, each with
/// the property `border` (true for a border); longitudes and latitudes to 1e-4 degree.
std::string CoastlinesGeoJson(const Coastlines& coastlines);

/// The path's seven lines as a FeatureCollection: one MultiLineString a line
/// with properties `kind` (central, limit, sigma1, sigma3) and `side` (left or
/// right of the motion, none for the central line); a run of a line is where it
/// meets the Earth with the star up, its longitudes unwrapped across 180 so that
/// a map draws it whole; to 1e-5 degree (1 m).
std::string GroundPathGeoJson(const GroundPath& path);
