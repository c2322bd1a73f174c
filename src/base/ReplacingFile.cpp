#include "base/ReplacingFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/FileBase.h"
#include "base/SignalSlots.h"

namespace {

// The temporary files open in this process, for the signal handler: fixed
// slots, since a handler may not allocate or lock.
constexpr size_t kPathBytes = 4096;
struct Temporary {
  char path[kPathBytes];
};
SignalSlots<Temporary, 64> g_temporaries;
std::atomic<bool> g_handlers_installed{false};

extern "C" void RemoveTemporariesAndDie(int signal_number) {
  RemoveReplacingTemporaries();
  // Then die of the signal, as the process would have.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void InstallHandlers() {
  if (g_handlers_installed.exchange(true)) return;
  // SIGXFSZ: a file-size limit stops the process as surely as an interrupt.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    struct sigaction old {};
    // A signal the caller ignores (nohup) stays ignored.
    if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

int Register(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  return g_temporaries.Take(
      [&](Temporary& t) { std::memcpy(t.path, path.c_str(), path.size() + 1); });
}

void Unregister(int slot) { g_temporaries.Release(slot); }

std::string HostName() {
  char host[256] = "";
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "host";
  // The name stands between dots in the file name: no dots, no slashes.
  std::string out(host);
  for (char& c : out)
    if (c == '.' || c == '/') c = '_';
  return out;
}

// The start of the temporary names of a target, "<name>.tmp.<host>.", and its
// folder as the target writes it ("" or "<dir>/"); the name cut short when the
// whole ("<pid>.XXXXXX" after it) would pass the system's 255 bytes, so that a
// long target name fails, if at all, for itself.
std::string TemporaryPrefix(const std::string& target, std::string* dir) {
  const size_t slash = target.rfind('/');
  *dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string tail = ".tmp." + HostName() + ".";
  constexpr size_t kNameMax = 255, kPidAndRandom = 10 + 1 + 6;
  if (name.size() + tail.size() + kPidAndRandom > kNameMax) {
    const size_t room =
        kNameMax > tail.size() + kPidAndRandom ? kNameMax - tail.size() - kPidAndRandom : 1;
    name.resize(std::min(name.size(), room));
  }
  return name + tail;
}

}  // namespace

void RemoveReplacingTemporaries() {
  g_temporaries.ForEach([](const Temporary& t) { ::unlink(t.path); });
}

int ReplacingFile::SweepStale(const std::string& target) {
  std::string dir;
  const std::string prefix = TemporaryPrefix(target, &dir);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // "<pid>.XXXXXX" after the prefix.
    const std::string rest = name.substr(prefix.size());
    const size_t dot = rest.find('.');
    if (dot == std::string::npos || dot == 0 || rest.size() - dot - 1 != 6) continue;
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    if (end != rest.c_str() + dot || pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still running
    if (::unlink((dir + name).c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

std::string ReplacingFile::TargetRefusal(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  return "not a regular file (a device, FIFO or socket), never replaced by an output";
}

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
  Unregister(slot_);
  slot_ = -1;
}

bool ReplacingFile::Open() {
  Discard();
  error_.clear();
  failed_ = false;
  if (std::string refusal = TargetRefusal(target_); !refusal.empty()) {
    error_ = std::move(refusal);
    return false;
  }
  InstallHandlers();
  SweepStale(target_);
  std::string dir;
  const std::string prefix = TemporaryPrefix(target_, &dir);
  std::string name = dir + prefix + std::to_string(::getpid()) + ".XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemp never follows a planted link and gives every process its own name.
  const int fd = ::mkstemp(buffer.data());
  if (fd < 0) return Fail();
  temp_ = buffer.data();
  slot_ = Register(temp_);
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

bool ReplacingFile::WriteAt(uint64_t offset, const void* bytes, size_t n) {
  if (file_ == nullptr || failed_) return false;
  errno = 0;
  const long end = std::ftell(file_);
  if (end < 0 || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return Fail();
  if (n != 0 && std::fwrite(bytes, 1, n, file_) != n) return Fail();
  if (std::fseek(file_, end, SEEK_SET) != 0) return Fail();
  return true;
}

bool ReplacingFile::Flush() {
  if (file_ == nullptr || failed_) return false;
  errno = 0;
  return std::fflush(file_) == 0 || Fail();
}

bool ReplacingFile::WriteText(const std::string& text) {
  const std::string crlf = WithCrLf(text);
  return Write(crlf.data(), crlf.size());
}

bool ReplacingFile::Complete() {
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
  return true;
}

bool ReplacingFile::Place() {
  // The target may have changed since Open: still never put a file over a device.
  if (std::string refusal = TargetRefusal(target_); !refusal.empty()) {
    error_ = std::move(refusal);
    failed_ = true;
    Discard();
    return false;
  }
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    Fail();
    Discard();
    return false;
  }
  temp_.clear();
  Unregister(slot_);
  slot_ = -1;
  return true;
}

bool ReplacingFile::Commit() { return Complete() && Place(); }

Status ReplacingFile::CommitAll(ReplacingFile* const* files, size_t count) {
  for (size_t k = 0; k < count; ++k)
    if (!files[k]->Complete()) {
      Status failed =
          Status::Failure(StatusCode::kCannotWrite, files[k]->Error()).At(files[k]->Target());
      for (size_t j = 0; j < count; ++j) files[j]->Discard();
      return failed;
    }
  // The old targets are kept under a second name (a hard link) until every new
  // file is in place.
  std::vector<std::string> kept(count);
  std::vector<bool> existed(count, false);
  auto drop_kept = [&]() {
    for (const std::string& k : kept)
      if (!k.empty()) ::unlink(k.c_str());
  };
  for (size_t k = 0; k < count; ++k) {
    struct stat st {};
    if (::stat(files[k]->Target().c_str(), &st) != 0) continue;
    existed[k] = true;
    const std::string aside = files[k]->TempPath() + ".old";
    if (::link(files[k]->Target().c_str(), aside.c_str()) == 0) kept[k] = aside;
  }
  for (size_t k = 0; k < count; ++k) {
    if (files[k]->Place()) continue;
    Status failed =
        Status::Failure(StatusCode::kCannotWrite, files[k]->Error()).At(files[k]->Target());
    for (size_t j = 0; j < k; ++j) {
      if (!kept[j].empty())
        std::rename(kept[j].c_str(), files[j]->Target().c_str());
      else if (!existed[j])
        ::unlink(files[j]->Target().c_str());  // there was none before
      kept[j].clear();
    }
    for (size_t j = k + 1; j < count; ++j) files[j]->Discard();
    drop_kept();
    return failed;
  }
  drop_kept();
  return Status();
}
