// The run's log: standard output, or, for work done on a worker thread, a
// buffer that the main thread writes out in the order of the work, so that
// the log of a run on many threads is the log of a run on one.
#pragma once

#include <sstream>
#include <string>

/// printf to the log of this thread.
int LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Text to the log of this thread.
void LogWrite(const std::string& text);
/// Anything that prints on a stream, to the log of this thread.
template <typename T>
void LogStream(const T& value) {
  std::ostringstream text;
  text << value;
  LogWrite(text.str());
}
/// Flushes standard output (a captured log needs no flush): 0, or EOF.
int LogFlush();

/// While it lives, this thread's log goes to *into.
class LogCapture {
 public:
  explicit LogCapture(std::string* into);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

 private:
  std::string* previous_;
};
