#include "catalogs/AsteroidCatalogReader.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "base/RunLog.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/CatalogData.h"
#include "catalogs/MpcorbLine.h"
#include "catalogs/OrbitUpdate.h"
#include "catalogs/UncertaintySource.h"
#include "config/TextFields.h"
#include "config/UMParameterView.h"

namespace {

const char* const kMessages[] = {
    "No error\n",
    "Can't open asteroid orbits file.\n",
    "Error in seek.\n",
    "Read error.\n",
    "Wrong file length\n",
    "Start reading asteroid orbits file.",
    "Asteroid orbits file has been read.",
    "*",
    "Start reading one asteroid.\n",
    "One asteroid has been read.\n",
    "Too many asteroids\n",
    "Not enough data\n",
    "Wrong asteroids number\n",
    "No diameter and brightness\n",
    "\n",
    "Asteroid ID",
    "Asteroid Name",
    "Orbit computer",
    "Brigtness",
    "Slope",
    "Color",
    "Diameter",
    "Taxonomic",
    "Code1",
    "Code2",
    "Code3",
    "Code4",
    "Code5",
    "Code6",
    "Orbital Arc",
    "Number of observations",
    "Observation year",
    "Observation month",
    "Observation day",
    "M",
    "W",
    "O",
    "I",
    "E",
    "A",
    "Computation year",
    "Computation month",
    "Computation day",
    "Ephemeris uncertainty",
    "Ephemeris uncertainty rate",
    "CEU year",
    "CEU month",
    "CEU day",
    "Next peak ephemeris uncertainty",
    "PEU year",
    "PEU month",
    "PEU day",
    "Greatest peak ephemeris uncertainty",
    "GEU year",
    "GEU month",
    "GEU day",
    "Greatest peak2 ephemeris uncertainty",
    "GEU2 year",
    "GEU2 month",
    "GEU2 day",
};
enum {
  kCantOpen = 1,
  kSeekError = 2,
  kReadError = 3,
  kWrongLength = 4,
  kStartRange = 5,
  kRangeRead = 6,
  kMark = 7,
  kStartOne = 8,
  kOneRead = 9,
  kTooMany = 10,
  kNotEnoughData = 11,
  kWrongNumber = 12,
  kNoDiameter = 13,
  kEndMarks = 14,
};

// astorb.dat's columns (Lowell Observatory's layout), named; each one's value
// is the code of the message that says it cannot be read.
enum AstorbColumn {
  kNumberColumn = 15,
  kNameColumn,
  kComputerColumn,
  kHColumn,
  kGColumn,
  kColourColumn,
  kDiameterColumn,
  kTaxonomyColumn,
  kCode1Column,
  kCode2Column,
  kCode3Column,
  kCode4Column,
  kCode5Column,
  kCode6Column,
  kArcColumn,
  kObservationsColumn,
  kEpochYearColumn,
  kEpochMonthColumn,
  kEpochDayColumn,
  kMeanAnomalyColumn,
  kPerihelionColumn,
  kNodeColumn,
  kInclinationColumn,
  kEccentricityColumn,
  kSemimajorAxisColumn,
  kComputedYearColumn,
  kComputedMonthColumn,
  kComputedDayColumn,
  kCeuColumn,
  kCeuRateColumn,
  kCeuYearColumn,
  kCeuMonthColumn,
  kCeuDayColumn,
  kPeuColumn,
  kPeuYearColumn,
  kPeuMonthColumn,
  kPeuDayColumn,
  kGeuColumn,
  kGeuYearColumn,
  kGeuMonthColumn,
  kGeuDayColumn,
  kGeu2Column,
  kGeu2YearColumn,
  kGeu2MonthColumn,
  kGeu2DayColumn,
};

// The columns of a record in conversion order: bytes from 0, width, kind. The
// one table of the layout: the record's reader and the big asteroids' read it.
enum Kind { kInt, kDouble, kText };
struct Column {
  AstorbColumn name;
  int offset;
  int width;
  Kind kind;
};
const Column kColumns[] = {
    {kNumberColumn, 0, 7, kInt},  // six columns and a blank one (a seventh digit from 1,000,000)
    {kNameColumn, 7, 18, kText},
    {kComputerColumn, 26, 15, kText},
    {kHColumn, 42, 5, kDouble},
    {kGColumn, 48, 5, kDouble},
    {kColourColumn, 54, 4, kDouble},
    {kDiameterColumn, 59, 5, kDouble},
    {kTaxonomyColumn, 65, 4, kText},
    {kCode1Column, 70, 4, kInt},
    {kCode2Column, 74, 4, kInt},
    {kCode3Column, 78, 4, kInt},
    {kCode4Column, 82, 4, kInt},
    {kCode5Column, 86, 4, kInt},
    {kCode6Column, 90, 4, kInt},
    {kArcColumn, 95, 5, kInt},
    {kObservationsColumn, 100, 5, kInt},
    {kEpochYearColumn, 106, 4, kInt},
    {kEpochMonthColumn, 110, 2, kInt},
    {kEpochDayColumn, 112, 2, kInt},
    {kMeanAnomalyColumn, 115, 10, kDouble},
    {kPerihelionColumn, 126, 10, kDouble},
    {kNodeColumn, 137, 10, kDouble},
    {kInclinationColumn, 147, 10, kDouble},
    {kEccentricityColumn, 158, 10, kDouble},
    {kSemimajorAxisColumn, 169, 12, kDouble},
    {kComputedYearColumn, 182, 4, kInt},
    {kComputedMonthColumn, 186, 2, kInt},
    {kComputedDayColumn, 188, 2, kInt},
    {kCeuColumn, 191, 7, kDouble},
    {kCeuRateColumn, 199, 8, kDouble},
    {kCeuYearColumn, 208, 4, kInt},
    {kCeuMonthColumn, 212, 2, kInt},
    {kCeuDayColumn, 214, 2, kInt},
    {kPeuColumn, 217, 7, kDouble},
    {kPeuYearColumn, 225, 4, kInt},
    {kPeuMonthColumn, 229, 2, kInt},
    {kPeuDayColumn, 231, 2, kInt},
    {kGeuColumn, 234, 7, kDouble},
    {kGeuYearColumn, 242, 4, kInt},
    {kGeuMonthColumn, 246, 2, kInt},
    {kGeuDayColumn, 248, 2, kInt},
    {kGeu2Column, 251, 7, kDouble},
    {kGeu2YearColumn, 259, 4, kInt},
    {kGeu2MonthColumn, 263, 2, kInt},
    {kGeu2DayColumn, 265, 2, kInt},
};
static_assert(sizeof kColumns / sizeof kColumns[0] == kGeu2DayColumn - kNumberColumn + 1,
              "a row for every column");

const Column& ColumnOf(AstorbColumn name) { return kColumns[name - kNumberColumn]; }
constexpr int kMaxColumnWidth = 18;

// The whole of a gzip file inflated once: "" when it is gzip members to its
// last byte, else what is wrong. zlib's own reading ends quietly at bytes
// after the last member and says little of a damaged one.
std::string CheckGzipFile(FILE* f) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return "zlib cannot start";
  std::vector<unsigned char> in(1 << 16), out(1 << 18);
  uint64_t offset = 0;  // of the next byte to be read
  bool in_member = true;
  std::string error;
  for (;;) {
    if (z.avail_in == 0) {
      const size_t n = std::fread(in.data(), 1, in.size(), f);
      if (n == 0) {
        if (std::ferror(f))
          error = "read error";
        else if (in_member)
          error = "the compressed file is cut short or damaged";
        break;
      }
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(n);
      offset += n;
    }
    if (!in_member) {
      // Another member may follow; anything else is not the catalog's.
      if (z.next_in[0] != 0x1f) {
        error =
            "data after the gzip stream (at byte " + std::to_string(offset - z.avail_in + 1) + ")";
        break;
      }
      inflateReset(&z);
      in_member = true;
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int code = inflate(&z, Z_NO_FLUSH);
    if (code == Z_STREAM_END) {
      in_member = false;
    } else if (code != Z_OK && code != Z_BUF_ERROR) {
      error = "damaged gzip stream (near byte " + std::to_string(offset - z.avail_in) + ")";
      break;
    }
  }
  inflateEnd(&z);
  std::rewind(f);
  return error;
}

}  // namespace

