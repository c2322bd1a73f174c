#include "base/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/ReplacingFile.h"
#include "base/SignalSlots.h"

namespace {

// The mappings, for the SIGBUS handler: fixed slots with the message made in
// advance, since a handler may not allocate.
constexpr size_t kMessageBytes = 4200;
struct Mapping {
  const unsigned char* begin = nullptr;
  size_t size = 0;
  char message[kMessageBytes];
  size_t length = 0;
};
SignalSlots<Mapping, 32> g_mappings;
std::atomic<bool> g_handler_installed{false};
struct sigaction g_previous {};

extern "C" void MappedFileChanged(int signal_number, siginfo_t* info, void* context) {
  const auto* address =
      static_cast<const unsigned char*>(info != nullptr ? info->si_addr : nullptr);
  if (const Mapping* m = g_mappings.Find([address](const Mapping& candidate) {
        return address >= candidate.begin && address < candidate.begin + candidate.size;
      })) {
    ssize_t ignored = ::write(STDOUT_FILENO, m->message, m->length);
    (void)ignored;
    RemoveReplacingTemporaries();
    ::_exit(2);
  }
  // Not a mapped file's page: what the process would have done without us.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal_number, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN &&
      g_previous.sa_handler != nullptr) {
    g_previous.sa_handler(signal_number);
    return;
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

int Register(const unsigned char* begin, size_t size, const std::string& path) {
  if (!g_handler_installed.exchange(true)) {
    struct sigaction action {};
    action.sa_sigaction = MappedFileChanged;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
  }
  const std::string message = "ERROR: File `" + path +
                              "` changed while it was read (cut short or rewritten in place); "
                              "the run stops, its outputs are not written.\n";
  if (message.size() > kMessageBytes) return -1;
  return g_mappings.Take([&](Mapping& m) {
    std::memcpy(m.message, message.data(), message.size());
    m.length = message.size();
    m.begin = begin;
    m.size = size;
  });
}

void Unregister(int slot) { g_mappings.Release(slot); }

}  // namespace

MappedFile::~MappedFile() {
  Unregister(slot_);
  if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
}

bool MappedFile::Open(const std::string& path) {
  // O_NONBLOCK: a pipe or a FIFO is refused below instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = S_ISDIR(st.st_mode) ? "Is a directory" : "Not a regular file";
    ::close(fd);
    return false;
  }
  size_ = static_cast<size_t>(st.st_size);
  if (size_ > 0) {
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      error_ = std::strerror(errno);
      size_ = 0;
      ::close(fd);
      return false;
    }
    data_ = static_cast<const unsigned char*>(p);
    slot_ = Register(data_, size_, path);
  }
  ::close(fd);
  return true;
}
