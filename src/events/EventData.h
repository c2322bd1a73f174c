// The event records of one run: the events, the site entries the report run
// makes of them, and the shadows the one-asteroid mode traced. Containers are
// created on first request.
#pragma once

#include <memory>
#include <vector>

#include "events/GroundPath.h"
#include "events/OccultationEvent.h"

class EventData {
 public:
  EventData();
  ~EventData();
  EventData(const EventData&) = delete;
  EventData& operator=(const EventData&) = delete;

  EventList* Events();
  SiteEntryList* SiteEntries();
  /// The shadows the one-asteroid mode traced, for their KML files.
  std::vector<TracedPath>* TracedPaths() { return &traced_paths_; }

 private:
  std::unique_ptr<EventList> events_;
  std::unique_ptr<SiteEntryList> site_entries_;
  std::vector<TracedPath> traced_paths_;
};
