// This program's own 27-byte Tycho2.dat.
#include <string>

#include "base/FileBase.h"
#include "starcat/TychoRecord.h"
#include "starsources/SourceRows.h"
#include "starsources/StarSourceReaders.h"

namespace starcat_detail {

// Delivers the whole records first and reports leftover bytes only after the loop, so a file with
// a broken tail has already passed its good stars to the sink when the failure is returned.
Status ReadTycho2Dat(const std::string& path, double max_v, const StarSink& sink,
                     ConversionStats* stats) {
  TychoFile file(path.c_str());
  if (file.Open() != kFileOk)
    return Status::Failure(StatusCode::kCannotOpen, file.File().GetOpenError()).At(path);
  int records = 0;
  const uint64_t rest = file.MeasureRecords(&records);
  TychoRecord r;
  for (int number = 1; number <= records; ++number) {
    if (file.ReadRecord() != 0 || file.GetRecord(&r) != 0)
      return Status::Failure(StatusCode::kCannotRead, "the file ends inside it")
          .AtRecord(path, static_cast<uint64_t>(number));
    // Counted before the magnitude cut, so Read includes the stars that Keep turns away.
    ++stats->Read;
    const CatalogStar s = CatalogStarOf(r);
    if (!Keep(static_cast<double>(s.V), max_v, stats)) continue;
    if (Status status =
            Emit(s, sink, stats, Status().AtRecord(path, static_cast<uint64_t>(number)));
        !status.ok())
      return status;
  }
  // A file of three records and 5 spare bytes fails here as record 4, the place where the
  // incomplete one begins.
  if (rest != 0)
    return Status::Failure(StatusCode::kBadRecord,
                           std::to_string(rest) + " bytes, a record has 27 (wrong record length)")
        .AtRecord(path, static_cast<uint64_t>(records) + 1);
  return Status();
}

}  // namespace starcat_detail
