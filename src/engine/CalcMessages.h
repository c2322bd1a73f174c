// The messages of the calculation module ("UMCalc"), shared by the engine's
// parts so that every code has one meaning.
#pragma once

#include "base/Status.h"

enum CalcMessage {
  kCalcNoError = 0,
  kCalcProcessAsteroid = 1,
  kCalcIntegration = 2,
  kCalcStarProcessing = 3,
  kCalcEtUt = 4,
  kCalcStart = 5,
  kCalcStartAsteroid = 6,
  kCalcFinished = 7,
  kCalcStartTree = 8,
  kCalcTreeBuilt = 9,
  kCalcTreeError = 10,
};

/// The texts by code; the module's name is kCalcModuleName.
extern const char* const kCalcMessages[11];
constexpr const char* kCalcModuleName = "UMCalc";

/// The line of a sky search that failed (SelectStarsAlongPath, SelectStarsInBox):
/// "ERROR: " and the failure in the run's form, to the run log.
void ReportSkySearchFailure(const Status& failure);

/// The scans' line for a duration they cannot compute (two shadow points that
/// coincide, a ShadowDuration failure): "WARNING: drp = 0", to the run log.
void ReportCoincidentShadowPoints();
