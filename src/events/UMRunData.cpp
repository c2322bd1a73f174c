#include "events/UMRunData.h"

UMRunData::UMRunData() = default;
// Entries refer to sites and events: destroy them first.
UMRunData::~UMRunData() { DropSiteEntries(); }
