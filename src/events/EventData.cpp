#include "events/EventData.h"

#include "base/Lazy.h"

EventData::EventData() = default;
EventData::~EventData() = default;

EventList* EventData::Events() { return Lazy(events_); }
SiteEntryList* EventData::SiteEntries() { return Lazy(site_entries_); }
