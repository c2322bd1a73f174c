// Observing sites: an observer's place and the selection rules of its report (read
// by catalogs/SitesFileReader: 14 white-space separated columns per line, then
// optionally the time zone and the height).
#pragma once

#include <cstdint>
#include <string>

#include "base/TwoPhaseList.h"

/// Report formats of OutputTypes.
enum SiteOutputType : uint32_t { kTextReport = 1, kLatexReport = 2, kHtmlReport = 4 };

struct SiteRecord {
  std::string SiteName;
  std::string EMail;
  uint32_t OutputTypes = 0;         // bit set of SiteOutputType
  uint32_t SortTypes = 0;           // bit set of report orderings
  float Longitude = 0;              // degrees, east positive
  float Latitude = 0;               // degrees
  double MaxDistance = 0;           // km beyond half the diameter
  float MaxStarMagnitude = 0;       // the largest float: no limit
  double MinDuration = 0;           // s
  double SunElevation = 0;          // degrees
  double MinDrop = 0;               // magnitudes
  double MinProbability = 0;        // percent
  double MinCenterProbability = 0;  // percent
  double MinStarElevation = 0;      // degrees
  std::string TimeZone;             // tz database name (Europe/Rome); empty: UT only
  double HeightM = 0;               // metres above the reference ellipsoid
};

/// Sites prepended while read; frozen into an array in reverse file order.
using SiteList = TwoPhaseList<SiteRecord>;
