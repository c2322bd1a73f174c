// Reader of the orbit updates file (Updates.txt) into the run's UpdateList.
#pragma once

#include "base/FileBase.h"
#include "base/ZEDModule.h"
#include "catalogs/OrbitUpdate.h"

class CatalogData;
class UMUpdatesDataReaderView;

/// 0, 1 cannot open, 2 a bad update line.
class UpdatesFileReader {
 public:
  UpdatesFileReader(UMUpdatesDataReaderView* view, const char* path);
  int Run(CatalogData* store);
  /// 0 and the update added; 3 wrong field count; 8 to 18 the first column that
  /// does not convert. Reports its error with the line number.
  int ParseUpdateLine(UpdateList* list, const char* line, int line_number);

 private:
  ZEDTableModule module_;
  TextInputFile file_;
};
