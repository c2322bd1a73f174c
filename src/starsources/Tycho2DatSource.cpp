// This program's own 27-byte Tycho2.dat.
#include <string>

#include "base/FileBase.h"
#include "starcat/TychoRecord.h"
#include "starsources/SourceRows.h"
#include "starsources/StarSourceReaders.h"

namespace starcat_detail {

bool ReadTycho2Dat(const std::string& path, double max_v, const StarSink& sink,
                   ConversionStats* stats, std::string* error) {
  TychoFile file(path.c_str());
  if (file.Open() != kFileOk) {
    *error = path + ": " + file.File().GetOpenError();
    return false;
  }
  int records = 0;
  const uint64_t rest = file.MeasureRecords(&records);
  TychoRecord r;
  for (int number = 1; number <= records; ++number) {
    const std::string where = path + ": record " + std::to_string(number);
    if (file.ReadRecord() != 0 || file.GetRecord(&r) != 0) {
      *error = where + ": the file ends inside it";
      return false;
    }
    ++stats->Read;
    const CatalogStar s = CatalogStarOf(r);
    if (!Keep(static_cast<double>(s.V), max_v, stats)) continue;
    if (!Emit(s, sink, stats, where, error)) return false;
  }
  if (rest != 0) {
    *error = path + ": record " + std::to_string(records + 1) + ": " + std::to_string(rest) +
             " bytes, a record has 27 (wrong record length)";
    return false;
  }
  return true;
}

}  // namespace starcat_detail
