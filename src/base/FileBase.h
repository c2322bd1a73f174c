// File objects: a path, an open mode and a buffered stream, with results
// 0 success, 1 failure, 2 wrong state (not open, or already open).
// Text files turn CR LF into LF when reading and LF into CR LF when writing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/Owner.h"

enum FileResult { kFileOk = 0, kFileFailed = 1, kFileWrongState = 2 };

class FileBase {
 public:
  virtual ~FileBase();
  FileBase(const FileBase&) = delete;
  FileBase& operator=(const FileBase&) = delete;

  int Open();
  int Close();
  int IsOpen() const { return open_; }
  /// The open stream, lent.
  FILE* GetHandle() const { return handle_; }  // NOLINT(cppcoreguidelines-owning-memory)
  const char* GetPath() const { return path_.c_str(); }

  /// Moves to a raw byte offset from origin 0 (start), 1 (current) or 2 (end);
  /// returns the new offset from the start, or -1.
  long Seek(long offset, int origin);
  /// Size in bytes of the file named by the path, by directory lookup; 0 if it
  /// does not exist or is a directory.
  uint64_t GetLength() const;
  /// Why the last Open failed, as the system says it ("No such file or directory",
  /// "Is a directory", or "Not a regular file" for an input that is a pipe or a
  /// device); empty after a successful Open.
  const char* GetOpenError() const { return open_error_.c_str(); }

 protected:
  FileBase(const char* path, const char* mode);

 private:
  gsl::owner<FILE*> handle_ = nullptr;
  int open_ = 0;
  std::string open_error_;
  std::string path_;
  std::string mode_;
};

class TextFileBase : public FileBase {
 protected:
  using FileBase::FileBase;
};

class TextInputFile : public TextFileBase {
 public:
  explicit TextInputFile(const char* path) : TextFileBase(path, "rt") {}
  /// Reads up to and including the next line end, at most size - 1 characters,
  /// and zero-terminates; 1 at end of file or on a read error. *length, when
  /// given, gets the characters read (a NUL among them ends the C string early).
  int ReadLine(char* buffer, int size, int* length = nullptr);
  /// True when nothing is left to read (a last line without a line end).
  bool AtEnd() const;
};

/// Opens an input by its path for reading without ever waiting: the open does
/// not block (opening a FIFO waits for a writer, for ever when none comes), and
/// whatever is not a regular file is refused, "Is a directory" or "Not a
/// regular file" (a FIFO, a device, a socket: one would block or stream for
/// ever). The descriptor, blocking again and closed on exec, or -1 with *error
/// saying why as the system does ("No such file or directory").
int OpenRegularInput(const std::string& path, std::string* error);
/// The same as a stdio stream (binary); nullptr, with *error, on failure.
gsl::owner<FILE*> OpenRegularInputStream(const std::string& path, std::string* error);

/// Whether two paths name one file (the same device and inode, through links;
/// or, where either does not exist, the same path less leading "./").
bool SameFile(const std::string& a, const std::string& b);

/// The text with every line end written as CR LF, as the text files hold it.
std::string WithCrLf(const std::string& text);

class TextOutputFile : public TextFileBase {
 public:
  explicit TextOutputFile(const char* path) : TextFileBase(path, "wt") {}
  int WriteString(const char* text);
};

class BinaryFileBase : public FileBase {
 protected:
  using FileBase::FileBase;
};

class BinaryInputFile : public BinaryFileBase {
 public:
  explicit BinaryInputFile(const char* path) : BinaryFileBase(path, "rb") {}
  /// 0 if all n bytes were read, else 1.
  int Read(void* buffer, size_t n);
};

class BinaryOutputFile : public BinaryFileBase {
 public:
  explicit BinaryOutputFile(const char* path) : BinaryFileBase(path, "wb") {}
  int Write(const void* buffer, size_t n);
};
