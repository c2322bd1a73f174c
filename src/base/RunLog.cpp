#include "base/RunLog.h"

#include <cstdarg>
#include <cstdio>

namespace {
thread_local std::string* g_capture = nullptr;
}  // namespace

int LogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n;
  if (g_capture == nullptr) {
    n = std::vprintf(format, args);
  } else {
    va_list again;
    va_copy(again, args);
    char small[512];
    n = std::vsnprintf(small, sizeof small, format, args);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
      g_capture->append(small, static_cast<size_t>(n));
    } else if (n > 0) {
      std::string text(static_cast<size_t>(n) + 1, '\0');
      std::vsnprintf(&text[0], text.size(), format, again);
      text.resize(static_cast<size_t>(n));
      g_capture->append(text);
    }
    va_end(again);
  }
  va_end(args);
  return n;
}

void LogWrite(const std::string& text) {
  if (g_capture != nullptr) {
    g_capture->append(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
}

int LogFlush() { return g_capture == nullptr ? std::fflush(stdout) : 0; }

LogCapture::LogCapture(std::string* into) : previous_(g_capture) { g_capture = into; }

LogCapture::~LogCapture() { g_capture = previous_; }
