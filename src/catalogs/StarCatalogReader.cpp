#include "catalogs/StarCatalogReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "base/RunLog.h"
#include "catalogs/CatalogData.h"
#include "config/UMParameterView.h"
#include "starcat/StarCatalogFile.h"
#include "starcat/StarCatalogIndex.h"
#include "starindex/MappedStarSky.h"
#include "starindex/StarStore.h"

namespace {

const char* const kMessages[] = {
    "No error\n",
    "Can't open star catalog file.\n",
    "Wrong file length\n",
    "Start reading star catalog file.",
    "Star catalog file has been read.",
    "*",
    "Too many stars\n",
    "Not enough data\n",
    "Wrong stars number\n",
    "\n",
    "RA",
    "pmRA",
    "Dec",
    "pmDec",
    "Parallax",
    "Mv",
    "Mp",
    "Catalogue",
    "Star number",
    "Bad star record.\n",
    "No star record.\n",
};
enum {
  kCantOpen = 1,
  kWrongLength = 2,
  kStart = 3,
  kDone = 4,
  kMark = 5,
  kTooMany = 6,
  kWrongNumber = 8,
  kEndMarks = 9,
  kBadRecord = 19,
  kNoRecord = 20,
};

}  // namespace

int8_t ColourOf(const TychoRecord& r) {
  const double b_minus_v = TychoBMinusV(r);
  return std::isnan(b_minus_v) ? StarRecord::kNoColour : StarRecord::BvFiftiethsOf(b_minus_v);
}

StarCatalogReader::StarCatalogReader(UMTychoReaderView* view, const char* path)
    : TychoFile(path), module_("UMTychoReader", view, kMessages), view_(view) {}

int StarCatalogReader::RunOneStar(CatalogData* store) {
  StarStore* stars = store->Stars(1);
  const double ra =
      SexagesimalToDecimal(view_->RA_Hour(), view_->RA_Min(), view_->RA_Sec()) * 15.0 * kDegToRad;
  const double dec =
      SexagesimalToDecimal(view_->Dec_Deg(), view_->Dec_Min(), view_->Dec_Sec()) * kDegToRad;
  // Held, as the catalog's stars are, to 1e-7 degree (0.36 mas).
  const StarRecord* star = stars->AddStar(
      StarRecord::RaUnitsOf(ra),
      static_cast<float>(SexagesimalToDecimal(0, 0, view_->pmRA()) * kDegToRad),
      StarRecord::DecUnitsOf(dec),
      static_cast<float>(SexagesimalToDecimal(0, 0, view_->pmDec()) * kDegToRad),
      static_cast<float>(SexagesimalToDecimal(0, 0, view_->OneStarParallax()) * kDegToRad),
      static_cast<uint8_t>(view_->OneStarCatalog()), view_->IfOneStar(),
      static_cast<int16_t>(view_->OneStarMv() * 100.0));
  if (star == nullptr) return module_.Warning(kTooMany, nullptr, nullptr), kTooMany;
  LogPrintf("RA = %d %d %5.3lf pmRA = %12.10lf Dec = %d %d %5.3lf pmDec = %12.10lf\n",
            view_->RA_Hour(), view_->RA_Min(), view_->RA_Sec(), view_->pmRA(), view_->Dec_Deg(),
            view_->Dec_Min(), view_->Dec_Sec(), view_->pmDec());
  LogFlush();
  return 0;
}

int StarCatalogReader::FailNamingFile(int code, const Status& failure) {
  module_.Error(code, nullptr, nullptr);
  module_.FileError(File().GetPath(), failure.Detail().c_str());
  return code;
}