AstOrbFile::~AstOrbFile() {
  if (gz_ != nullptr) gzclose(gz_);
}

int AstOrbFile::Open() {
  const int result = file_.Open();
  if (result != kFileOk) return result;
  counted_ = has_record_ = false;
  record_error_.clear();
  gzip_error_.clear();
  FILE* f = file_.GetHandle();
  unsigned char magic[2] = {0, 0};
  const size_t got = std::fread(magic, 1, 2, f);
  std::rewind(f);
  if (got == 2 && magic[0] == 0x1f && magic[1] == 0x8b) {
    // zlib reads its own descriptor, so that closing it leaves ours to FileBase.
    const int fd = ::dup(fileno(f));
    gz_ = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (gz_ == nullptr) {
      if (fd >= 0) ::close(fd);
      file_.Close();
      return kFileFailed;
    }
    gzbuffer(gz_, 1u << 18);
    gzip_error_ = CheckGzipFile(f);
  }
  // MPCORB.DAT opens with a header that names it and ends with a line of
  // dashes, or (its excerpts) with orbit lines; astorb.dat's lines are neither.
  mpcorb_ = mpcorb_header_ = false;
  std::string line;
  for (int k = 0; k < 100 && RawLine(&line); ++k) {
    if (line.find("MINOR PLANET CENTER ORBIT DATABASE") != std::string::npos ||
        line.compare(0, 5, "-----") == 0) {
      mpcorb_ = mpcorb_header_ = true;
      break;
    }
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    mpcorb_ = LooksLikeMpcorbLine(line);
    break;
  }
  Rewind();
  return kFileOk;
}

