#include "base/ReplacingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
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
// The folders of the temporaries that found no slot (a report run holds
// hundreds until it renames them all): the handler finds them there by the
// host's and the process's part of their names.
struct Folder {
  char path[kPathBytes];
};
SignalSlots<Folder, 16> g_folders;
// ".tmp.<host>." of this process's temporary names, set before a folder is listed.
constexpr size_t kMarkerBytes = 320;
char g_host_marker[kMarkerBytes];
std::atomic<size_t> g_host_marker_length{0};
// CommitAll's renames under way: a handler lets them finish.
std::atomic<int> g_commits{0};
constexpr int kMaxCommitWaitMs = 5000;
std::atomic<bool> g_handlers_installed{false};

// The signals whose default ends the process and that come from outside it
// (a user, a shell, a batch system's limits). A broken pipe is one: the
// program's pipes are its standard output and error, and a reader gone away
// wants no more of them (the log never fails the run for a line it could not
// print, so ignoring it would let a long run go on talking to nobody). SIGPROF
// and SIGVTALRM are a profiler's; faults have their own handlers (MappedFile).
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                                  SIGUSR2, SIGPIPE, SIGALRM, SIGXFSZ, SIGXCPU};

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  return set;
}

extern "C" void RemoveTemporariesAndDie(int signal_number) {
  // A set being renamed into place on another thread (its own blocks these
  // signals) is let finish, so that it is found whole, old or new.
  for (int waited = 0; g_commits.load() > 0 && waited < kMaxCommitWaitMs; ++waited) {
    const timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
  }
  RemoveReplacingTemporaries();
  // Then die of the signal, as the process would have.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void InstallHandlers() {
  if (g_handlers_installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndDie;
  action.sa_mask = EndingSignals();  // one of them at a time
  for (int signal_number : kEndingSignals) {
    struct sigaction old {};
    // A signal the caller ignores (nohup) stays ignored, one with a handler
    // of its own keeps it.
    if (::sigaction(signal_number, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
        old.sa_handler != SIG_DFL)
      continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

// Keeps the ending signals off this thread, and their handler on any other
// waiting, while a set of files is renamed into place.
class HeldSignals {
 public:
  HeldSignals() {
    const sigset_t set = EndingSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    ++g_commits;
  }
  ~HeldSignals() {
    --g_commits;
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_{};
};

std::string HostName() {
  char host[256] = "";
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "host";
  // The name stands between dots in the file name: no dots, no slashes.
  std::string out(host);
  for (char& c : out)
    if (c == '.' || c == '/') c = '_';
  return out;
}

void SetHostMarker() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string marker = ".tmp." + HostName() + ".";
    if (marker.size() >= kMarkerBytes) return;
    std::memcpy(g_host_marker, marker.c_str(), marker.size() + 1);
    g_host_marker_length.store(marker.size());
  });
}

// Whether a folder entry is a temporary of this process ("<name><marker>XXXXXX",
// or an old target CommitAll keeps aside, "...XXXXXX.old"); `marker` is
// ".tmp.<host>.<pid>.". Safe in a handler.
bool IsOwnTemporaryName(const char* name, const char* marker, size_t marker_length) {
  const size_t length = std::strlen(name);
  constexpr size_t kRandom = 6, kOld = 4;
  for (const size_t tail : {size_t{0}, kOld}) {
    if (length < 1 + marker_length + kRandom + tail) continue;
    if (tail != 0 && std::memcmp(name + length - kOld, ".old", kOld) != 0) continue;
    if (std::memcmp(name + length - tail - kRandom - marker_length, marker, marker_length) == 0)
      return true;
  }
  return false;
}

// Removes this process's temporaries from a folder; safe in a handler.
void RemoveOwnTemporariesIn(const char* folder, const char* marker, size_t marker_length) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // An entry removed while the folder is read may hide another from the read:
  // it is read again until a pass removes nothing.
  for (int pass = 0; pass < 8; ++pass) {
    int removed = 0;
    if (::lseek(fd, 0, SEEK_SET) != 0) break;
    char buffer[4096];
    for (ssize_t n; (n = ::getdents64(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        struct dirent64 entry_head;
        std::memcpy(&entry_head, buffer + at, offsetof(struct dirent64, d_name));
        const char* name = buffer + at + offsetof(struct dirent64, d_name);
        at += entry_head.d_reclen;
        if (IsOwnTemporaryName(name, marker, marker_length) && ::unlinkat(fd, name, 0) == 0)
          ++removed;
      }
    }
    if (removed == 0) break;
  }
  ::close(fd);
}

// The digits of a process number; safe in a handler.
size_t FormatNumber(long value, char* out) {
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < sizeof digits);
  for (size_t k = 0; k < n; ++k) out[k] = digits[n - 1 - k];
  return n;
}

// A temporary that found no slot: its folder is listed by the handler instead.
void RegisterFolder(const std::string& temporary) {
  SetHostMarker();
  const size_t slash = temporary.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : temporary.substr(0, slash);
  if (folder.size() >= kPathBytes) return;
  if (g_folders.Find([&](const Folder& f) { return folder == f.path; }) != nullptr) return;
  g_folders.Take([&](Folder& f) { std::memcpy(f.path, folder.c_str(), folder.size() + 1); });
}

int Register(const std::string& path) {
  const int slot = path.size() >= kPathBytes ? -1 : g_temporaries.Take([&](Temporary& t) {
    std::memcpy(t.path, path.c_str(), path.size() + 1);
  });
  if (slot < 0) RegisterFolder(path);
  return slot;
}

void Unregister(int slot) { g_temporaries.Release(slot); }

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
  const size_t host = g_host_marker_length.load();
  if (host == 0) return;  // no temporary went without a slot
  char marker[kMarkerBytes + 32];
  std::memcpy(marker, g_host_marker, host);
  size_t length = host + FormatNumber(static_cast<long>(::getpid()), marker + host);
  marker[length++] = '.';
  g_folders.ForEach([&](const Folder& f) { RemoveOwnTemporariesIn(f.path, marker, length); });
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
    // "<pid>.XXXXXX" after the prefix, or "<pid>.XXXXXX.old": an old target a
    // CommitAll killed in its renames kept aside.
    std::string rest = name.substr(prefix.size());
    if (rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".old") == 0)
      rest.resize(rest.size() - 4);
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
  complete_ = false;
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
  if (complete_) return true;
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
  complete_ = true;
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
  complete_ = false;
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
  const HeldSignals held;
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
