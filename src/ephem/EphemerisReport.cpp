#include "ephem/EphemerisReport.h"

#include "base/RunLog.h"
#include "ephem/JplEphemeris.h"

void ReportEphemerisFailure(const JplEphemeris* ephemeris) {
  if (EphemerisDamaged(ephemeris)) return;
  LogWrite("JPL_ERR\n");
  LogFlush();
}
