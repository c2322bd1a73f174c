// Reader of the Lowell asteroid orbit file astorb.dat: fixed columns, one asteroid
// a line (268 bytes with LF, 269 with CR LF; read by lines, whatever their length),
// or of the Minor Planet Center's MPCORB.DAT (told apart by its content: its lines
// are turned into astorb.dat's columns, catalogs/MpcorbLine.h), either of them
// plain or gzip-compressed (read through zlib as it streams). Reads one
// record (AsteroidNumber) or a range of records (StartAsteroidNumber .. EndAsteroidNumber), applies
// newer orbits from the updates and the orbit of the configuration, and fills the asteroid table.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

#include "base/FileBase.h"
#include "base/ZEDModule.h"

class CatalogData;
class UMAstOrbReaderView;
class AsteroidTable;
class UpdateList;

/// Record-level access to the file: fixed-length lines and their columns.
class AstOrbFile {
 public:
  explicit AstOrbFile(const char* path) : file_(path) {}
  virtual ~AstOrbFile();
  AstOrbFile(const AstOrbFile&) = delete;
  AstOrbFile& operator=(const AstOrbFile&) = delete;

  /// Opens the file and tells its compression and format from its content.
  int Open();
  int Close();
  /// The file is MPCORB.DAT (its lines are handed on in astorb.dat's columns).
  bool IsMpcorb() const { return mpcorb_; }
  /// Why the last record could not be turned into astorb.dat's columns (an
  /// MPCORB line whose field is damaged); empty when it could.
  const std::string& RecordError() const { return record_error_; }
  /// The line of the file the last record stood on (1-based); 0 where the
  /// plain astorb.dat path does not count them (its records are its lines).
  int RecordLine() const { return record_line_; }
  const FileBase& File() const { return file_; }
  /// Counts the records, one a line (a last line without a line end is one);
  /// the file must be open. 0, or 1 when it cannot be read.
  int MeasureRecords(int* count);
  /// Moves to the start of record `index` (0 the first line): 0; 1 before the
  /// records are counted; 2 past the end.
  int Seek(int index);
  /// Reads the next line, whatever its length (CR LF or LF); non-zero at the end.
  int ReadRecord();
  /// "%d" / "%lf" of the columns [offset, offset + width) of the record: 0; 1 no
  /// record read yet; 2 no destination; 3 no number.
  int ParseInt(int32_t* out, int offset, int width) const;
  int ParseDouble(double* out, int offset, int width) const;
  /// The columns as text (at most width bytes, up to the line's end); 1 if no
  /// record has been read. `out` has room for width + 1 bytes.
  int CopyText(char* out, int offset, int width) const;

 private:
  /// Copies the columns into a zero-filled buffer of at least width + 1 bytes.
  bool Columns(char* out, int offset, int width) const;
  /// The plain astorb.dat file: its lines are its records, read with stdio.
  bool Plain() const { return gz_ == nullptr && !mpcorb_; }
  bool Rewind();
  /// The next line of the file (compressed or not) without its line end;
  /// false at the end.
  bool RawLine(std::string* line);
  /// The next line that is a record (MPCORB: past its header, not blank).
  bool NextRecordLine(std::string* line);

  TextInputFile file_;
  gzFile gz_ = nullptr;
  bool mpcorb_ = false;
  bool mpcorb_header_ = false;  // the file opens with a header ended by a line of dashes
  bool past_header_ = false;
  int raw_line_ = 0;
  int record_line_ = 0;
  std::string record_error_;
  // What is wrong with the compressed file as a whole ("" for a sound one):
  // zlib reads a damaged or padded file quietly, so it is checked at opening.
  std::string gzip_error_;
  char record_[kLineBufferSize] = {};
  bool counted_ = false;  // the records have been counted
  bool has_record_ = false;
};

class AsteroidCatalogReader : public AstOrbFile {
 public:
  AsteroidCatalogReader(UMAstOrbReaderView* view, const char* path);
  /// 0; 1 cannot open; 2 seek failed; 3 read failed in one-asteroid mode.
  int Run(CatalogData* store);
  /// Converts and stores the record in the buffer: 0 stored, 1 not enough data,
  /// 2 table full, 3 refused (an impossible epoch or orbit). `line` is its
  /// 1-based line number.
  int StoreRecord(AsteroidTable* table, const UpdateList* updates, int line);
  /// Whether astorb.dat's optional values (diameter, H) are an asteroid's,
  /// each that is not taken as unknown (ok cleared) with a warning; false,
  /// with bad_ set, for an uncertainty or rate no orbit has.
  bool CheckAstorbRanges(int line, const double* doubles, bool* ok);
  /// Why the last StoreRecord refused its record (3): "line 7: ...".
  const char* RefusedWhy() const { return bad_; }
  /// Ceres, Pallas and Vesta, as the catalog and the updates give them, into
  /// the store's big-asteroid list; a warning for each one missing.
  void ReadBigAsteroids(CatalogData* store);

 private:
  ZEDTableModule module_;
  UMAstOrbReaderView* view_;
  int updates_number_ = 0;
  char bad_[256] = "";
  /// Lines with unreadable fields so far; those past the bound are counted, not listed.
  int warned_lines_ = 0;
  static constexpr int kMaxWarnedLines = 100;
  /// Stores the record just read; false, with the error printed, when it is refused.
  bool StoreOrRefuse(AsteroidTable* table, const UpdateList* updates, int line);
};
