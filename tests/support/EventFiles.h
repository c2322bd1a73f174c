// Reading the events of an events file in a test, every event whatever its date.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "events/EventsFile.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "support/PlainViews.h"

namespace umtest {

/// Reads and freezes the events of `path` into `store` (as a calculation reads
/// them, so that no date range applies). False when the file could not be read.
inline bool LoadEvents(const std::string& path, UMRunData* store) {
  umtest::PlainViews views;
  EventsFileReader reader(&views.events, path.c_str());
  testing::internal::CaptureStdout();
  const int result = reader.Run(store);
  testing::internal::GetCapturedStdout();
  store->Events()->FreezeEvents();
  return result == 0;
}

/// The first event of asteroid `id` in the store, or null.
inline const OccultationEvent* FindAsteroidEvent(UMRunData* store, int id) {
  for (int i = 0; i < store->Events()->Count(); ++i)
    if (store->Events()->Item(i)->AsteroidID == id) return store->Events()->Item(i);
  return nullptr;
}

/// Loads the real events of the committed calculation fixture (38 Leda, 47
/// Aglaja and 79 Eurynome in December 2023) and gives asteroid `id`'s, or null.
inline const OccultationEvent* LoadRealEvent(UMRunData* store, int id) {
  const std::string path = std::string(UMBRACAST_TEST_DATA) +
                           "/e2e/cases/calculation_finds_real_events/expected/results.bin";
  return LoadEvents(path, store) ? FindAsteroidEvent(store, id) : nullptr;
}

}  // namespace umtest
