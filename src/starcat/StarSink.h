// What every star-source reader hands its stars to and reports: the sink and
// the conversion's counts (every converted catalog is at kCatalogEpochYear).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "starcat/StarCatalogFile.h"

/// Takes one converted star; false stops the conversion (a write failed).
using StarSink = std::function<bool(const CatalogStar&)>;

/// What a conversion read and did, for its summary.
struct ConversionStats {
  uint64_t Read = 0;     // records or rows read
  uint64_t Written = 0;  // stars handed to the sink
  uint64_t Fainter = 0;  // left out by --max-mag
  uint64_t NoMagnitude = 0;
  std::vector<std::string> Notes;  // one line each: what was handled specially and how often
};
