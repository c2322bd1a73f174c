#include "starsources/SourceText.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/FileBase.h"
#include "config/TextFields.h"

namespace starcat_detail {

namespace {

/// An integer field: an optional sign and digits only, within [min, max].
bool IntegerText(const std::string& line, const FixedColumn& c, double value) {
  const int n = static_cast<int>(line.size());
  const std::string field = line.substr(static_cast<size_t>(c.from - 1),
                                        static_cast<size_t>(std::min(c.to, n) - c.from + 1));
  // ReadFixed calls this only after FixedNumber has found a number, so the field holds a character
  // that is not a blank and field[a] exists.
  size_t a = field.find_first_not_of(' ');
  const size_t b = field.find_last_not_of(' ');
  if (field[a] == '+' || field[a] == '-') ++a;
  if (a > b) return false;
  // strtod also accepts "1e2", "0x10" and "5.0", whose values could pass the range test, so the
  // characters are checked one by one.
  for (size_t k = a; k <= b; ++k)
    if (field[k] < '0' || field[k] > '9') return false;
  return value >= c.min && value <= c.max;
}

}  // namespace

LineReader::~LineReader() {
  if (file_ != nullptr) gzclose(file_);
}
Status LineReader::Open(const std::string& path) {
  path_ = path;
  // A pipe would block for ever and /dev/zero never ends: regular files only
  // (plain or gzipped), opened once, so that nothing put there since is read.
  std::string why;
  const int fd = OpenRegularInput(path, &why);
  if (fd < 0) return Status::Failure(StatusCode::kCannotOpen, why).At(path);
  errno = 0;
  file_ = gzdopen(fd, "rb");
  if (file_ == nullptr) {
    const std::string cause = errno != 0 ? std::strerror(errno) : "cannot open";
    ::close(fd);
    return Status::Failure(StatusCode::kCannotOpen, cause).At(path);
  }
  gzbuffer(file_, 1u << 18);
  return Status();
}
bool LineReader::Next(std::string* line, Status* status) {
  line->clear();
  for (;;) {
    if (pos_ == end_) {
      const int n = gzread(file_, buffer_, sizeof buffer_);
      if (n < 0) {
        int code = 0;
        *status =
            Status::Failure(StatusCode::kCannotRead, gzerror(file_, &code)).At(path_, number_ + 1);
        failed_ = true;
        return false;
      }
      if (n == 0) {
        // zlib ends a cut compressed stream quietly; its error says so.
        int code = Z_OK;
        const char* why = gzerror(file_, &code);
        if (code != Z_OK) {
          *status =
              Status::Failure(StatusCode::kCannotRead,
                              code == Z_BUF_ERROR
                                  ? std::string("the compressed file is cut short (") + why + ")"
                                  : std::string(why))
                  .At(path_, number_ + 1);
          failed_ = true;
          return false;
        }
        if (line->empty()) return false;
        break;
      }
      pos_ = 0;
      end_ = static_cast<size_t>(n);
    }
    const char* start = buffer_ + pos_;
    const auto* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
    if (nl == nullptr) {
      line->append(start, end_ - pos_);
      pos_ = end_;
      // No catalog's line is near this long: a file without line ends (or the
      // wrong file) is refused before it fills the memory.
      if (line->size() > kMostLineBytes) {
        *status = Status::Failure(StatusCode::kBadRecord, "longer than " +
                                                              std::to_string(kMostLineBytes) +
                                                              " bytes (not a catalog of lines)")
                      .At(path_, number_ + 1);
        failed_ = true;
        return false;
      }
      continue;
    }
    line->append(start, static_cast<size_t>(nl - start));
    pos_ += static_cast<size_t>(nl - start) + 1;
    break;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  ++number_;
  return true;
}

Status LineFailure(const LineReader& in, StatusCode code, std::string cause, std::string column) {
  return Status::Failure(code, std::move(cause)).At(in.Path(), in.Number(), std::move(column));
}

/// A number of a fixed-column field (bytes from..to, 1-based): NaN when blank
/// and blank is allowed; false on anything else that is no number.
bool FixedNumber(const std::string& line, int from, int to, bool blank_ok, double* value) {
  const auto n = static_cast<int>(line.size());
  if (from > n) {
    if (!blank_ok) return false;
    *value = kNan;
    return true;
  }
  std::string field =
      line.substr(static_cast<size_t>(from - 1), static_cast<size_t>(std::min(to, n) - from + 1));
  const size_t a = field.find_first_not_of(' ');
  if (a == std::string::npos) {
    *value = kNan;
    return blank_ok;
  }
  const size_t b = field.find_last_not_of(' ');
  field = field.substr(a, b - a + 1);
  char* end = nullptr;
  errno = 0;
  const double v = DecimalStrtod(field.c_str(), &end);
  if (end != field.c_str() + field.size() || errno != 0 || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

/// Reads the fixed columns named in a table, failing with the column named.
Status ReadFixed(const LineReader& in, const std::string& line, const FixedColumn* columns,
                 size_t count, double* values) {
  for (size_t k = 0; k < count; ++k) {
    const FixedColumn& c = columns[k];
    const bool number = FixedNumber(line, c.from, c.to, c.blank_ok, &values[k]);
    // min and max default to 0, so a column without a range skips the integer test; a permitted
    // blank, being NaN, skips it too.
    const bool integer = c.max > c.min;
    if (!number || (integer && !std::isnan(values[k]) && !IntegerText(line, c, values[k]))) {
      const int n = static_cast<int>(line.size());
      const std::string text =
          c.from > n ? ""
                     : line.substr(static_cast<size_t>(c.from - 1),
                                   static_cast<size_t>(std::min(c.to, n) - c.from + 1));
      char range[64] = "";
      if (integer) std::snprintf(range, sizeof range, "an integer from %.0f to %.0f", c.min, c.max);
      return LineFailure(in, StatusCode::kBadRecord,
                         "'" + text + "' is not " +
                             (c.from > n ? "there (short line)"
                              : integer  ? range
                                         : "a number"),
                         std::string(c.name) + " (bytes " + std::to_string(c.from) + "-" +
                             std::to_string(c.to) + ")");
    }
  }
  return Status();
}

/// Splits a CSV line at commas; quotes around a field are dropped.
void SplitCsv(std::string_view line, std::vector<std::string_view>* fields) {
  // The fields are views into line, whose text must outlive them. An empty line gives one empty
  // field, and "a,,b," gives four.
  fields->clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    std::string_view f = line.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
    fields->push_back(f);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

/// A field as a number (from_chars: no locale, no allocation); false when it is none.
bool ParseNumber(std::string_view f, double* value) {
  while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
  while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
  // from_chars does not accept a leading plus sign, though catalogs may write one.
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), *value);
  // An empty field fails here too, as from_chars finds no digits in it.
  return ec == std::errc() && end == f.data() + f.size() && std::isfinite(*value);
}

}  // namespace starcat_detail
