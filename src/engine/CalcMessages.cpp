#include "engine/CalcMessages.h"

#include "base/RunLog.h"

const char* const kCalcMessages[11] = {
    "No error.\n",
    "Process asteroid.\n",
    "Integration.\n",
    "Star processing.\n",
    "ET_UT processing.\n",
    "Start calculation.\n",
    "Start processing asteroid\n",
    "Calculation has been finished.\n",
    "Start building kdtree.\n",
    "Building kdtree has been finished.\n",
    "Building kdtree.\n",
};

void ReportSkySearchFailure(const Status& failure) {
  LogWrite("ERROR: " + failure.RunText() + "\n");
  LogFlush();
}

void ReportCoincidentShadowPoints() {
  LogWrite("WARNING: drp = 0\n");
  LogFlush();
}
