// Reader of the Lowell asteroid orbit file astorb.dat: fixed columns, 268 or 269
// bytes a line. Reads one record (AsteroidNumber) or a range of records
// (StartAsteroidNumber .. EndAsteroidNumber), applies newer orbits from the
// updates and the orbit of the configuration, and fills the asteroid table.
#pragma once

#include <cstdint>

#include "shell/FileBase.h"
#include "shell/ZEDModule.h"

class UMRunData;
class UMAstOrbReaderView;
class AsteroidTable;
class UpdateList;

/// Record-level access to the file: fixed-length lines and their columns.
class AstOrbFile {
 public:
  explicit AstOrbFile(const char* path) : file_(path) {}
  virtual ~AstOrbFile() = default;

  int Open() { return file_.Open(); }
  int Close() { return file_.Close(); }
  const FileBase& File() const { return file_; }
  /// Measures the record length from the file size: 269 if it divides it, else
  /// 268. Returns the remainder (non-zero for a bad length).
  uint64_t MeasureRecords(int* count);
  /// 0; 1 before the length is measured; 2 if the seek fails.
  int Seek(int index);
  /// Reads the next line; non-zero at the end of the file.
  int ReadRecord();
  /// "%d" / "%lf" of the columns [offset, offset + width) of the record: 0; 1 no
  /// record read yet; 2 no destination; 3 no number.
  int ParseInt(int32_t* out, int offset, int width) const;
  int ParseDouble(double* out, int offset, int width) const;
  /// The columns as text (at most width bytes, up to the line's end); 1 if no
  /// record has been read. `out` has room for width + 1 bytes.
  int CopyText(char* out, int offset, int width) const;
  int RecordLength() const { return record_length_; }

 private:
  /// Copies the columns into a zero-filled buffer of at least width + 1 bytes.
  bool Columns(char* out, int offset, int width) const;

  TextInputFile file_;
  char record_[kLineBufferSize] = {};
  int record_length_ = 0;
  bool has_record_ = false;
};

class AsteroidCatalogReader : public AstOrbFile {
 public:
  AsteroidCatalogReader(UMAstOrbReaderView* view, const char* path);
  /// 0; 1 cannot open; 2 seek failed; 3 read failed in one-asteroid mode.
  int Run(UMRunData* store);
  /// Converts and stores the record in the buffer: 0 stored, 1 not enough data,
  /// 2 table full. `line` is its 1-based line number.
  int StoreRecord(AsteroidTable* table, const UpdateList* updates, int line);
  /// Ceres, Pallas and Vesta, as the catalog and the updates give them, into
  /// the store's big-asteroid list; a warning for each one missing.
  void ReadBigAsteroids(UMRunData* store);

 private:
  ZEDTableModule module_;
  UMAstOrbReaderView* view_;
  int updates_number_ = 0;
};
