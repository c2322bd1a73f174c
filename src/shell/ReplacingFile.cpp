#include "shell/ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "shell/FileBase.h"

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {}

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Fail() {
  if (error_.empty()) error_ = std::strerror(errno != 0 ? errno : EIO);
  failed_ = true;
  return false;
}

void ReplacingFile::Discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool ReplacingFile::Open() {
  Discard();
  error_.clear();
  failed_ = false;
  std::string name = target_ + ".tmpXXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemp never follows a planted link and gives every process its own name.
  const int fd = ::mkstemp(buffer.data());
  if (fd < 0) return Fail();
  temp_ = buffer.data();
  // mkstemp creates 0600; a report or events file is as readable as any new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 ||
      (file_ = static_cast<gsl::owner<FILE*>>(::fdopen(fd, "wb"))) == nullptr) {
    if (file_ == nullptr) ::close(fd);
    Fail();
    Discard();
    return false;
  }
  return true;
}

bool ReplacingFile::Write(const void* bytes, size_t n) {
  if (file_ == nullptr || failed_) return false;
  errno = 0;
  if (n != 0 && std::fwrite(bytes, 1, n, file_) != n) return Fail();
  return true;
}

bool ReplacingFile::WriteText(const std::string& text) {
  const std::string crlf = WithCrLf(text);
  return Write(crlf.data(), crlf.size());
}

bool ReplacingFile::Commit() {
  if (file_ == nullptr || failed_) {
    Discard();
    return false;
  }
  errno = 0;
  // Buffered bytes meet a full disk only here.
  const bool written = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
  const int flush_errno = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) {
    errno = !written ? flush_errno : errno;
    Fail();
    Discard();
    return false;
  }
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    Fail();
    Discard();
    return false;
  }
  temp_.clear();
  return true;
}