int AstOrbFile::Close() {
  if (gz_ != nullptr) gzclose(gz_);
  gz_ = nullptr;
  return file_.Close();
}

bool AstOrbFile::Rewind() {
  raw_line_ = 0;
  past_header_ = !mpcorb_header_;
  if (gz_ != nullptr) return gzrewind(gz_) == 0;
  FILE* f = file_.GetHandle();
  return f != nullptr && std::fseek(f, 0, SEEK_SET) == 0;
}

bool AstOrbFile::RawLine(std::string* line) {
  line->clear();
  char buffer[512];
  bool any = false;
  if (gz_ != nullptr && !gzip_error_.empty()) {
    record_error_ = gzip_error_;
    return false;
  }
  if (gz_ != nullptr) {
    // A line in pieces of the buffer's size, whatever its length.
    while (gzgets(gz_, buffer, sizeof buffer) != nullptr) {
      any = true;
      const size_t n = std::strlen(buffer);
      // A line past any record's length is passed over beyond it, as the
      // plain file's are: a file without line ends never fills the memory.
      if (line->size() < kLineBufferSize) line->append(buffer, n);
      if (n > 0 && buffer[n - 1] == '\n') break;
    }
    // A compressed stream cut short ends quietly: zlib's error says so.
    int code = Z_OK;
    gzerror(gz_, &code);
    if (code != Z_OK && code != Z_STREAM_END) {
      record_error_ = "the compressed file is cut short or damaged";
      return false;
    }
  } else {
    FILE* f = file_.GetHandle();
    if (f == nullptr) return false;
    while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
      any = true;
      const size_t n = std::strlen(buffer);
      if (line->size() < kLineBufferSize) line->append(buffer, n);
      if (n > 0 && buffer[n - 1] == '\n') break;
    }
  }
  if (!any) return false;
  if (line->size() > kLineBufferSize) line->resize(kLineBufferSize);
  if (!line->empty() && line->back() == '\n') line->pop_back();
  if (!line->empty() && line->back() == '\r') line->pop_back();
  ++raw_line_;
  return true;
}

bool AstOrbFile::NextRecordLine(std::string* line) {
  while (RawLine(line)) {
    if (!mpcorb_) return true;
    if (!past_header_) {
      if (line->compare(0, 5, "-----") == 0) past_header_ = true;
      continue;
    }
    if (line->find_first_not_of(' ') != std::string::npos) return true;
  }
  return false;
}

int AstOrbFile::MeasureRecords(int* count) {
  *count = 0;
  if (!Plain()) {
    // Read through: the records of MPCORB.DAT, or the lines of a compressed file.
    if (!Rewind()) return 1;
    record_error_.clear();
    int64_t records = 0;
    std::string line;
    while (NextRecordLine(&line)) ++records;
    *count = static_cast<int>(std::min<int64_t>(records, INT32_MAX));
    counted_ = true;
    return record_error_.empty() && Rewind() ? 0 : 1;
  }
  // Records are lines: count the line ends, and a last line without one.
  FILE* f = file_.GetHandle();
  if (f == nullptr || std::fseek(f, 0, SEEK_SET) != 0) return 1;
  std::vector<char> block(1 << 16);
  int64_t lines = 0;
  char last = '\n';
  size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) {
    for (size_t i = 0; i < n; ++i) lines += block[i] == '\n' ? 1 : 0;
    last = block[n - 1];
  }
  if (last != '\n') ++lines;
  // Counts beyond an int are capped, never wrapped.
  *count = static_cast<int>(std::min<int64_t>(lines, INT32_MAX));
  counted_ = true;
  return std::fseek(f, 0, SEEK_SET) == 0 && !std::ferror(f) ? 0 : 1;
}

