// What every star-source reader hands its stars to and reports: the sink, the
// conversion's counts, and the epoch of every converted catalog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "starcat/StarCatalogFile.h"

/// The epoch of every converted catalog (Julian year).
constexpr double kCatalogEpoch = 2000.0;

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
