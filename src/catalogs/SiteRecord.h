// Observing sites: an observer's place and the selection rules of its report, and
// the reader of the sites file (14 white-space separated columns per line, then
// optionally the time zone and the height).
#pragma once

#include <cstdint>
#include <forward_list>
#include <string>

#include "base/FileBase.h"
#include "base/TwoPhaseList.h"
#include "base/ZEDModule.h"

class CatalogData;
class UMSitesDataReaderView;
struct SiteEntry;

/// Report formats of OutputTypes.
enum SiteOutputType : uint32_t { kTextReport = 1, kLatexReport = 2, kHtmlReport = 4 };

struct SiteRecord {
  std::forward_list<SiteEntry*> SiteEntries;  // not owned, newest first
  std::string SiteName;
  std::string EMail;
  uint32_t OutputTypes = 0;         // bit set of SiteOutputType
  uint32_t SortTypes = 0;           // bit set of report orderings
  float Longitude = 0;              // degrees, east positive
  float Latitude = 0;               // degrees
  double MaxDistance = 0;           // km beyond half the diameter
  float MaxStarMagnitude = 0;       // the largest float: no limit
  double MinDuration = 0;           // s
  double SunElevation = 0;          // degrees
  double MinDrop = 0;               // magnitudes
  double MinProbability = 0;        // percent
  double MinCenterProbability = 0;  // percent
  double MinStarElevation = 0;      // degrees
  std::string TimeZone;             // tz database name (Europe/Rome); empty: UT only
  double HeightM = 0;               // metres above the reference ellipsoid
};

/// Sites prepended while read; frozen into an array in reverse file order.
using SiteList = TwoPhaseList<SiteRecord>;

/// An angle in degrees as a plain number, or as degrees, minutes and seconds
/// marked o, ' and " (37o30'15.5"). 0; 1 the number does not convert; 2 the marks
/// are missing or out of order; 3 the sexagesimal numbers do not convert.
int ParseAngle(const char* text, float* value);

/// 0, 1 cannot open, 2 a bad site line.
class SitesFileReader {
 public:
  SitesFileReader(UMSitesDataReaderView* view, const char* path);
  int Run(CatalogData* store);
  /// 0 and the site added, or the code of the first bad column (3, 8 to 19).
  int ParseSiteLine(SiteList* list, const char* line, int line_number);

 private:
  ZEDTableModule module_;
  TextInputFile file_;
};
