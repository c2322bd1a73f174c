// What went wrong and where: the one way a reader, the ephemeris or a
// calculation says it failed. They return it; the application alone turns it
// into a message and an exit status.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

enum class StatusCode : uint8_t {
  kOk = 0,
  kCannotOpen,   // a file that cannot be opened (missing, a folder, no permission)
  kCannotRead,   // a read that failed part-way (a damaged or truncated file)
  kBadRecord,    // a line, record or field that breaks its layout
  kOutOfRange,   // a value outside what the format or the calculation allows
  kMissing,      // a value the input should hold and lacks (an ephemeris's GM constant)
  kNoEphemeris,  // no ephemeris was given
  kEphemeris,    // the ephemeris could not give a state (a time outside its span)
  kDegenerate,   // a calculation met a case it has no answer for (coincident points)
  kCannotWrite,  // an output that could not be written
};

struct Status {
  StatusCode code = StatusCode::kOk;
  std::string file;   // the file concerned; empty when none
  uint64_t line = 0;  // its line or record, 1-based; 0 when none
  /// What `line` counts: "line", "record" (of a binary file), or the items of a
  /// format read whole ("object" of a JSON array, "event" of a feed).
  const char* unit = "line";
  std::string column;  // the column or field; empty when none
  std::string cause;   // what went wrong, in words

  bool ok() const { return code == StatusCode::kOk; }

  /// "<file>: line <line>: column <column>: <cause>" ("record <line>" for a
  /// record, and so on), of the parts that are known: the converters' form.
  std::string Text() const;
  /// The same without the file: where in it, and the cause.
  std::string Detail() const;
  /// "File `<file>` line <line>: <cause>" (or "File `<file>`: <cause>", or the
  /// cause alone when no file is concerned): the form of a fault in a run's log.
  std::string RunText() const;

  static Status Failure(StatusCode code, std::string cause) {
    Status s;
    s.code = code;
    s.cause = std::move(cause);
    return s;
  }
  /// This failure placed in a file, at a line (0: none) and column (may be empty).
  Status At(std::string in_file, uint64_t at_line = 0, std::string at_column = {}) && {
    file = std::move(in_file);
    line = at_line;
    column = std::move(at_column);
    return std::move(*this);
  }
  /// A failure at this status's place (its file, line or record), with its own
  /// code, cause and column.
  Status Fail(StatusCode failed_code, std::string failure_cause, std::string at_column = {}) const {
    Status s = *this;
    s.code = failed_code;
    s.cause = std::move(failure_cause);
    s.column = std::move(at_column);
    return s;
  }
  /// This failure placed at a record of a file.
  Status AtRecord(std::string in_file, uint64_t at_record) && {
    file = std::move(in_file);
    line = at_record;
    unit = "record";
    return std::move(*this);
  }
  /// This failure placed at item n (1-based) of what was read, counted in `unit`
  /// (a string that outlives it: "object", "event").
  Status AtItem(const char* item_unit, uint64_t n) && {
    unit = item_unit;
    line = n;
    return std::move(*this);
  }
};
