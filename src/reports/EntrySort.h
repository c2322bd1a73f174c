// The orders of a site's report tables: by time, asteroid, drop, distance and
// the rest, each a key of the site entry.
#pragma once

struct SiteEntry;

/// Sort orders of SortTypes, in the order their tables are written.
enum SortType {
  kSortByTime = 1,
  kSortByAsteroid = 2,
  kSortByDrop = 4,
  kSortByDistance = 8,
  kSortByDuration = 16,
  kSortByProbability = 32,
  kSortByCenterProbability = 64,
  kSortByStarMagnitude = 128,
  kSortByUncertainty = 256,
};

const char* SortName(int type);
/// +1, -1 or 0 by the key of the sort type (NearestTime for unknown types);
/// 0 also for any comparison with a NaN.
int CompareEntries(const SiteEntry* x, const SiteEntry* y, int type);
/// In-place quicksort with CompareEntries; not stable.
void SortEntries(SiteEntry** a, int n, int type);
