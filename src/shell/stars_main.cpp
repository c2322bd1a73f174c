// umbracast-stars: the star-catalog tool beside umbracast.
#include <iostream>
#include <string>
#include <vector>

#include "shell/ChartCommand.h"
#include "shell/Version.h"
#include "starsources/StarsCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "umbracast-stars (" << kProgramName << ") " << kVersionMajor << "."
              << kVersionMinor << "." << kVersionBuild << "\n";
    return 0;
  }
  if (!args.empty() && args[0] == "chart") return ChartCommand(args, std::cout, std::cerr);
  return RunStarsCommand(args, std::cout, std::cerr);
}
