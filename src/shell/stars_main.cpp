// umbracast-stars: the star-catalog tool beside umbracast.
#include <iostream>
#include <string>
#include <vector>

#include "starcat/StarsCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunStarsCommand(args, std::cout, std::cerr);
}
