#include "shell/UMApplication.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build passes over the caches fontconfig keeps for the life of
// the process (cairo asks it for the maps' font; only FcFini frees them, which a
// library must not call for its host): built into the program, so that every run
// of it has them, not only those that find tests/sanitizers/lsan.supp.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

int main(int argc, char** argv) { return UmbracastMain(argc, argv); }