int AstOrbFile::Seek(int index) {
  if (!counted_) return 1;
  if (index < 0) return 2;
  if (!Plain()) {
    if (!Rewind()) return 2;
    std::string line;
    for (int skipped = 0; skipped < index; ++skipped)
      if (!NextRecordLine(&line)) return 2;
    return 0;
  }
  FILE* f = file_.GetHandle();
  if (f == nullptr || std::fseek(f, 0, SEEK_SET) != 0) return 2;
  for (int skipped = 0; skipped < index;) {
    const int c = getc(f);
    if (c == EOF) return 2;
    if (c == '\n') ++skipped;
  }
  return 0;
}

int AstOrbFile::ReadRecord() {
  if (!Plain()) {
    std::string line;
    record_error_.clear();
    if (!NextRecordLine(&line)) return 1;
    record_line_ = raw_line_;
    std::string astorb;
    if (mpcorb_) {
      if (const Status converted = AstorbLineOfMpcorb(line, &astorb); !converted.ok()) {
        record_error_ = converted.Text();
        astorb.clear();
      }
    }
    if (!mpcorb_) astorb = line;
    const size_t n = std::min(astorb.size(), sizeof record_ - 1);
    std::memcpy(record_, astorb.data(), n);
    record_[n] = '\0';
    has_record_ = true;
    return 0;
  }
  // A whole line of any length: its first kLineBufferSize - 1 characters are
  // the record (the columns end at 268), the rest is passed over.
  FILE* f = file_.GetHandle();
  if (f == nullptr) return 1;
  size_t n = 0;
  int c;
  bool any = false;
  while ((c = getc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (n + 1 < sizeof record_) record_[n++] = static_cast<char>(c);
  }
  if (!any) return 1;
  if (n > 0 && record_[n - 1] == '\r') --n;
  record_[n] = '\0';
  has_record_ = true;
  return 0;
}

bool AstOrbFile::Columns(char* out, int offset, int width) const {
  std::memset(out, 0, static_cast<size_t>(width) + 1);
  // A short line ends before the columns: take only what the line holds.
  const int length = static_cast<int>(std::strlen(record_));
  for (int i = 0; i < width && offset + i < length; ++i) out[i] = record_[offset + i];
  return true;
}

int AstOrbFile::ParseInt(int32_t* out, int offset, int width) const {
  if (!has_record_) return 1;
  if (out == nullptr) return 2;
  char text[kMaxColumnWidth + 1];
  Columns(text, offset, std::min(width, kMaxColumnWidth));
  return ParseIntField(text, out) ? 0 : 3;
}

int AstOrbFile::ParseDouble(double* out, int offset, int width) const {
  if (!has_record_) return 1;
  if (out == nullptr) return 2;
  char text[kMaxColumnWidth + 1];
  Columns(text, offset, std::min(width, kMaxColumnWidth));
  return ParseDoubleField(text, out) ? 0 : 3;
}

int AstOrbFile::CopyText(char* out, int offset, int width) const {
  if (!has_record_) return 1;
  Columns(out, offset, width);
  return 0;
}

AsteroidCatalogReader::AsteroidCatalogReader(UMAstOrbReaderView* view, const char* path)
    : AstOrbFile(path), module_("UMAstOrbReader", view, kMessages), view_(view) {}

int AsteroidCatalogReader::StoreRecord(AsteroidTable* table, const UpdateList* updates, int line) {
  if (RecordLine() > 0) line = RecordLine();
  if (!RecordError().empty()) {
    std::snprintf(bad_, sizeof bad_, "line %d: %s", line, RecordError().c_str());
    return 3;
  }
  char where[64];
  std::snprintf(where, sizeof where, "Line %d\n", line);
  // Indexed by column (their values run to kGeu2DayColumn).
  int32_t ints[kGeu2DayColumn + 1] = {};
  double doubles[kGeu2DayColumn + 1] = {};
  bool ok[kGeu2DayColumn + 1] = {};
  char name[kMaxColumnWidth + 1] = "";
  for (const Column& c : kColumns) {
    int result = 0;
    if (c.kind == kInt) {
      result = ParseInt(&ints[c.name], c.offset, c.width);
    } else if (c.kind == kDouble) {
      result = ParseDouble(&doubles[c.name], c.offset, c.width);
    } else {
      char text[kMaxColumnWidth + 1] = "";
      result = CopyText(text, c.offset, c.width);
      if (c.name == kNameColumn) std::memcpy(name, text, sizeof name);
    }
    ok[c.name] = result == 0;
  }
  const int32_t number = ok[kNumberColumn] ? ints[kNumberColumn] : 0;
  bool enough = true;
  for (int column :
       {kEpochYearColumn, kEpochMonthColumn, kEpochDayColumn, kMeanAnomalyColumn, kPerihelionColumn,
        kNodeColumn, kInclinationColumn, kEccentricityColumn, kSemimajorAxisColumn})
    enough = enough && ok[column];
  // A line of unreadable fields costs one line of the log when it is refused
  // (a blank line is no record), a line a field when it is kept; past
  // kMaxWarnedLines lines, only their count at the end.
  bool warned = false;
  for (const Column& c : kColumns) warned = warned || (!ok[c.name] && view_->Reports(c.name));
  if (warned && ++warned_lines_ > kMaxWarnedLines) {
    if (!enough) return 1;
  } else if (!enough) {
    return module_.Warning(kNotEnoughData, where, nullptr), 1;
  } else {
    for (const Column& c : kColumns)
      if (!ok[c.name]) module_.Warning(c.name, where, nullptr);
  }
  // An impossible epoch or orbit is no asteroid's: the record is refused, never
  // integrated into nonsense.
  const int32_t year = ints[kEpochYearColumn], month = ints[kEpochMonthColumn],
                day = ints[kEpochDayColumn];
  if (!(month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month))) {
    std::snprintf(bad_, sizeof bad_, "line %d: epoch %04d%02d%02d is not a date", line, year, month,
                  day);
    return 3;
  }
  double epoch = MjdFromCalendar(year, month, day, 0, 0, 0.0);
  double m = doubles[kMeanAnomalyColumn], w = doubles[kPerihelionColumn], o = doubles[kNodeColumn],
         i = doubles[kInclinationColumn], e = doubles[kEccentricityColumn],
         a = doubles[kSemimajorAxisColumn];
  if (const std::string wrong = CheckElements(m, w, o, i, e, a); !wrong.empty()) {
    std::snprintf(bad_, sizeof bad_, "line %d: %s", line, wrong.c_str());
    return 3;
  }
  if (!IsMpcorb() && !CheckAstorbRanges(line, doubles, ok)) return 3;
  const double h = ok[kHColumn] ? doubles[kHColumn] : 0.0;
  const double g = ok[kGColumn] ? doubles[kGColumn] : 0.0;
  double diameter = ok[kDiameterColumn] ? doubles[kDiameterColumn] : 0.0;
  if (!ok[kDiameterColumn]) {
    if (ok[kHColumn]) {
      diameter = std::pow(10.0, 3.52 - 0.2 * h);
    } else {
      module_.Warning(kNoDiameter, nullptr, nullptr);
    }
  }
  double uncertainty = ok[kCeuColumn] ? doubles[kCeuColumn] : 0.0;  // arcsec
  double minor_arcsec = std::nan(""), pa_deg = 0.0;
  std::shared_ptr<const OrbitCovariance> covariance;
  uint8_t fallback_source = 0;  // with a covariance: the source of `uncertainty`
  // astorb.dat's uncertainty holds on its date and grows at the rate beside it;
  // MPCORB's U and a placeholder have neither.
  double rate_arcsec_per_day = 0.0, ceu_date_mjd = 0.0;
  const double rate = doubles[kCeuRateColumn];
  const int32_t ceu_year = ints[kCeuYearColumn], ceu_month = ints[kCeuMonthColumn],
                ceu_day = ints[kCeuDayColumn];
  if (!IsMpcorb() && ok[kCeuRateColumn] && ok[kCeuYearColumn] && ok[kCeuMonthColumn] &&
      ok[kCeuDayColumn] && std::isfinite(rate) && rate > 0.0 && ceu_month >= 1 && ceu_month <= 12 &&
      ceu_day >= 1 && ceu_day <= DaysInMonth(ceu_year, ceu_month)) {
    rate_arcsec_per_day = rate;
    ceu_date_mjd = MjdFromCalendar(ceu_year, ceu_month, ceu_day, 0, 0, 0.0);
  }
  // A line that counts no observations has no measured uncertainty: whatever
  // stands in its column is a placeholder (the converted catalog writes one).
  uint8_t source = ok[kObservationsColumn] && ints[kObservationsColumn] == 0
                       ? kUncertaintyPlaceholder
                   : IsMpcorb() ? kUncertaintyFromU
                                : kUncertaintyCatalog;

  if (number != 0) {
    if (const OrbitUpdate* u = updates->FindUpdate(number, epoch - view_->UpdatesExpirePeriod())) {
      epoch = u->Epoch;
      m = u->MDeg, w = u->WDeg, o = u->ODeg, i = u->IDeg, e = u->E, a = u->A;
      const double d = std::max(u->Major, u->Minor);
      if (u->Covariance) {
        // The covariance gives each event's ellipse; the catalog's figure
        // (or the update's ellipse) still widens the search for candidates,
        // and is an event's when the covariance cannot be moved to it.
        covariance = u->Covariance;
        fallback_source = source;
        if (d != 0.0) {
          uncertainty = d;
          minor_arcsec = std::min(u->Major, u->Minor);
          pa_deg = u->Major >= u->Minor ? u->PA : u->PA + 90.0;
          fallback_source = kUncertaintyUpdate;
        }
        rate_arcsec_per_day = 0.0;
        source = kUncertaintyCovariance;
      } else if (d != 0.0) {
        // The ellipse kept whole: which of its axes lies across a path decides
        // the path's 1-sigma.
        uncertainty = d;
        minor_arcsec = std::min(u->Major, u->Minor);
        pa_deg = u->Major >= u->Minor ? u->PA : u->PA + 90.0;
        rate_arcsec_per_day = 0.0;
        source = kUncertaintyUpdate;
      }
      LogPrintf(
          "INFO: Updates for asteroid %d %s: M = %lf W = %lf O = %lf I = %lf E = %lf A = %lf "
          "Epoch = %lf\n",
          number, name, m, w, o, i, e, a, epoch);
      LogFlush();
      ++updates_number_;
    }
  }
  const int32_t one = view_->IfOneAsteroid();
  if (one != 0 && (one == number || view_->AsteroidNumber() != 0 || view_->TraceAsteroid() != 0 ||
                   view_->StartAsteroidNumber() == view_->EndAsteroidNumber())) {
    epoch = view_->ObservationEpoch();
    // A covariance belongs to its own orbit, not to the configuration's.
    if (covariance) {
      covariance.reset();
      source = fallback_source;
    }
    m = view_->OrbitM(), w = view_->OrbitW(), o = view_->OrbitO(), i = view_->OrbitI();
    e = view_->OrbitE(), a = view_->OrbitA();
    LogPrintf(
        "INFO: Get orbit elements for asteroid %d %s: M = %lf W = %lf O = %lf I = %lf E = %lf "
        "A = %lf Epoch = %lf\n",
        number, name, m, w, o, i, e, a, epoch);
    LogFlush();
  }

  // The orbit as it will be integrated, from the catalog, an update or the configuration.
  if (const std::string wrong = CheckElements(m, w, o, i, e, a); !wrong.empty()) {
    std::snprintf(bad_, sizeof bad_, "line %d (asteroid %d): %s", line, number, wrong.c_str());
    return 3;
  }
  AsteroidRecord record;
  record.ID = number;
  record.Name = name;
  record.ObservationEpoch = epoch;
  record.MRad = m * kDegToRad;
  record.WRad = w * kDegToRad;
  record.ORad = o * kDegToRad;
  record.IRad = i * kDegToRad;
  record.E = e;
  record.A = a;
  record.Diameter = diameter;
  record.Brightness = h;
  record.Slope = g;
  record.EphemerisUncertainty = SexagesimalToDecimal(0, 0, uncertainty) * kDegToRad;
  record.UncertaintySource = source;
  if (source == kUncertaintyCatalog && rate_arcsec_per_day > 0.0) {
    record.UncertaintyRateRadPerDay = rate_arcsec_per_day / kArcsecPerRadian;
    record.UncertaintyDateMjd = ceu_date_mjd;
  }
  record.Covariance = covariance;
  if (covariance) record.FallbackUncertaintySource = fallback_source;
  if (!std::isnan(minor_arcsec)) {
    record.UncertaintyMinorRad = SexagesimalToDecimal(0, 0, minor_arcsec) * kDegToRad;
    record.UncertaintyPaRad = pa_deg * kDegToRad;
  }
  if (table->Add(record) == nullptr) return module_.Warning(kTooMany, nullptr, nullptr), 2;
  return 0;
}

