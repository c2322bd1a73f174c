/*
 * Runs stdio streams behind one open flag, which every read, write and seek checks first. Inputs
 * go through OpenRegularInput, which yields a descriptor only for a regular file, and are then
 * wrapped in a stream; outputs go to fopen. The text classes translate line ends on top of the raw
 * stream, while the binary ones pass bytes through unchanged.
 */
#include "base/FileBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

FileBase::FileBase(const char* path, const char* mode)
    : path_(path ? path : ""), mode_(mode ? mode : "") {}

// The result of this Close is lost: a caller that must know whether buffered output was written
// calls Close itself.
FileBase::~FileBase() {
  if (open_) Close();
}

int OpenRegularInput(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  // The type is asked of the open descriptor, not of the path, so it is that of the very file that
  // will be read.
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    *error = !known                ? std::strerror(errno)
             : S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                                   : "Not a regular file";
    ::close(fd);
    return -1;
  }
  // Only the open needed O_NONBLOCK; clearing that one bit keeps the other status flags.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  error->clear();
  return fd;
}

gsl::owner<FILE*> OpenRegularInputStream(const std::string& path, std::string* error) {
  const int fd = OpenRegularInput(path, error);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor and fclose closes it; on failure it is still ours to
  // close.
  gsl::owner<FILE*> f = static_cast<gsl::owner<FILE*>>(::fdopen(fd, "rb"));
  if (f == nullptr) {
    *error = std::strerror(errno);
    ::close(fd);
  }
  return f;
}

int FileBase::Open() {
  if (open_) return kFileWrongState;
  // An input is a regular file: a pipe would block or stream for ever, /dev/zero
  // never ends, a directory reads as empty.
  if (mode_[0] == 'r') {
    gsl::owner<FILE*> f = OpenRegularInputStream(path_, &open_error_);
    if (f == nullptr) return kFileFailed;
    handle_ = f;
    open_ = 1;
    return kFileOk;
  }
  // glibc ignores the 't' of "wt"; line ends are translated by the text classes.
  gsl::owner<FILE*> f = std::fopen(path_.c_str(), mode_.c_str());
  if (f == nullptr) {
    open_error_ = std::strerror(errno);
    return kFileFailed;
  }
  struct stat st;
  const bool known = ::fstat(fileno(f), &st) == 0;
  if (!known || S_ISDIR(st.st_mode)) {
    open_error_ = !known ? std::strerror(errno) : std::strerror(EISDIR);
    std::fclose(f);
    return kFileFailed;
  }
  open_error_.clear();
  handle_ = f;
  open_ = 1;
  return kFileOk;
}

int FileBase::Close() {
  if (!open_) return kFileWrongState;
  if (std::fclose(handle_) != 0) {
    // The stream is gone even when fclose reports an error (a failed flush).
    handle_ = nullptr;
    open_ = 0;
    return kFileFailed;
  }
  handle_ = nullptr;
  open_ = 0;
  return kFileOk;
}

long FileBase::Seek(long offset, int origin) {
  if (!open_) return -1;
  static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return -1;
  // In a file of 100 bytes, offset -10 from origin 2 returns 90.
  if (std::fseek(handle_, offset, kOrigins[origin]) != 0) return -1;
  return std::ftell(handle_);
}

uint64_t FileBase::GetLength() const {
  struct stat st;
  // Asks the file system, so bytes still in an open stream's buffer are not counted.
  if (::stat(path_.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

int TextInputFile::ReadLine(char* buffer, int size, int* length) {
  if (!IsOpen()) return kFileWrongState;
  if (buffer == nullptr || size < 2) return kFileFailed;
  FILE* f = GetHandle();
  int n = 0;
  // One place is kept for the terminator: with size 81 a longer line comes in pieces of up to 80
  // characters, one for each call.
  while (n < size - 1) {
    int c = getc(f);
    if (c == EOF) break;
    if (c == '\r') {
      // Only a CR with an LF behind it is folded, so "A\r\n" gives "A\n" with length 2. After a
      // lone CR the character read ahead is pushed back for the next turn.
      int next = getc(f);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        ungetc(next, f);
      }
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  if (length != nullptr) *length = n;
  // An empty line still stores its '\n', so zero characters can only mean that nothing was read.
  return n == 0 ? kFileFailed : kFileOk;
}

bool TextInputFile::AtEnd() const {
  if (!IsOpen()) return true;
  FILE* f = GetHandle();
  const int c = getc(f);
  if (c == EOF) return true;
  ungetc(c, f);
  return false;
}

int TextOutputFile::WriteString(const char* text) {
  if (!IsOpen()) return kFileWrongState;
  FILE* f = GetHandle();
  const std::string out = WithCrLf(text);
  // Compared with the converted size: "a\nb" is 3 characters but 4 bytes here.
  if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) return kFileFailed;
  return std::ferror(f) ? kFileFailed : kFileOk;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Inode numbers are unique only within one device, so both must match.
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // Without two files to compare, only the spelling counts: "././out" equals "out", but "a/../out"
  // does not.
  auto plain = [](std::string p) {
    while (p.compare(0, 2, "./") == 0) p.erase(0, 2);
    return p;
  };
  return plain(a) == plain(b);
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

int BinaryInputFile::Read(void* buffer, size_t n) {
  if (!IsOpen()) return kFileWrongState;
  // A short read fails, though the bytes it got are in the buffer and the position has moved.
  return std::fread(buffer, 1, n, GetHandle()) == n ? kFileOk : kFileFailed;
}

int BinaryOutputFile::Write(const void* buffer, size_t n) {
  if (!IsOpen()) return kFileWrongState;
  // Success means the stream took the bytes; a full disk may show only at Close.
  return std::fwrite(buffer, 1, n, GetHandle()) == n ? kFileOk : kFileFailed;
}
