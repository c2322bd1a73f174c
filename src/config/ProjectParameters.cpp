#include "config/ProjectParameters.h"

#include <cfloat>
#include <climits>
#include <cstring>

ProjectParameters::ProjectParameters() {
  CopyBounded(AstOrbFilePath, kLineBufferSize, "astorb.dat");
  CopyBounded(StarCatalogFilePath, kLineBufferSize, "Tycho2.dat");
  CopyBounded(JPLEphemFilePath, kLineBufferSize, "unxp2000.405");
  StartYear = 2004;
  StartMonth = 1;
  StartDay = 1;
  EndYear = 2005;
  EndMonth = 1;
  EndDay = 1;
  AsteroidNumber = 0;
  IfOneStar = 0;
  RA_Hour = 0;
  RA_Min = 0;
  RA_Sec = 0.0;
  Dec_Deg = 0;
  Dec_Min = 0;
  Dec_Sec = 0.0;
  pmRA = 0.0;
  pmDec = 0.0;
  OneStarCatalog = 0;
  OneStarMv = 0.0;
  OneStarParallax = 0.0;
  ScanStep = 1440;
  IfExtraRadius = 0;
  ExtraRadius = 3.0;
  ET_UT = 64.184;
  MinA = DBL_MIN;
  MaxA = DBL_MAX;
  MinDiameter = DBL_MIN;
  MaxDiameter = DBL_MAX;
  IfOneAsteroid = 0;
  ObservationEpoch = 0.0;
  OrbitM = 0.0;
  OrbitW = 0.0;
  OrbitO = 0.0;
  OrbitI = 0.0;
  OrbitE = 0.0;
  OrbitA = 0.0;
  OutputType = 0;
  ForceModel = 1;
  ContinuousOrbits = 1;
  Threads = 0;
  PathFiles = 0;
  CopyBounded(CoastlineFilePath, kLineBufferSize, "coastlines.txt");
  ChartMirror = 0;
  PathTableStep = 1.0;
  PathTableStepKm = 0.0;
  SearchLongitude = 0.0;
  SearchLatitude = 0.0;
  SearchKm = 0.0;
  OrbitStatesInPath[0] = '\0';
  OrbitStatesOutPath[0] = '\0';
  ObserverReport = 0;
  TraceAsteroid = 0;
  CopyBounded(InputEventsFilePath, kLineBufferSize, "results.bin");
  CopyBounded(OutputEventsFilePath, kLineBufferSize, "results.bin");
  CopyBounded(SitesFilePath, kLineBufferSize, "Sites.txt");
  CalculationMode = 1;
  IfMySQL = 0;
  IfPicture = 0;
  IfPath = 1;
  SunElev = 0.0;
  MaxMv = DBL_MAX;
  CopyBounded(UpdatesFilePath, kLineBufferSize, "Updates.txt");
  UpdatesExpirePeriod = 730;
  StartAsteroidNumber = 1;
  EndAsteroidNumber = INT_MAX;
  StartSQLNumber = 1;
}

#define UM_INT_KEY(key)                                             \
  {                                                                 \
#key, kIntParameter, &ProjectParameters::key, nullptr, nullptr, \
        "Parameter " #key " from file %s: %d\n"                     \
  }
#define UM_DOUBLE_KEY(key)                                             \
  {                                                                    \
#key, kDoubleParameter, nullptr, &ProjectParameters::key, nullptr, \
        "Parameter " #key " from file %s: %lf\n"                       \
  }
#define UM_ORBIT_KEY(key)                                              \
  {                                                                    \
#key, kDoubleParameter, nullptr, &ProjectParameters::key, nullptr, \
        "Parameter " #key " from file %s: %12.8lf\n"                   \
  }
#define UM_STRING_KEY(key)                                             \
  {                                                                    \
#key, kStringParameter, nullptr, nullptr, &ProjectParameters::key, \
        "Parameter " #key " from file %s: %s\n"                        \
  }