// Values no asteroid has. A diameter outside 0 to 10,000 km (Ceres is 940)
// and an H outside -10 to 40 (Ceres 3.3, the faintest known about 33) are
// taken as unknown, said once: the line's orbit is still good. A current
// ephemeris uncertainty (CEU) outside 0 to 1e6 arcsec (a grade 9 U is 64,800)
// or a rate outside 0 to 100 arcsec a day (10 degrees a year; the real
// catalog's are below 1) would give a path sigma of millions of km: the line
// is refused.
bool AsteroidCatalogReader::CheckAstorbRanges(int line, const double* doubles, bool* ok) {
  struct Range {
    AstorbColumn column;
    const char* name;
    double low, high;
    bool low_open, high_open, optional;
    const char* what;
  };
  static const Range kRanges[] = {
      {kDiameterColumn, "Diameter", 0.0, 1e4, true, true, true,
       "km is not a diameter (above 0, below 10000)"},
      {kHColumn, "H", -10.0, 40.0, false, false, true, "is not an absolute magnitude (-10 to 40)"},
      {kCeuColumn, "CEU", 0.0, 1e6, false, true, false,
       "arcsec is not an ephemeris uncertainty (0 to below 1e6)"},
      {kCeuRateColumn, "CEU rate", 0.0, 100.0, false, true, false,
       "arcsec/day is not an uncertainty's rate (0 to below 100)"},
  };
  for (const Range& r : kRanges) {
    if (!ok[r.column]) continue;
    const double v = doubles[r.column];
    if ((r.low_open ? v > r.low : v >= r.low) && (r.high_open ? v < r.high : v <= r.high)) continue;
    const Column& c = ColumnOf(r.column);
    char text[kLineBufferSize];
    std::snprintf(text, sizeof text, "line %d: column %s (%d-%d): %g %s", line, r.name,
                  c.offset + 1, c.offset + c.width, v, r.what);
    if (!r.optional) {
      const size_t n = std::min(std::strlen(text), sizeof bad_ - 1);  // cut, not overrun
      std::memcpy(bad_, text, n);
      bad_[n] = '\0';
      return false;
    }
    ok[r.column] = false;
    if (++warned_lines_ <= kMaxWarnedLines) {
      const std::string warning =
          std::string("File `") + File().GetPath() + "`: " + text + "; taken as unknown.\n";
      module_.Warning(ZEDModule::kDetailOnly, warning.c_str(), nullptr);
    }
  }
  return true;
}

