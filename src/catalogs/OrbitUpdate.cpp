#include "catalogs/OrbitUpdate.h"

const OrbitUpdate* UpdateList::FindUpdate(int32_t number, double limit) const {
  const OrbitUpdate* best = nullptr;
  for (const OrbitUpdate& u : updates_) {
    if (u.Number != number || !(u.Epoch >= limit)) continue;
    if (best == nullptr || u.Epoch > best->Epoch) best = &u;
  }
  return best;
}
