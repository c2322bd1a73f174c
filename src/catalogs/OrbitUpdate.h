// Newer orbit solutions that replace catalog orbits, and the reader of the
// updates file: 11 white-space separated columns per line (asteroid number,
// epoch MJD, M, W, O, I in degrees, E, A in AU, error ellipse Major and Minor in
// arcsec, PA).
#pragma once

#include <cstdint>
#include <forward_list>

#include "base/FileBase.h"
#include "base/ZEDModule.h"

class CatalogData;
class UMUpdatesDataReaderView;

struct OrbitUpdate {
  int32_t Number = 0;
  double Epoch = 0;                   // MJD
  double M = 0, W = 0, O = 0, I = 0;  // degrees
  double E = 0;
  double A = 0;      // AU
  double Major = 0;  // arcsec
  double Minor = 0;  // arcsec
  double PA = 0;
};

/// Updates in reverse file order.
class UpdateList {
 public:
  void Add(const OrbitUpdate& update) { updates_.push_front(update); }
  /// Of the updates of asteroid `number` with epoch >= limit (MJD), the one with
  /// the greatest epoch (of equal epochs the one nearest the end of the file), or null.
  const OrbitUpdate* FindUpdate(int32_t number, double limit) const;

 private:
  std::forward_list<OrbitUpdate> updates_;
};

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
