// Reader of the sites file (Sites.txt) into the run's SiteList.
#pragma once

#include "base/FileBase.h"
#include "base/ZEDModule.h"
#include "catalogs/SiteRecord.h"

class CatalogData;
class UMSitesDataReaderView;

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
