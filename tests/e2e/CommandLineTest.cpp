// Command-line cases as data: each folder under e2e/cases holds
//   input/     files copied into a fresh working folder,
//   args       the command-line arguments, one a line (absent: none),
//   stdout     the exact expected standard output,
//   status     the expected exit status,
//   expected/  files the run must leave in the folder, byte for byte (optional).
// UPDATE_GOLDEN=1 rewrites stdout, status and the expected files from the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "support/TestSupport.h"

namespace {

using umtest::FirstDifference;
using umtest::ReadFile;
using umtest::WriteFile;

const std::string kCases = umtest::TestData("e2e/cases");

std::vector<std::string> ReadArgs(const std::string& path) {
  std::vector<std::string> args;
  if (!umtest::FileExists(path)) return args;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) args.push_back(line);
  return args;
}

class CommandLineCase : public ::testing::TestWithParam<std::string> {};

TEST_P(CommandLineCase, PrintsAndWritesExactly) {
  const std::string dir = kCases + "/" + GetParam();
  umtest::TempDir work;
  for (const auto& name : umtest::ListFiles(dir + "/input")) {
    WriteFile(work.File(name), ReadFile(dir + "/input/" + name));
  }
  umtest::RunResult run = umtest::RunUmbracast(work.Path(), ReadArgs(dir + "/args"));
  const bool update = std::getenv("UPDATE_GOLDEN") != nullptr;
  if (update) {
    WriteFile(dir + "/stdout", run.out);
    WriteFile(dir + "/status", std::to_string(run.status) + "\n");
  }
  EXPECT_EQ("", FirstDifference(ReadFile(dir + "/stdout"), run.out)) << "standard output";
  EXPECT_EQ(std::stoi(ReadFile(dir + "/status")), run.status) << run.err;
  EXPECT_EQ("", run.err) << "standard error";
  for (const auto& name : umtest::ListFiles(dir + "/expected")) {
    std::string actual = ReadFile(work.File(name));
    if (update) WriteFile(dir + "/expected/" + name, actual);
    EXPECT_TRUE(umtest::FileExists(work.File(name))) << name << " was not written";
    EXPECT_TRUE(ReadFile(dir + "/expected/" + name) == actual)
        << name << ": " << FirstDifference(ReadFile(dir + "/expected/" + name), actual);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineCase, ::testing::ValuesIn(umtest::ListDirs(kCases)),
                         [](const auto& info) { return info.param; });

}  // namespace
