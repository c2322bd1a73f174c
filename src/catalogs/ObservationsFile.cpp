#include "catalogs/ObservationsFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "astro/Calendar.h"
#include "base/FileBase.h"
#include "base/Owner.h"
#include "config/TextFields.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kLowestM = -500.0, kHighestM = 9000.0;  // as a site's height
constexpr double kFootM = 0.3048;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

int DigitsValue(const std::string& s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// An observers' file is a few thousand lines at most; a gigabyte is no such file.
constexpr long long kMaxReportBytes = 64LL << 20;

// The whole file, or a failure naming it: missing, a folder, a device, too big,
// unreadable.
Status ReadWholeFile(const std::string& path, std::string* text) {
  std::string why;
  gsl::owner<FILE*> in = OpenRegularInputStream(path, &why);
  if (in == nullptr) return Status::Failure(StatusCode::kCannotOpen, why).At(path);
  struct stat st;
  if (::fstat(fileno(in), &st) == 0 && st.st_size > kMaxReportBytes) {
    std::fclose(in);
    return Status::Failure(StatusCode::kOutOfRange,
                           std::to_string(st.st_size) + " bytes, more than any such file (64 MB)")
        .At(path);
  }
  text->clear();
  char chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    text->append(chunk, n);
    if (static_cast<long long>(text->size()) > kMaxReportBytes) break;
  }
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return Status::Failure(StatusCode::kCannotRead, "read error").At(path);
  if (static_cast<long long>(text->size()) > kMaxReportBytes)
    return Status::Failure(StatusCode::kOutOfRange, "more than 64 MB, more than any such file")
        .At(path);
  return Status();
}

// What a byte of a text field may be: a tab, or printable ASCII and the bytes
// of UTF-8 (names are UTF-8); a NUL or another control byte means a binary file.
bool IsTextByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == '\t' || (u >= 0x20 && u != 0x7F);
}

std::string ByteText(char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return text;
}

// ---------------------------------------------------------------------------
// Times: the clock forms of the CSV and the day numbers of both formats.

// YYYY-MM-DD exactly (a four-digit year, two-digit month and day): the MJD of
// its 0h UT.
bool ParseDay(const std::string& s, double* mjd) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  const std::string y = s.substr(0, 4), m = s.substr(5, 2), d = s.substr(8, 2);
  if (!AllDigits(y) || !AllDigits(m) || !AllDigits(d)) return false;
  const int year = DigitsValue(y), month = DigitsValue(m), day = DigitsValue(d);
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  *mjd = MjdFromCalendar(year, month, day, 0, 0, 0.0);
  return true;
}

// HH:MM:SS[.f...] (one to nine decimals): seconds of the day. A leap second
// (:60) is refused: an MJD has no place for it.
bool ParseClock(const std::string& s, double* seconds) {
  if (s.size() < 8 || s[2] != ':' || s[5] != ':') return false;
  const std::string h = s.substr(0, 2), m = s.substr(3, 2), sec = s.substr(6, 2);
  if (!AllDigits(h) || !AllDigits(m) || !AllDigits(sec)) return false;
  double fraction = 0.0;
  if (s.size() > 8) {
    const std::string f = s.substr(9);
    if (s[8] != '.' || f.empty() || f.size() > 9 || !AllDigits(f)) return false;
    fraction = std::strtod(("0." + f).c_str(), nullptr);
  }
  const int hh = DigitsValue(h), mm = DigitsValue(m), ss = DigitsValue(sec);
  if (hh > 23 || mm > 59 || ss > 59) return false;
  *seconds = hh * 3600.0 + mm * 60.0 + ss + fraction;
  return true;
}

// A time of the CSV: a clock on the row's day, or a full date and time.
struct CsvTime {
  bool full = false;
  double day_mjd = 0;  // the full form's day
  double seconds = 0;  // of that day (or of the row's)
};

bool ParseCsvTime(const std::string& s, CsvTime* t) {
  if (s.size() > 10 && s[10] == 'T') {
    std::string clock = s.substr(11);
    if (!clock.empty() && clock.back() == 'Z') clock.pop_back();
    t->full = true;
    return ParseDay(s.substr(0, 10), &t->day_mjd) && ParseClock(clock, &t->seconds);
  }
  t->full = false;
  return ParseClock(s, &t->seconds);
}

// ---------------------------------------------------------------------------
// The CSV's fields.