const ProjectKey kProjectKeys[kProjectKeyCount] = {
    UM_STRING_KEY(AstOrbFilePath),
    UM_STRING_KEY(StarCatalogFilePath),
    UM_STRING_KEY(JPLEphemFilePath),
    UM_INT_KEY(StartYear),
    UM_INT_KEY(StartMonth),
    UM_INT_KEY(StartDay),
    UM_INT_KEY(EndYear),
    UM_INT_KEY(EndMonth),
    UM_INT_KEY(EndDay),
    UM_INT_KEY(AsteroidNumber),
    UM_INT_KEY(IfOneStar),
    UM_INT_KEY(RA_Hour),
    UM_INT_KEY(RA_Min),
    UM_DOUBLE_KEY(RA_Sec),
    UM_INT_KEY(Dec_Deg),
    UM_INT_KEY(Dec_Min),
    UM_DOUBLE_KEY(Dec_Sec),
    UM_DOUBLE_KEY(pmRA),
    UM_DOUBLE_KEY(pmDec),
    UM_INT_KEY(OneStarCatalog),
    UM_DOUBLE_KEY(OneStarMv),
    UM_DOUBLE_KEY(OneStarParallax),
    UM_INT_KEY(ScanStep),
    UM_INT_KEY(IfExtraRadius),
    UM_DOUBLE_KEY(ExtraRadius),
    UM_DOUBLE_KEY(ET_UT),
    UM_DOUBLE_KEY(MinA),
    UM_DOUBLE_KEY(MaxA),
    UM_DOUBLE_KEY(MinDiameter),
    UM_DOUBLE_KEY(MaxDiameter),
    UM_INT_KEY(IfOneAsteroid),
    UM_DOUBLE_KEY(ObservationEpoch),
    UM_ORBIT_KEY(OrbitM),
    UM_ORBIT_KEY(OrbitW),
    UM_ORBIT_KEY(OrbitO),
    UM_ORBIT_KEY(OrbitI),
    UM_ORBIT_KEY(OrbitE),
    UM_ORBIT_KEY(OrbitA),
    UM_INT_KEY(OutputType),
    UM_STRING_KEY(InputEventsFilePath),
    UM_STRING_KEY(OutputEventsFilePath),
    UM_STRING_KEY(SitesFilePath),
    UM_INT_KEY(CalculationMode),
    UM_INT_KEY(IfMySQL),
    UM_INT_KEY(IfPicture),
    UM_INT_KEY(IfPath),
    UM_DOUBLE_KEY(SunElev),
    UM_DOUBLE_KEY(MaxMv),
    UM_STRING_KEY(UpdatesFilePath),
    UM_INT_KEY(UpdatesExpirePeriod),
    UM_INT_KEY(StartAsteroidNumber),
    UM_INT_KEY(EndAsteroidNumber),
    UM_INT_KEY(StartSQLNumber),
    UM_INT_KEY(ForceModel),
    UM_INT_KEY(ContinuousOrbits),
    UM_INT_KEY(Threads),
    UM_INT_KEY(PathFiles),
    UM_STRING_KEY(CoastlineFilePath),
    UM_INT_KEY(ObserverReport),
    UM_INT_KEY(TraceAsteroid),
    UM_INT_KEY(ChartMirror),
    UM_DOUBLE_KEY(PathTableStep),
    UM_DOUBLE_KEY(PathTableStepKm),
    UM_DOUBLE_KEY(SearchLongitude),
    UM_DOUBLE_KEY(SearchLatitude),
    UM_DOUBLE_KEY(SearchKm),
    UM_STRING_KEY(OrbitStatesInPath),
    UM_STRING_KEY(OrbitStatesOutPath),
};

int FindProjectKey(const char* name) {
  for (int i = 0; i < kProjectKeyCount; ++i) {
    if (std::strcmp(kProjectKeys[i].name, name) == 0) return i;
  }
  return -1;
}
