#include "shell/UMRunData.h"

namespace {
template <typename T, typename... Args>
T* Lazy(std::unique_ptr<T>& slot, Args... args) {
  if (!slot) slot = std::make_unique<T>(args...);
  return slot.get();
}
}  // namespace

UMRunData::UMRunData() = default;
// Entries refer to sites and events: destroy them first.
UMRunData::~UMRunData() { site_entries_.reset(); }

EventList* UMRunData::Events() { return Lazy(events_); }
SiteList* UMRunData::Sites() { return Lazy(sites_); }
SiteEntryList* UMRunData::SiteEntries() { return Lazy(site_entries_); }
UpdateList* UMRunData::Updates() { return Lazy(updates_); }
AsteroidTable* UMRunData::Asteroids(int capacity) { return Lazy(asteroids_, capacity); }
StarStore* UMRunData::Stars(int capacity) { return Lazy(stars_, capacity); }
int UMRunData::BuildStarTree() {
  if (!stars_) return 1;
  stars_->BuildTree();
  return 0;
}