bool AsteroidCatalogReader::StoreOrRefuse(AsteroidTable* table, const UpdateList* updates,
                                          int line) {
  if (StoreRecord(table, updates, line) != 3) return true;
  module_.Error(kReadError, nullptr, nullptr);
  module_.FileError(File().GetPath(), bad_);
  return false;
}

int AsteroidCatalogReader::Run(CatalogData* store) {
  int records = 0;
  if (Open() != kFileOk) {
    module_.Error(kCantOpen, nullptr, nullptr);
    return module_.FileError(File().GetPath(), File().GetOpenError()), kCantOpen;
  }
  if (MeasureRecords(&records) != 0 || records == 0) {
    module_.Error(kReadError, nullptr, nullptr);
    // A damaged compressed file says so, never that it is empty.
    module_.FileError(File().GetPath(), !RecordError().empty() ? RecordError().c_str()
                                        : records == 0         ? "the catalog holds no record"
                                                               : "read error");
    Close();
    return kReadError;
  }
  updates_number_ = 0;
  const UpdateList* updates = store->Updates();
  int result = 0;
  char text[64];

  if (const int wanted = view_->TraceAsteroid(); wanted != 0) {
    // The one-asteroid mode by the asteroid's number: the first record that has it.
    module_.Info(kStartOne, nullptr, nullptr);
    AsteroidTable* table = store->Asteroids(1);
    int line = 0;
    bool found = false;
    if (Seek(0) == 0) {
      while (!found && ReadRecord() == 0) {
        ++line;
        int32_t number = 0;
        found = ParseInt(&number, 0, 6) == 0 && number == wanted;
      }
    }
    if (!found) {
      module_.Error(kReadError, nullptr, nullptr);
      std::snprintf(text, sizeof text, "TraceAsteroid %d: no record of that number", wanted);
      module_.FileError(File().GetPath(), text);
      result = kReadError;
    } else if (!StoreOrRefuse(table, updates, line)) {
      result = kReadError;
    }
    module_.Info(kOneRead, nullptr, nullptr);
  } else if (const int n = view_->AsteroidNumber(); n != 0) {
    module_.Info(kStartOne, nullptr, nullptr);
    AsteroidTable* table = store->Asteroids(1);
    if (Seek(n - 1) != 0) {
      module_.Error(kSeekError, nullptr, nullptr);
      result = kSeekError;
    } else if (ReadRecord() != 0) {
      module_.Error(kReadError, nullptr, nullptr);
      std::snprintf(text, sizeof text, "AsteroidNumber %d: the file holds %d records", n, records);
      module_.FileError(File().GetPath(), text);
      result = kReadError;
    } else if (!StoreOrRefuse(table, updates, n)) {
      result = kReadError;
    }
    module_.Info(kOneRead, nullptr, nullptr);
  } else {
    const int start = view_->StartAsteroidNumber();
    const int end = std::min(view_->EndAsteroidNumber(), records);
    // An empty or reversed range reads nothing.
    const int count = std::max(
        0, static_cast<int>(std::min<int64_t>(INT32_MAX, static_cast<int64_t>(end) - start + 1)));
    AsteroidTable* table = store->Asteroids(count);
    std::snprintf(text, sizeof text, "%d records.\n", records);
    module_.Info(kStartRange, text, nullptr);
    if (Seek(start - 1) != 0) {
      module_.Error(kSeekError, nullptr, nullptr);
      result = kSeekError;
    } else {
      int k = 0;
      while (k < count && ReadRecord() == 0) {
        ++k;
        if (!StoreOrRefuse(table, updates, start + k - 1)) {
          result = kReadError;
          break;
        }
        if (k % 1000 == 0) module_.Message(kMark, nullptr, nullptr);
      }
      if (k != count && result == 0) module_.Warning(kWrongNumber, nullptr, nullptr);
      module_.Message(kEndMarks, nullptr, nullptr);
      if (warned_lines_ > kMaxWarnedLines) {
        char more[kLineBufferSize];
        std::snprintf(more, sizeof more,
                      "%d more lines with unreadable fields, not listed (the first %d are).\n",
                      warned_lines_ - kMaxWarnedLines, kMaxWarnedLines);
        module_.Warning(ZEDModule::kDetailOnly, more, nullptr);
      }
      std::snprintf(text, sizeof text, "%d records.\n", k);
      module_.Info(kRangeRead, text, nullptr);
      // A catalog with no usable record would give an empty, "successful" run.
      if (result == 0 && count > 0 && table->Count() == 0) {
        module_.Error(kReadError, nullptr, nullptr);
        std::snprintf(text, sizeof text, "no usable asteroid record in lines %d to %d", start,
                      start + count - 1);
        module_.FileError(File().GetPath(), text);
        result = kReadError;
      }
    }
  }
  LogPrintf("INFO: UpdatesNumber = %d\n", updates_number_);
  LogFlush();
  if (result == 0 && view_->ForceModel() == 1 && view_->CalculationMode() != 0)
    ReadBigAsteroids(store);
  Close();
  return result;
}

