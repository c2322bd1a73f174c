#include "events/UMRunData.h"

UMRunData::UMRunData() = default;
// The stored records know nothing of the report run's entries, which only point
// at them: any order of destruction will do.
UMRunData::~UMRunData() = default;
