// The run data store: every record container of one run, the catalogs' and the
// events'. The readers take the part they fill (CatalogData or EventData).
#pragma once

#include "catalogs/CatalogData.h"
#include "events/EventData.h"

class UMRunData : public CatalogData, public EventData {
 public:
  UMRunData();
  ~UMRunData();
  UMRunData(const UMRunData&) = delete;
  UMRunData& operator=(const UMRunData&) = delete;
};
