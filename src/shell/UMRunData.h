// The run data store: owns every record container of one run. Containers are
// created on first request and destroyed with the store.
#pragma once

#include <memory>

#include "catalogs/OrbitUpdate.h"
#include "catalogs/SiteRecord.h"
#include "events/OccultationEvent.h"

class UMRunData {
 public:
  UMRunData();
  ~UMRunData();
  UMRunData(const UMRunData&) = delete;
  UMRunData& operator=(const UMRunData&) = delete;

  EventList* Events();
  SiteList* Sites();
  SiteEntryList* SiteEntries();
  UpdateList* Updates();

 private:
  std::unique_ptr<EventList> events_;
  std::unique_ptr<SiteList> sites_;
  std::unique_ptr<SiteEntryList> site_entries_;
  std::unique_ptr<UpdateList> updates_;
};
