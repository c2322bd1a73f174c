// A regular file mapped read-only into memory: opening costs the same whatever
// the file's size, pages are read as they are touched, and processes mapping
// one file share its pages through the page cache. A file cut short while
// mapped would kill the process with SIGBUS at the first page past its new end:
// the process then says which file changed on standard output, removes its
// replacing files' temporaries and exits with status 2 (a failed run), leaving
// every output as it was.
#pragma once

#include <cstddef>
#include <string>

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  /// Maps the file. False, with Error() saying why as the system does ("No such
  /// file or directory", "Not a regular file"), when it cannot be.
  bool Open(const std::string& path);
  const unsigned char* Data() const { return data_; }
  size_t Size() const { return size_; }
  const std::string& Error() const { return error_; }

 private:
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  int slot_ = -1;  // in the SIGBUS handler's list of mappings
  std::string error_;
};
