// The one-asteroid mode: follows one asteroid step by step and traces every
// shadow passage.
#include "engine/OccultationEngine.h"

int OccultationEngine::TraceOneAsteroid(UMRunData* /*store*/) { return 0; }