int StarCatalogReader::RunCatalog(CatalogData* store) {
  const std::string path = File().GetPath();
  StarCatalogFileReader reader;
  if (!reader.Open(path)) return FailNamingFile(kBadRecord, reader.Error());
  if (reader.Header().Epoch != kCatalogEpochYear)
    return FailNamingFile(kBadRecord, Status::Failure(StatusCode::kOutOfRange,
                                                      "header: places at epoch " +
                                                          std::to_string(reader.Header().Epoch) +
                                                          "; this program's stars are at J2000.0"));
  if (reader.Header().Count == 0)
    return FailNamingFile(kNoRecord,
                          Status::Failure(StatusCode::kMissing, "the catalog holds no star"));
  if (reader.Header().Version >= 2) return MapCatalog(store);
  const int records = static_cast<int>(std::min<uint64_t>(reader.Header().Count, INT32_MAX));
  StarStore* stars = store->Stars(records);
  char text[64];
  std::snprintf(text, sizeof text, "%d records.\n", records);
  module_.Info(kStart, text, nullptr);
  const double max_mv = view_->MaxMv();
  int k = 0;
  CatalogStar c;
  while (reader.Next(&c)) {
    ++k;
    if (k % 100000 == 0) module_.Message(kMark, nullptr, nullptr);
    if (max_mv < static_cast<double>(c.V)) continue;
    if (stars->AddStar(StarRecordOf(c)) == nullptr) module_.Warning(kTooMany, nullptr, nullptr);
  }
  if (!reader.Error().ok()) return FailNamingFile(kBadRecord, reader.Error());
  module_.Message(kEndMarks, nullptr, nullptr);
  std::snprintf(text, sizeof text, "%d records.\n", k);
  module_.Info(kDone, text, nullptr);
  return 0;
}

int StarCatalogReader::MapCatalog(CatalogData* store) {
  const std::string path = File().GetPath();
  auto catalog = std::make_unique<MappedStarCatalog>();
  if (!catalog->Open(path)) return FailNamingFile(kBadRecord, catalog->Error());
  // Nothing is read now: the calculation searches the file where it is mapped.
  char text[96];
  std::snprintf(text, sizeof text, "%llu records, indexed: searched in place.\n",
                static_cast<unsigned long long>(catalog->Count()));
  module_.Info(kStart, text, nullptr);
  store->Stars(0)->SetMappedSky(
      std::make_unique<MappedStarSky>(std::move(catalog), view_->MaxMv()));
  module_.Message(kEndMarks, nullptr, nullptr);
  return 0;
}

int StarCatalogReader::Run(CatalogData* store) {
  if (view_->IfOneStar() != 0) return RunOneStar(store);
  if (IsStarCatalogFile(File().GetPath())) return RunCatalog(store);
  if (Open() != kFileOk) {
    module_.Error(kCantOpen, nullptr, nullptr);
    return module_.FileError(File().GetPath(), File().GetOpenError()), kCantOpen;
  }
  int records = 0;
  if (MeasureRecords(&records) != 0) module_.Warning(kWrongLength, nullptr, nullptr);
  StarStore* stars = store->Stars(records);
  char text[64];
  std::snprintf(text, sizeof text, "%d records.\n", records);
  module_.Info(kStart, text, nullptr);

  const double max_mv = view_->MaxMv();
  int k = 0;
  TychoRecord r;
  while (ReadRecord() == 0 && GetRecord(&r) == 0) {
    ++k;
    if (k % 100000 == 0) module_.Message(kMark, nullptr, nullptr);
    // Every field of every record: a damaged catalog is not half read.
    if (const std::string bad = CheckTychoRecord(r); !bad.empty()) {
      module_.Error(kBadRecord, nullptr, nullptr);
      module_.FileError(File().GetPath(), ("record " + std::to_string(k) + ": " + bad).c_str());
      Close();
      return kBadRecord;
    }
    if (max_mv < r.mv_hundredths * 0.01) continue;
    const StarRecord* star = stars->AddStar(
        r.ra,
        static_cast<float>(
            SexagesimalToDecimal(0, 0, static_cast<double>(r.pm_ra_coord_arcsec_yr)) * kDegToRad),
        r.dec,
        static_cast<float>(SexagesimalToDecimal(0, 0, static_cast<double>(r.pm_dec_arcsec_yr)) *
                           kDegToRad),
        static_cast<float>(SexagesimalToDecimal(0, 0, r.parallax_tenth_mas * 0.0001) * kDegToRad),
        r.catalogue, r.star_number, r.mv_hundredths, ColourOf(r));
    if (star == nullptr) module_.Warning(kTooMany, nullptr, nullptr);
  }
  if (k != records) module_.Warning(kWrongNumber, nullptr, nullptr);
  Close();
  if (k == 0) {
    module_.Error(kNoRecord, nullptr, nullptr);
    module_.FileError(File().GetPath(), "the catalog holds no star");
    return kNoRecord;
  }
  module_.Message(kEndMarks, nullptr, nullptr);
  std::snprintf(text, sizeof text, "%d records.\n", k);
  module_.Info(kDone, text, nullptr);
  return 0;
}
