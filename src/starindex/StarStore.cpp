/*
 * Puts the store's stars in tree order and selects those near one direction. The selection
 * searches the mapped sky if there is one and otherwise scans the records, so it does not need
 * BuildTree first.
 */
#include "starindex/StarStore.h"

#include "astro/Constants.h"

namespace {
// The one-asteroid trace looks at the stars within this of its direction, in
// right ascension and in declination.
constexpr double kTraceBoxHalfWidthRad = 2.0 * kDegToRad;
}  // namespace

void StarStore::BuildTree() {
  std::vector<uint32_t> order = tree_.Build(stars_.data(), static_cast<uint32_t>(stars_.size()));
  // The tree keeps a pointer to the records and reads node b at b - 1, so they are permuted in
  // place, right after the build.
  Reorder(&order);
}

Status SelectStarsInBox(StarStore* stars, const Vec3& direction, CandidateList* list) {
  const double lon = direction.Lon(), lat = direction.Lat();
  list->count = 0;
  int result = 0;
  if (const StarSky* mapped = stars->MappedSky()) {
    const StarSky::Box box{lon - kTraceBoxHalfWidthRad, lat - kTraceBoxHalfWidthRad,
                           lon + kTraceBoxHalfWidthRad, lat + kTraceBoxHalfWidthRad};
    result = mapped->SearchBoxes(&box, 1, list);
  } else {
    for (int i = 0; i < stars->Count() && result == 0; ++i) {
      StarRecord* s = stars->Item(i);
      if (!(lon - kTraceBoxHalfWidthRad < s->RA() && s->RA() < lon + kTraceBoxHalfWidthRad &&
            lat - kTraceBoxHalfWidthRad < s->Dec() && s->Dec() < lat + kTraceBoxHalfWidthRad))
        continue;
      // Exactly kCandidateCapacity stars still succeed; only one more match sets the failure and
      // ends the scan.
      if (list->count == kCandidateCapacity)
        result = 1;
      else
        list->stars[list->count++] = s;
    }
  }
  if (result == 0) return Status();
  // The scan never gives 2, so a mapped sky exists here.
  if (result == 2) return UnsearchableSky(*stars->MappedSky());
  return Status::Failure(StatusCode::kOutOfRange,
                         "more than " + std::to_string(kCandidateCapacity) +
                             " stars within two degrees: the candidate list cannot hold them");
}