struct CsvField {
  std::string text;
  uint64_t line = 0;  // where it starts
};
struct CsvRecord {
  uint64_t line = 0;
  std::vector<CsvField> fields;
};

// Splits the text into records (RFC 4180): comments and empty lines left out.
// A failure gives the line and the field's number (1-based) in *field.
Status SplitCsv(const std::string& text, std::vector<CsvRecord>* records, size_t* field) {
  const size_t n = text.size();
  size_t i = 0;
  uint64_t line = 1;
  auto fail = [&](const std::string& why) {
    return Status::Failure(StatusCode::kBadRecord, why).At("", line);
  };
  while (i < n) {
    // A comment or an empty line, at a record's start only.
    if (text[i] == '#' || text[i] == '\n' ||
        (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')) {
      while (i < n && text[i] != '\n') ++i;
      ++i;
      ++line;
      continue;
    }
    CsvRecord record;
    record.line = line;
    for (bool more = true; more;) {
      *field = record.fields.size() + 1;
      CsvField f;
      f.line = line;
      if (i < n && text[i] == '"') {
        for (++i;; ++i) {
          if (i >= n) return fail("a quoted field without its closing quote");
          const char c = text[i];
          if (c == '"') {
            if (i + 1 < n && text[i + 1] == '"') {
              f.text += '"';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          // A quoted line break would be legal CSV, but no column takes one:
          // it is far more often a quote left open.
          if (c == '\n' || c == '\r') return fail("a line break inside a quoted field");
          if (!IsTextByte(c)) return fail("a control byte " + ByteText(c) + " (not a text file?)");
          f.text += c;
        }
        if (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
          return fail("characters after a field's closing quote");
      } else {
        for (; i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n'; ++i) {
          const char c = text[i];
          if (c == '"') return fail("a quote inside a field that is not quoted");
          if (!IsTextByte(c)) return fail("a control byte " + ByteText(c) + " (not a text file?)");
          f.text += c;
        }
        f.text = Trimmed(f.text);
      }
      record.fields.push_back(std::move(f));
      if (i >= n) {
        more = false;
      } else if (text[i] == ',') {
        ++i;
      } else {
        if (text[i] == '\r') {
          if (i + 1 >= n || text[i + 1] != '\n')
            return fail("a carriage return that is not part of a line end");
          ++i;
        }
        ++i;  // the line feed
        ++line;
        more = false;
      }
    }
    records->push_back(std::move(record));
  }
  return Status();
}

enum Column : uint8_t {
  kAsteroid,
  kDate,
  kObserver,
  kLongitude,
  kLatitude,
  kHeight,
  kResult,
  kDisappear,
  kReappear,
  kDisappearSigma,
  kReappearSigma,
  kMethod,
  kWatchedFrom,
  kWatchedTo,
  kColumnCount
};
struct ColumnName {
  const char* name;
  bool required;
};
constexpr ColumnName kColumns[kColumnCount] = {
    {"asteroid", true},
    {"date", true},
    {"observer", true},
    {"longitude", true},
    {"latitude", true},
    {"height_m", true},
    {"result", true},
    {"disappear_utc", true},
    {"reappear_utc", true},
    {"disappear_sigma_s", true},
    {"reappear_sigma_s", true},
    {"method", true},
    {"watched_from_utc", false},
    {"watched_to_utc", false},
};

// The asteroid column: "319", "(319)", "(319) Leona" or "Leona".
bool ParseAsteroid(const std::string& s, int32_t* number, std::string* name) {
  *number = 0;
  name->clear();
  if (s.empty()) return false;
  std::string digits = s, rest;
  if (s[0] == '(') {
    const size_t close = s.find(')');
    if (close == std::string::npos) return false;
    digits = s.substr(1, close - 1);
    rest = Trimmed(s.substr(close + 1));
    if (!AllDigits(digits)) return false;
  } else if (!AllDigits(s)) {
    *name = s;
    return true;
  }
  if (digits.size() > 9) return false;
  *number = DigitsValue(digits);
  *name = rest;
  return *number > 0;
}

bool ParseResult(const std::string& s, ObservationResult* r) {
  static const std::pair<const char*, ObservationResult> kWords[] = {
      {"positive", ObservationResult::kPositive},
      {"miss", ObservationResult::kMiss},
      {"clouded", ObservationResult::kClouded},
      {"failed", ObservationResult::kFailed}};
  for (const auto& w : kWords) {
    if (s == w.first) {
      *r = w.second;
      return true;
    }
  }
  return false;
}

// A row made an observation; a failure names the column (the line is the caller's).
class CsvRow {
 public:
  CsvRow(const std::string& path, const CsvRecord& record, const int (&at)[kColumnCount])
      : path_(path), record_(record), at_(at) {}

  Status Read(Observation* o) {
    o->where = path_ + ":" + std::to_string(record_.line);
    if (!ParseAsteroid(Text(kAsteroid), &o->asteroid_number, &o->asteroid_name))
      return Fail(kAsteroid, "'" + Text(kAsteroid) +
                                 "' is no asteroid: a number (319 or (319)) and/or a name");
    if (!ParseDay(Text(kDate), &o->event_day_mjd))
      return Fail(kDate, "'" + Text(kDate) + "' is no date YYYY-MM-DD");
    o->observer = Text(kObserver);
    if (o->observer.empty()) return Fail(kObserver, "empty: who observed?");
    Status s = Number(kLongitude, -180.0, 360.0, "degrees, -180 to 360", &o->lon_deg);
    if (!s.ok()) return s;
    if (o->lon_deg >= 180.0) o->lon_deg -= 360.0;
    s = Number(kLatitude, -90.0, 90.0, "degrees, -90 to 90", &o->lat_deg);
    if (!s.ok()) return s;
    s = Number(kHeight, kLowestM, kHighestM, "metres, -500 to 9000", &o->height_m);
    if (!s.ok()) return s;
    if (!ParseResult(Text(kResult), &o->result))
      return Fail(kResult, "'" + Text(kResult) + "' is none of positive, miss, clouded, failed");
    o->method = Text(kMethod);
    const bool positive = o->result == ObservationResult::kPositive;
    for (Column c : {kDisappear, kReappear, kDisappearSigma, kReappearSigma}) {
      if (positive && Text(c).empty()) return Fail(c, "empty, and a positive needs it");
      if (!positive && !Text(c).empty()) return Fail(c, "given, but only a positive has it");
    }
    if (positive) {
      s = Span(kDisappear, kReappear, o->event_day_mjd, true, &o->disappear_utc, &o->reappear_utc);
      if (!s.ok()) return s;
      s = Sigma(kDisappearSigma, &o->disappear_sigma_s);
      if (!s.ok()) return s;
      s = Sigma(kReappearSigma, &o->reappear_sigma_s);
      if (!s.ok()) return s;
    }
    const bool from = !Text(kWatchedFrom).empty(), to = !Text(kWatchedTo).empty();
    if (from || to) {
      if (o->result != ObservationResult::kMiss)
        return Fail(from ? kWatchedFrom : kWatchedTo, "given, but only a miss has it");
      if (from != to) return Fail(from ? kWatchedTo : kWatchedFrom, "empty, and its pair is given");
      s = Span(kWatchedFrom, kWatchedTo, o->event_day_mjd, false, &o->watched_from_utc,
               &o->watched_to_utc);
      if (!s.ok()) return s;
    }
    return Status();
  }

 private:
  std::string Text(Column c) const {
    return at_[c] < 0 ? std::string() : record_.fields[static_cast<size_t>(at_[c])].text;
  }
  Status Fail(Column c, const std::string& why, StatusCode code = StatusCode::kBadRecord) const {
    const uint64_t line =
        at_[c] < 0 ? record_.line : record_.fields[static_cast<size_t>(at_[c])].line;
    return Status::Failure(code, why).At(path_, line, kColumns[c].name);
  }
  Status Number(Column c, double low, double high, const char* range, double* v) const {
    if (!ParseDoubleField(Text(c).c_str(), v))
      return Fail(c, "'" + Text(c) + "' is not a number (" + range + ")");
    if (!(*v >= low && *v <= high))
      return Fail(c, "'" + Text(c) + "' is not within " + range, StatusCode::kOutOfRange);
    return Status();
  }
  Status Sigma(Column c, double* v) const {
    if (!ParseDoubleField(Text(c).c_str(), v))
      return Fail(c, "'" + Text(c) + "' is not a number (seconds)");
    if (!(*v > 0.0))
      return Fail(c, "'" + Text(c) + "' is not positive: a 1-sigma in seconds",
                  StatusCode::kOutOfRange);
    return Status();
  }
  // Two times of the row: the first on the row's day, the second after it (a
  // clock earlier than the first's is on the next day) and within a day.
  Status Span(Column a, Column b, double day, bool first_on_day, double* first,
              double* second) const {
    CsvTime ta, tb;
    const char* form = "HH:MM:SS[.sss] or YYYY-MM-DDTHH:MM:SS[.sss]";
    if (!ParseCsvTime(Text(a), &ta))
      return Fail(a, "'" + Text(a) + "' is no time " + form + " (UTC)");
    if (!ParseCsvTime(Text(b), &tb))
      return Fail(b, "'" + Text(b) + "' is no time " + form + " (UTC)");
    if (first_on_day && ta.full && ta.day_mjd != day)
      return Fail(a, "'" + Text(a) + "' is not on the row's date", StatusCode::kOutOfRange);
    // A clock earlier than the first time's is past midnight: the next day.
    const double da = ta.full ? ta.day_mjd : day;
    const double db = tb.full ? tb.day_mjd : da + (tb.seconds < ta.seconds ? 1.0 : 0.0);
    *first = da + ta.seconds / kSecondsPerDay;
    *second = db + tb.seconds / kSecondsPerDay;
    const double gap_s = (*second - *first) * kSecondsPerDay;
    if (!(gap_s > 0.0))
      return Fail(b, "'" + Text(b) + "' is not after " + kColumns[a].name + " '" + Text(a) + "'",
                  StatusCode::kOutOfRange);
    if (gap_s >= kSecondsPerDay)
      return Fail(b, "'" + Text(b) + "' is a day or more after " + kColumns[a].name,
                  StatusCode::kOutOfRange);
    return Status();
  }

  const std::string& path_;
  const CsvRecord& record_;
  const int (&at_)[kColumnCount];
};

// ---------------------------------------------------------------------------
// The text list of timings: fixed columns, 1-based as the layout counts them.

struct ListField {
  const char* name;
  int first, last;  // columns, 1-based, inclusive
};
namespace list {
// Station lines.
constexpr ListField kPlace{"location", 1, 17};
constexpr ListField kGap18{"blank", 18, 18};
constexpr ListField kCode{"code", 19, 19};
constexpr ListField kLatitude{"latitude", 20, 28};
constexpr ListField kGap29{"blank", 29, 29};
constexpr ListField kLongitude{"longitude", 30, 39};
constexpr ListField kObserver{"observer", 40, 64};
constexpr ListField kStation{"station", 65, 68};
constexpr ListField kFeet{"feet flag", 69, 69};
constexpr ListField kHeight{"height", 70, 80};
// Timing lines.
constexpr ListField kDate{"date", 1, 8};
constexpr ListField kUt{"U.T.", 9, 17};
constexpr ListField kRa{"R.A.", 18, 27};
constexpr ListField kDec{"Dec.", 28, 37};
constexpr ListField kEvent{"event", 38, 39};
constexpr ListField kPe{"P.E.", 40, 44};
// Columns 45-73 are the identification and remarks: free text, not read.
constexpr ListField kTimingStation{"station", 74, 77};
}  // namespace list
constexpr int kStationLineColumns = 80;
constexpr int kTimingLineColumns = 77;

// The event codes whose meaning the layout's explanation publishes; the lists
// hold others (41 and 42 in its examples) whose meaning it does not give here,
// and a code that is not known is refused, not read by its last digit.
struct EventCode {
  int code;
  bool disappearance;
  const char* method;
};
constexpr EventCode kEventCodes[] = {
    {1, true, "visual, the observer's P.E. applied"},
    {2, false, "visual, the observer's P.E. applied"},
    {11, true, "visual, a standard P.E. applied"},
    {12, false, "visual, a standard P.E. applied"},
};

std::string Columns(const std::string& line, const ListField& f) {
  const auto first = static_cast<size_t>(f.first - 1);
  if (first >= line.size()) return std::string();
  return line.substr(first, static_cast<size_t>(f.last) - static_cast<size_t>(f.first) + 1);
}

std::string FieldName(const ListField& f) {
  return std::string(f.name) + " (" + std::to_string(f.first) +
         (f.last != f.first ? "-" + std::to_string(f.last) : std::string()) + ")";
}

// A sexagesimal number as the layout writes it, [sign]DDMMSS.s (code O), or
// [sign]DDMM.mmm (M), or [sign]DD.dddd (D): the value in degrees (or hours),
// false for anything else or minutes or seconds of 60 and more.
bool ParseCoded(const std::string& field, char code, double* value) {
  double number;
  if (!ParseDoubleField(field.c_str(), &number)) return false;
  std::string t = Trimmed(field);
  const bool negative = t[0] == '-';
  if (t[0] == '-' || t[0] == '+') t.erase(0, 1);
  if (t.find_first_of("eE") != std::string::npos) return false;  // no exponent in a column
  const size_t point = t.find('.');
  const std::string whole = t.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : t.substr(point);
  const double fraction_value = fraction.size() > 1 ? std::strtod(fraction.c_str(), nullptr) : 0.0;
  double v = 0;
  if (code == 'D') {
    v = std::fabs(number);
  } else if (code == 'M') {
    if (whole.size() < 2) return false;
    const int minutes = DigitsValue(whole.substr(whole.size() - 2));
    const int degrees = DigitsValue(whole.substr(0, whole.size() - 2));
    if (minutes + fraction_value >= 60.0) return false;
    v = degrees + (minutes + fraction_value) / 60.0;
  } else {  // O
    if (whole.size() < 4) return false;
    const int seconds = DigitsValue(whole.substr(whole.size() - 2));
    const int minutes = DigitsValue(whole.substr(whole.size() - 4, 2));
    const int degrees = DigitsValue(whole.substr(0, whole.size() - 4));
    if (minutes >= 60 || seconds + fraction_value >= 60.0) return false;
    v = degrees + minutes / 60.0 + (seconds + fraction_value) / 3600.0;
  }
  *value = negative ? -v : v;
  return true;
}

struct ListStation {
  uint64_t line = 0;
  int number = 0;
  Observation o;
  double first_d = std::nan(""), first_r = std::nan("");
  int d_count = 0, r_count = 0;
  const EventCode* d_code = nullptr;
  const EventCode* r_code = nullptr;
};

class ListReader {
 public:
  explicit ListReader(const std::string& path) : path_(path) {}

  Status Read(const std::string& text, std::vector<Observation>* out) {
    size_t i = 0;
    uint64_t number = 0;
    while (i < text.size()) {
      ++number;
      size_t end = text.find('\n', i);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(i, end - i);
      i = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      for (size_t k = 0; k < line.size(); ++k) {
        if (line[k] == '\r') return Fail(number, "", "a carriage return inside a line");
        if (!IsTextByte(line[k]))
          return Fail(number, std::to_string(k + 1),
                      "a control byte " + ByteText(line[k]) + " (not a text file?)");
      }
      if (Trimmed(line).empty()) continue;
      const Status s = Take(line, number);
      if (!s.ok()) return s;
    }
    return Finish(out);
  }

 private:
  Status Fail(uint64_t line, const std::string& column, const std::string& why,
              StatusCode code = StatusCode::kBadRecord) const {
    return Status::Failure(code, why).At(path_, line, column);
  }
  Status Fail(uint64_t line, const ListField& f, const std::string& why,
              StatusCode code = StatusCode::kBadRecord) const {
    return Fail(line, FieldName(f), why, code);
  }

  static bool IsColumnHeading(const std::string& line) {
    const std::string t = Trimmed(line);
    return line.compare(0, 8, "Location") == 0 || line.compare(0, 4, "Date") == 0 ||
           line.compare(0, 8, "YearMoDy") == 0 || t == "B1950" || t == "J2000";
  }

  Status Take(const std::string& line, uint64_t number) {
    if (headings_ < 2) {
      if (headings_++ == 0) Heading(line);
      return Status();
    }
    if (IsColumnHeading(line)) return Status();
    const std::string date = Columns(line, list::kDate);
    if (date.size() == 8 && AllDigits(date)) return Timing(line, number);
    const std::string code = Columns(line, list::kCode);
    if (code == "O" || code == "M" || code == "D") {
      if (timings_ > 0)
        return Fail(number, list::kCode, "a station line after the timings: they come first");
      return StationLine(line, number, code[0]);
    }
    return Fail(number, "",
                "neither a station line (O, M or D in column 19) nor a timing line (a date "
                "YYYYMMDD in columns 1-8)");
  }

  // The first heading line names the asteroid: kept whole, and its number
  // when it starts with one in parentheses.
  void Heading(const std::string& line) {
    heading_ = Trimmed(line);
    number_ = 0;
    if (!heading_.empty() && heading_[0] == '(') {
      const size_t close = heading_.find(')');
      if (close != std::string::npos && close > 1 && close <= 10) {
        const std::string digits = heading_.substr(1, close - 1);
        if (AllDigits(digits)) number_ = DigitsValue(digits);
      }
    }
  }

  Status Beyond(const std::string& line, uint64_t number, int columns) const {
    if (line.size() > static_cast<size_t>(columns) &&
        !Trimmed(line.substr(static_cast<size_t>(columns))).empty())
      return Fail(number, std::to_string(columns + 1),
                  "text past the layout's " + std::to_string(columns) + " columns");
    return Status();
  }

  Status StationLine(const std::string& line, uint64_t number, char code) {
    Status s = Beyond(line, number, kStationLineColumns);
    if (!s.ok()) return s;
    for (const ListField* gap : {&list::kGap18, &list::kGap29}) {
      if (!Trimmed(Columns(line, *gap)).empty())
        return Fail(number, *gap, "not blank: the fields are out of their columns");
    }
    ListStation st;
    st.line = number;
    Observation& o = st.o;
    o.where = path_ + ":" + std::to_string(number);
    o.place = Trimmed(Columns(line, list::kPlace));
    const char* form = code == 'O' ? "+/-DDMMSS.S" : code == 'M' ? "+/-DDMM.MMM" : "+/-DD.DDDD";
    const std::string lat = Columns(line, list::kLatitude), lon = Columns(line, list::kLongitude);
    if (!ParseCoded(lat, code, &o.lat_deg))
      return Fail(number, list::kLatitude,
                  "'" + Trimmed(lat) + "' is not of code " + code + "'s form " + form);
    if (!(std::fabs(o.lat_deg) <= 90.0))
      return Fail(number, list::kLatitude, "'" + Trimmed(lat) + "' is not within -90 to 90 degrees",
                  StatusCode::kOutOfRange);
    if (!ParseCoded(lon, code, &o.lon_deg))
      return Fail(number, list::kLongitude,
                  "'" + Trimmed(lon) + "' is not of code " + code + "'s form " + form);
    if (!(std::fabs(o.lon_deg) <= 180.0))
      return Fail(number, list::kLongitude,
                  "'" + Trimmed(lon) + "' is not within -180 to 180 degrees (west negative)",
                  StatusCode::kOutOfRange);
    o.observer = Trimmed(Columns(line, list::kObserver));
    if (o.observer.empty()) return Fail(number, list::kObserver, "empty: who observed?");
    int32_t station = 0;
    const std::string station_text = Columns(line, list::kStation);
    if (!ParseIntField(station_text.c_str(), &station) || station <= 0)
      return Fail(number, list::kStation, "'" + Trimmed(station_text) + "' is no station number");
    if (by_number_.count(station) != 0)
      return Fail(number, list::kStation,
                  "station " + std::to_string(station) + " again (line " +
                      std::to_string(stations_[by_number_[station]].line) + ")");
    st.number = station;
    const std::string feet = Columns(line, list::kFeet);
    if (feet != "F" && !Trimmed(feet).empty())
      return Fail(number, list::kFeet, "'" + feet + "': F (feet) or blank (metres)");
    const std::string height = Columns(line, list::kHeight);
    if (!ParseDoubleField(height.c_str(), &o.height_m))
      return Fail(number, list::kHeight, "'" + Trimmed(height) + "' is not a number");
    if (feet == "F") o.height_m *= kFootM;
    if (!(o.height_m >= kLowestM && o.height_m <= kHighestM))
      return Fail(number, list::kHeight, "'" + Trimmed(height) + "' is not within -500 to 9000 m",
                  StatusCode::kOutOfRange);
    o.height_above_sea_level = true;
    // The 200s are the stations that saw no occultation.
    o.result =
        station >= 200 && station <= 299 ? ObservationResult::kMiss : ObservationResult::kPositive;
    by_number_[station] = stations_.size();
    stations_.push_back(std::move(st));
    return Status();
  }

  Status Timing(const std::string& line, uint64_t number) {
    Status s = Beyond(line, number, kTimingLineColumns);
    if (!s.ok()) return s;
    double day = 0;
    const std::string date = Columns(line, list::kDate);
    if (!ParseDay(date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2), &day))
      return Fail(number, list::kDate, "'" + date + "' is no date YYYYMMDD");
    // The UT as hhmmss.ss: the hour's tens in column 9 ('.' or blank for
    // none, as the lists print an hour below 10), its units in 10, the
    // minutes in 11-12, the seconds in 13-14, a point in 15, decimals after.
    const std::string ut = Columns(line, list::kUt);
    const std::string ut_text = "'" + Trimmed(ut) + "'";
    if (ut.size() < 8 || !(ut[0] == '.' || ut[0] == ' ' || IsDigit(ut[0])) || ut[6] != '.' ||
        !AllDigits(ut.substr(1, 5)))
      return Fail(number, list::kUt, ut_text + " is no U.T. hhmmss.s in columns 9-17");
    std::string decimals = Trimmed(ut.substr(7));
    if (!decimals.empty() && (!AllDigits(decimals) || ut.substr(7, decimals.size()) != decimals))
      return Fail(number, list::kUt, ut_text + " is no U.T. hhmmss.s in columns 9-17");
    const int hour = (IsDigit(ut[0]) ? (ut[0] - '0') * 10 : 0) + (ut[1] - '0');
    const int minute = DigitsValue(ut.substr(2, 2)), second = DigitsValue(ut.substr(4, 2));
    if (hour > 23 || minute > 59 || second > 59)
      return Fail(number, list::kUt, ut_text + " is no time of a day", StatusCode::kOutOfRange);
    const double fraction =
        decimals.empty() ? 0.0 : std::strtod(("0." + decimals).c_str(), nullptr);
    const double mjd = day + (hour * 3600.0 + minute * 60.0 + second + fraction) / kSecondsPerDay;
    // The star's place is checked, not kept: the event's star is the prediction's.
    double place;
    if (!ParseCoded(Columns(line, list::kRa), 'O', &place) || !(place >= 0.0 && place < 24.0))
      return Fail(number, list::kRa,
                  "'" + Trimmed(Columns(line, list::kRa)) + "' is no R.A. hhmmss.sss");
    if (!ParseCoded(Columns(line, list::kDec), 'O', &place) || !(std::fabs(place) <= 90.0))
      return Fail(number, list::kDec,
                  "'" + Trimmed(Columns(line, list::kDec)) + "' is no Dec. ddmmss.ss");
    int32_t code_number = 0;
    const std::string code_text = Columns(line, list::kEvent);
    const EventCode* code = nullptr;
    if (ParseIntField(code_text.c_str(), &code_number)) {
      for (const EventCode& c : kEventCodes)
        if (c.code == code_number) code = &c;
    }
    if (code == nullptr)
      return Fail(number, list::kEvent,
                  "'" + Trimmed(code_text) +
                      "' is not an event code whose meaning is published (1, 2, 11, 12)");
    const std::string pe = Columns(line, list::kPe);
    double pe_s = 0;
    if (!Trimmed(pe).empty() && !ParseDoubleField(pe.c_str(), &pe_s))
      return Fail(number, list::kPe, "'" + Trimmed(pe) + "' is not a number (seconds) or blank");
    int32_t station = 0;
    const std::string station_text = Columns(line, list::kTimingStation);
    if (!ParseIntField(station_text.c_str(), &station))
      return Fail(number, list::kTimingStation,
                  "'" + Trimmed(station_text) + "' is no station number");
    const auto found = by_number_.find(station);
    if (found == by_number_.end())
      return Fail(number, list::kTimingStation,
                  "station " + std::to_string(station) + " has no station line");
    ListStation& st = stations_[found->second];
    if (st.o.result == ObservationResult::kMiss)
      return Fail(number, list::kTimingStation,
                  "station " + std::to_string(station) + " reported a miss (the 200s)");
    if (code->disappearance) {
      if (st.d_count++ > 0)
        return Fail(number, list::kEvent,
                    "a second disappearance of station " + std::to_string(station));
      st.first_d = mjd;
      st.d_code = code;
    } else {
      if (st.r_count++ > 0)
        return Fail(number, list::kEvent,
                    "a second reappearance of station " + std::to_string(station));
      st.first_r = mjd;
      st.r_code = code;
    }
    if (timings_++ == 0) first_day_ = day;
    return Status();
  }

  Status Finish(std::vector<Observation>* out) {
    if (headings_ < 2)
      return Status::Failure(StatusCode::kMissing, "no heading lines (the asteroid, the star)")
          .At(path_);
    if (stations_.empty())
      return Status::Failure(StatusCode::kMissing, "no station line").At(path_);
    if (timings_ == 0)
      return Status::Failure(StatusCode::kMissing, "no timing line: no date of the event")
          .At(path_);
    // Nothing is given back from a list refused at any station.
    std::vector<Observation> read;
    for (ListStation& st : stations_) {
      Observation& o = st.o;
      o.asteroid_number = number_;
      o.asteroid_name = heading_;
      o.where = path_ + ":" + std::to_string(st.line);
      if (o.result == ObservationResult::kMiss) {
        o.event_day_mjd = first_day_;
      } else {
        const std::string which = "station " + std::to_string(st.number);
        if (st.d_count == 0 || st.r_count == 0)
          return Fail(st.line, list::kStation,
                      which + " has no " + (st.d_count == 0 ? "disappearance" : "reappearance") +
                          " and is no miss (the 200s)",
                      StatusCode::kMissing);
        if (!(st.first_r > st.first_d))
          return Fail(st.line, list::kStation,
                      which + "'s reappearance is not after its disappearance",
                      StatusCode::kOutOfRange);
        if ((st.first_r - st.first_d) >= 1.0)
          return Fail(st.line, list::kStation, which + "'s reappearance is a day or more after",
                      StatusCode::kOutOfRange);
        o.disappear_utc = st.first_d;
        o.reappear_utc = st.first_r;
        o.event_day_mjd = std::floor(st.first_d);
        o.method = st.d_code->method;
        if (st.r_code->method != st.d_code->method)
          o.method += std::string("; the reappearance ") + st.r_code->method;
      }
      read.push_back(o);
    }
    *out = std::move(read);
    return Status();
  }

  const std::string& path_;
  int headings_ = 0;
  std::string heading_;
  int32_t number_ = 0;
  std::vector<ListStation> stations_;
  std::map<int32_t, size_t> by_number_;
  int timings_ = 0;
  double first_day_ = 0;
};

}  // namespace

Status ReadObservationsCsv(const std::string& path, std::vector<Observation>* out) {
  out->clear();
  std::string text;
  Status s = ReadWholeFile(path, &text);
  if (!s.ok()) return s;
  // A spreadsheet's export may start with a UTF-8 byte order mark.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<CsvRecord> records;
  size_t field = 0;
  s = SplitCsv(text, &records, &field);
  if (!s.ok()) {
    // The column by its header's name when the header is read.
    std::string column = "field " + std::to_string(field);
    if (!records.empty() && s.line > records[0].line && field <= records[0].fields.size())
      column = records[0].fields[field - 1].text;
    return Status::Failure(s.code, s.cause).At(path, s.line, column);
  }
  if (records.empty())
    return Status::Failure(StatusCode::kMissing, "empty: no header line naming the columns")
        .At(path);
  const CsvRecord& header = records[0];
  int at[kColumnCount];
  for (int& a : at) a = -1;
  for (size_t k = 0; k < header.fields.size(); ++k) {
    const std::string& name = header.fields[k].text;
    int found = -1;
    for (int c = 0; c < kColumnCount; ++c)
      if (name == kColumns[c].name) found = c;
    if (found < 0)
      return Status::Failure(StatusCode::kBadRecord,
                             "unknown column (the columns: asteroid, date, observer, longitude, "
                             "latitude, height_m, result, disappear_utc, reappear_utc, "
                             "disappear_sigma_s, reappear_sigma_s, method, watched_from_utc, "
                             "watched_to_utc)")
          .At(path, header.line, name.empty() ? "field " + std::to_string(k + 1) : name);
    if (at[found] >= 0)
      return Status::Failure(StatusCode::kBadRecord, "named twice").At(path, header.line, name);
    at[found] = static_cast<int>(k);
  }
  for (int c = 0; c < kColumnCount; ++c) {
    if (kColumns[c].required && at[c] < 0)
      return Status::Failure(StatusCode::kMissing, "the header has no such column")
          .At(path, header.line, kColumns[c].name);
  }
  if (records.size() == 1)
    return Status::Failure(StatusCode::kMissing, "a header and no observation").At(path);
  std::vector<Observation> read;
  for (size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& record = records[r];
    const size_t want = header.fields.size(), have = record.fields.size();
    if (have != want) {
      const size_t k = std::min(have, want);
      return Status::Failure(StatusCode::kBadRecord,
                             std::string(have < want ? "missing" : "a field too many") + ": " +
                                 std::to_string(have) + " fields, the header's " +
                                 std::to_string(want))
          .At(path, record.line,
              have < want ? header.fields[k].text : "field " + std::to_string(k + 1));
    }
    Observation o;
    s = CsvRow(path, record, at).Read(&o);
    if (!s.ok()) return s;
    read.push_back(std::move(o));
  }
  *out = std::move(read);
  return Status();
}

Status ReadTimingList(const std::string& path, std::vector<Observation>* out) {
  out->clear();
  std::string text;
  const Status s = ReadWholeFile(path, &text);
  if (!s.ok()) return s;
  return ListReader(path).Read(text, out);
}