void AsteroidCatalogReader::ReadBigAsteroids(CatalogData* store) {
  // The full force model needs Ceres, Pallas and Vesta whatever range is read;
  // a catalog in number order has them in its first lines.
  std::vector<AsteroidRecord>* found = store->BigAsteroidRecords();
  found->clear();
  const UpdateList* updates = store->Updates();
  const int wanted = 3;
  if (Seek(0) != 0) return;
  while (static_cast<int>(found->size()) < wanted && ReadRecord() == 0) {
    int32_t number = 0;
    const Column& n = ColumnOf(kNumberColumn);
    if (ParseInt(&number, n.offset, n.width) != 0 || (number != 1 && number != 2 && number != 4))
      continue;
    if (std::any_of(found->begin(), found->end(),
                    [&](const AsteroidRecord& a) { return a.ID == number; }))
      continue;
    int32_t date[3] = {0, 0, 0};
    double e[6];
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      const Column& c = ColumnOf(static_cast<AstorbColumn>(kEpochYearColumn + k));
      ok = ok && ParseInt(&date[k], c.offset, c.width) == 0;
    }
    for (int k = 0; k < 6; ++k) {  // M, w, node, i, e, a
      const Column& c = ColumnOf(static_cast<AstorbColumn>(kMeanAnomalyColumn + k));
      ok = ok && ParseDouble(&e[k], c.offset, c.width) == 0;
    }
    if (!ok) continue;
    const int32_t year = date[0], month = date[1], day = date[2];
    AsteroidRecord a;
    a.ID = number;
    char name[kMaxColumnWidth + 1] = "";
    CopyText(name, ColumnOf(kNameColumn).offset, ColumnOf(kNameColumn).width);
    a.Name = name;
    a.ObservationEpoch = MjdFromCalendar(year, month, day, 0, 0, 0.0);
    if (const OrbitUpdate* u =
            updates->FindUpdate(number, a.ObservationEpoch - view_->UpdatesExpirePeriod())) {
      a.ObservationEpoch = u->Epoch;
      e[0] = u->MDeg, e[1] = u->WDeg, e[2] = u->ODeg, e[3] = u->IDeg, e[4] = u->E, e[5] = u->A;
    }
    a.MRad = e[0] * kDegToRad, a.WRad = e[1] * kDegToRad, a.ORad = e[2] * kDegToRad;
    a.IRad = e[3] * kDegToRad, a.E = e[4], a.A = e[5];
    found->push_back(a);
  }
  for (int32_t number : {1, 2, 4}) {
    if (std::any_of(found->begin(), found->end(),
                    [&](const AsteroidRecord& a) { return a.ID == number; }))
      continue;
    char text[kLineBufferSize];
    std::snprintf(text, sizeof text,
                  "Asteroid %d is not in the catalog: the orbits leave out its pull.\n", number);
    module_.Warning(ZEDModule::kDetailOnly, text, nullptr);
  }
}
