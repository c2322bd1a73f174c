#include "ephem/EphemerisReport.h"

#include "base/RunLog.h"

void ReportEphemerisFailure() {
  LogWrite("JPL_ERR\n");
  LogFlush();
}
