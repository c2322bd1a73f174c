// The project's settings: one field per configuration key, with the defaults,
// and the table that names each key, its type and how its value line prints.
#pragma once

#include "base/ZEDModule.h"

struct ProjectParameters {
  ProjectParameters();

  char AstOrbFilePath[kLineBufferSize];
  char StarCatalogFilePath[kLineBufferSize];
  char JPLEphemFilePath[kLineBufferSize];
  int StartYear;
  int StartMonth;
  int StartDay;
  int EndYear;
  int EndMonth;
  int EndDay;
  int AsteroidNumber;
  int IfOneStar;
  int RA_Hour;
  int RA_Min;
  double RA_Sec;
  int Dec_Deg;
  int Dec_Min;
  double Dec_Sec;
  double pmRA;   // arcsec/yr
  double pmDec;  // arcsec/yr
  int OneStarCatalog;
  double OneStarMv;
  double OneStarParallax;  // arcsec
  int ScanStep;            // samples per day
  int IfExtraRadius;
  double ExtraRadius;  // Earth radii
  double ET_UT;        // s
  double MinA;         // AU
  double MaxA;         // AU
  double MinDiameter;  // km
  double MaxDiameter;  // km
  int IfOneAsteroid;
  double ObservationEpoch;  // MJD
  double OrbitM;            // deg
  double OrbitW;            // deg
  double OrbitO;            // deg
  double OrbitI;            // deg
  double OrbitE;
  double OrbitA;  // AU
  int OutputType;
  int ForceModel;        // 0 planets only, 1 barycentric with relativity and big asteroids
  int ContinuousOrbits;  // 1 the integration goes on from output to output, 0 restarts
  int Threads;           // threads of the calculation; 0 all cores
  int PathFiles;         // per accepted event: bit 1 a KML file, bit 2 a map (SVG and PNG)
  char CoastlineFilePath[kLineBufferSize];  // coastlines and borders for the maps
  int ChartMirror;         // finder charts mirrored (east right), as through a diagonal
  double PathTableStep;    // path tables: a row every this many degrees
  double PathTableStepKm;  // or, when above 0, every this many km
  double SearchLongitude;  // a calculation for one place: its east longitude (deg),
  double SearchLatitude;   //   geodetic latitude (deg)
  double SearchKm;         //   and the distance searched within (km); 0: the whole Earth
  // The orbits' states carried from one calculation to the next; "": none.
  char OrbitStatesInPath[kLineBufferSize];   // read at the start
  char OrbitStatesOutPath[kLineBufferSize];  // written at the end
  int ObserverReport;  // 1: local circumstances and star names in the reports, HTML tables
  int TraceAsteroid;   // n > 0: the one-asteroid mode for the asteroid numbered n
  char InputEventsFilePath[kLineBufferSize];
  char OutputEventsFilePath[kLineBufferSize];
  char SitesFilePath[kLineBufferSize];
  int CalculationMode;
  int IfMySQL;
  int IfPicture;
  int IfPath;
  double SunElev;  // deg
  double MaxMv;
  char UpdatesFilePath[kLineBufferSize];
  int UpdatesExpirePeriod;  // days
  int StartAsteroidNumber;
  int EndAsteroidNumber;
  int StartSQLNumber;
  /// Not a key: whether a configuration file set ET_UT (otherwise ET - UT comes
  /// from the leap seconds or the long-term expression where the table has none).
  bool ET_UT_given = false;
};

enum ParameterType { kIntParameter = 0, kDoubleParameter = 1, kStringParameter = 2 };

/// Where a parameter's value came from.
enum ParameterSource {
  kSourceDefault = 0,
  kSourceDefaultFile = 1,
  kSourceProjectFile = 2,
  kSourceDerived = 3,
};

struct ProjectKey {
  const char* name;
  ParameterType type;
  int ProjectParameters::*int_field;
  double ProjectParameters::*double_field;
  char (ProjectParameters::*string_field)[kLineBufferSize];
  const char* line_format;  // printf format of the "Parameter ... from file" line
};

constexpr int kProjectKeyCount = 68;

/// The keys in declaration and printing order.
extern const ProjectKey kProjectKeys[kProjectKeyCount];

/// Index of a key in kProjectKeys, or -1.
int FindProjectKey(const char* name);
