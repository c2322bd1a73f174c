// What the readers of line-based catalogs share: lines read through zlib
// (gzip or plain), fixed columns named in a table, CSV fields, and the place
// of a fault (file, line, column) in their messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/Status.h"

struct gzFile_s;

namespace starcat_detail {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

/// The lines of a text file, gzip-compressed or plain.
class LineReader {
 public:
  static constexpr size_t kMostLineBytes = 1u << 20;
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();
  /// Opens a regular file; a failure names it.
  Status Open(const std::string& path);
  /// The next line without its LF or CR LF; false at the end or on a read
  /// error (then *status says it, at the line it could not read).
  bool Next(std::string* line, Status* status);
  uint64_t Number() const { return number_; }
  bool Failed() const { return failed_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  gzFile_s* file_ = nullptr;
  char buffer_[1 << 16] = {};
  size_t pos_ = 0, end_ = 0;
  uint64_t number_ = 0;
  bool failed_ = false;
};

/// A failure at the reader's current line (and column, when one is named).
Status LineFailure(const LineReader& in, StatusCode code, std::string cause,
                   std::string column = {});

/// A number of a fixed-column field (bytes from..to, 1-based): NaN when blank
/// and blank is allowed; false on anything else that is no number.
bool FixedNumber(const std::string& line, int from, int to, bool blank_ok, double* value);

/// A fixed column: its name, bytes (1-based), whether it may be blank, and for
/// an integer column (max > min) the catalogue's range of values.
struct FixedColumn {
  const char* name;
  int from, to;
  bool blank_ok;
  double min = 0, max = 0;  // an integer column when max > min
};

/// Reads the fixed columns named in a table, failing with the column named.
Status ReadFixed(const LineReader& in, const std::string& line, const FixedColumn* columns,
                 size_t count, double* values);

/// Splits a CSV line at commas; quotes around a field are dropped.
void SplitCsv(std::string_view line, std::vector<std::string_view>* fields);

/// A field as a number (from_chars: no locale, no allocation); false when it is none.
bool ParseNumber(std::string_view f, double* value);

}  // namespace starcat_detail
