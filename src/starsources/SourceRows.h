// What every star-source reader does with a converted star: the magnitude
// limit, the record check, the hand-over to the sink and the summary's notes.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "base/Status.h"
#include "starcat/StarCatalogFile.h"
#include "starcat/StarSink.h"

namespace starcat_detail {

/// True when a star of magnitude v is kept: counts the fainter ones and those
/// without a magnitude.
inline bool Keep(double v, double max_v, ConversionStats* stats) {
  if (std::isnan(v)) {
    ++stats->NoMagnitude;
    return false;
  }
  if (v > max_v) {
    ++stats->Fainter;
    return false;
  }
  return true;
}

/// Checks a star and hands it over; a failure is placed at `where` (the
/// file and its line or record).
inline Status Emit(const CatalogStar& star, const StarSink& sink, ConversionStats* stats,
                   const Status& where) {
  if (std::string bad = CheckCatalogStar(star); !bad.empty())
    return where.Fail(StatusCode::kOutOfRange, std::move(bad));
  if (!sink(star)) return where.Fail(StatusCode::kCannotWrite, "the catalog could not be written");
  ++stats->Written;
  return Status();
}

/// A line of the summary when count is not 0: "<count> <text>".
inline void Note(ConversionStats* stats, uint64_t count, const std::string& text) {
  if (count > 0) stats->Notes.push_back(std::to_string(count) + " " + text);
}

}  // namespace starcat_detail
