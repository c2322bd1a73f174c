#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "base/ReplacingFile.h"
#include "base/RunLog.h"
#include "shell/UMApplication.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build passes over the caches fontconfig keeps for the life of
// the process (cairo asks it for the maps' font; only FcFini frees them, which a
// library must not call for its host): built into the program, so that every run
// of it has them, not only those that find tests/sanitizers/lsan.supp.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

// A failure no stage could answer (memory running out: an export of a million
// events once aborted with status 134 and no word): one ERROR line naming the
// command, the temporaries of the outputs it was writing removed (each output
// is written whole or not at all), status 2.
int Stopped(int argc, char** argv, const char* why) {
  RemoveReplacingTemporaries();
  try {
    std::string command = argc > 0 && argv[0] ? argv[0] : "umbracast";
    for (int i = 1; i < argc && command.size() < 200; ++i) command += std::string(" ") + argv[i];
    if (command.size() > 200) command = command.substr(0, 200) + "...";
    LogPrintf("ERROR: %s: `%s` stopped; no output of it is left half-written.\n", why,
              command.c_str());
    LogFlush();
  } catch (...) {
    std::fputs("ERROR: out of memory.\n", stdout);
    std::fflush(stdout);
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return UmbracastMain(argc, argv);
  } catch (const std::bad_alloc&) {
    return Stopped(argc, argv, "out of memory");
  } catch (const std::exception& failure) {
    return Stopped(argc, argv, failure.what());
  }
}
