#include "reports/EntrySort.h"

#include "events/OccultationEvent.h"

namespace {

double Key(const SiteEntry* e, int type) {
  switch (type) {
    case kSortByAsteroid: return e->Event->AsteroidID;
    case kSortByDrop: return e->Event->Drop;
    case kSortByDistance: return e->Distance;
    case kSortByDuration: return e->Event->Duration;
    case kSortByProbability: return e->Probability;
    case kSortByCenterProbability: return e->CenterProbability;
    case kSortByStarMagnitude: return e->Event->Mv;
    case kSortByUncertainty: return e->Event->PathUncertainty;
    default: return e->NearestTime;
  }
}

void Sort(SiteEntry** a, int lo, int hi, int type) {
  for (;;) {
    SiteEntry* pivot = a[(lo + hi) / 2];
    int i = lo, j = hi;
    do {
      while (CompareEntries(a[i], pivot, type) < 0) ++i;
      while (CompareEntries(a[j], pivot, type) > 0) --j;
      if (i <= j) {
        SiteEntry* t = a[i];
        a[i] = a[j];
        a[j] = t;
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) Sort(a, lo, j, type);
    if (i < hi) {
      lo = i;
    } else {
      return;
    }
  }
}

}  // namespace

const char* SortName(int type) {
  switch (type) {
    case kSortByTime: return "Sorted by date/time.";
    case kSortByAsteroid: return "Sorted by asteroid number.";
    case kSortByDrop: return "Sorted by mag. drop.";
    case kSortByDistance: return "Sorted by distance.";
    case kSortByDuration: return "Sorted by duration.";
    case kSortByProbability: return "Sorted by probability.";
    case kSortByCenterProbability: return "Sorted by probability in nearest point.";
    case kSortByStarMagnitude: return "Sorted by star magnitude.";
    case kSortByUncertainty: return "Sorted by uncertenty.";
    default: return "Unknown sort type.";
  }
}

int CompareEntries(const SiteEntry* x, const SiteEntry* y, int type) {
  const double a = Key(x, type), b = Key(y, type);
  if (a > b) return 1;
  if (a < b) return -1;
  return 0;
}

void SortEntries(SiteEntry** a, int n, int type) {
  if (n > 0) Sort(a, 0, n - 1, type);
}
