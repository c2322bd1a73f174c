// umbracast-stars: the star-catalog tool beside umbracast.
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "base/ReplacingFile.h"
#include "shell/ChartCommand.h"
#include "shell/Version.h"
#include "starsources/StarsCommand.h"

namespace {

// A failure no command could answer (memory running out): one line naming the
// command on standard error, as the commands' failures are, the temporaries of
// the outputs it was writing removed, status 2.
int Stopped(const std::vector<std::string>& args, const char* why) {
  RemoveReplacingTemporaries();
  try {
    std::string command = "umbracast-stars";
    for (const std::string& a : args) {
      if (command.size() >= 200) break;
      command += " " + a;
    }
    if (command.size() > 200) command = command.substr(0, 200) + "...";
    std::cerr << "umbracast-stars: ERROR: " << why << ": `" << command
              << "` stopped; no output of it is left half-written.\n";
  } catch (...) {
    std::fputs("umbracast-stars: ERROR: out of memory.\n", stderr);
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  try {
    args.assign(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
      std::cout << "umbracast-stars (" << kProgramName << ") " << kVersionMajor << "."
                << kVersionMinor << "." << kVersionBuild << "\n";
      return 0;
    }
    if (!args.empty() && args[0] == "chart") return ChartCommand(args, std::cout, std::cerr);
    return RunStarsCommand(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    return Stopped(args, "out of memory");
  } catch (const std::exception& failure) {
    return Stopped(args, failure.what());
  }
}
