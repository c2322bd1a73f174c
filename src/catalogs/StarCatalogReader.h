// Reader of the star catalog of a run: the 27-byte Tycho2.dat (starcat/TychoRecord.h)
// or the catalog umbracast-stars writes (starcat/StarCatalogFile.h).
// Keeps the stars not fainter than MaxMv; or stores the one configured star.
#pragma once

#include <cstdint>
#include <string>

#include "base/Status.h"
#include "base/ZEDModule.h"
#include "starcat/TychoRecord.h"

class CatalogData;
class UMTychoReaderView;

/// The record's B - V in StarRecord's form, or StarRecord::kNoColour.
int8_t ColourOf(const TychoRecord& record);

class StarCatalogReader : public TychoFile {
 public:
  StarCatalogReader(UMTychoReaderView* view, const char* path);
  /// 0; 1 cannot open; 6 the configured star could not be stored.
  int Run(CatalogData* store);

 private:
  int RunOneStar(CatalogData* store);
  /// A catalog written by umbracast-stars.
  int RunCatalog(CatalogData* store);
  /// An indexed one (version 2): mapped, read as the calculation searches it.
  int MapCatalog(CatalogData* store);
  /// The error `code` with the catalog reader's failure, the file named once;
  /// returns code.
  int FailNamingFile(int code, const Status& failure);
  ZEDTableModule module_;
  UMTychoReaderView* view_;
};
