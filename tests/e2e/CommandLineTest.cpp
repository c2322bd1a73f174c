// Command-line cases as data: each folder under e2e/cases holds
//   input/     files copied into a fresh working folder,
//   fixtures   lines "<file under tests/> <name>": more files copied in,
//   dirs       directory names, one a line, made in the working folder,
//   args       the command-line arguments, one a line (absent: none),
//   file_size_limit  bytes any file the run writes may reach (RLIMIT_FSIZE),
//   stdout     the exact expected standard output,
//   status     the expected exit status,
//   expected/  files the run must leave in the folder, byte for byte (optional),
//   expected_fixtures  lines "<name> <file under tests/>": the same, from shared fixtures,
//   nothing_else  (present): the run leaves no file but the inputs, the fixtures
//              and the expected files (a failed run that must write nothing new).
// The program's version stands marked in every golden (umtest::VersionMarked).
// UPDATE_GOLDEN=1 rewrites stdout, status and the expected files from the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "support/TestSupport.h"

namespace {

using umtest::FirstDifference;
using umtest::ReadFile;
using umtest::ReadGolden;
using umtest::VersionMarked;
using umtest::WriteFile;

const std::string kCases = umtest::TestData("e2e/cases");

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  if (!umtest::FileExists(path)) return lines;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::pair<std::string, std::string>> ReadPairs(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& line : ReadLines(path)) {
    std::istringstream words(line);
    std::string a, b;
    if (words >> a >> b) pairs.emplace_back(a, b);
  }
  return pairs;
}

class CommandLineCase : public ::testing::TestWithParam<std::string> {};

TEST_P(CommandLineCase, PrintsAndWritesExactly) {
  const std::string dir = kCases + "/" + GetParam();
  umtest::TempDir work;
  for (const auto& name : umtest::ListFiles(dir + "/input")) {
    WriteFile(work.File(name), ReadGolden(dir + "/input/" + name));
  }
  for (const auto& [fixture, name] : ReadPairs(dir + "/fixtures")) {
    WriteFile(work.File(name), ReadGolden(umtest::TestData(fixture)));
  }
  for (const auto& name : ReadLines(dir + "/dirs")) umtest::MakeDir(work.File(name));
  long limit = 0;
  if (umtest::FileExists(dir + "/file_size_limit"))
    limit = std::stol(ReadFile(dir + "/file_size_limit"));
  umtest::RunResult run = umtest::RunUmbracast(work.Path(), ReadLines(dir + "/args"), limit);
  const bool update = std::getenv("UPDATE_GOLDEN") != nullptr;
  if (update) {
    WriteFile(dir + "/stdout", VersionMarked(run.out));
    WriteFile(dir + "/status", std::to_string(run.status) + "\n");
  }
  EXPECT_EQ("", FirstDifference(ReadGolden(dir + "/stdout"), run.out)) << "standard output";
  EXPECT_EQ(std::stoi(ReadFile(dir + "/status")), run.status) << run.err;
  EXPECT_EQ("", run.err) << "standard error";
  for (const auto& name : umtest::ListFiles(dir + "/expected")) {
    std::string actual = ReadFile(work.File(name));
    if (update) WriteFile(dir + "/expected/" + name, VersionMarked(actual));
    EXPECT_TRUE(umtest::FileExists(work.File(name))) << name << " was not written";
    const std::string expected = ReadGolden(dir + "/expected/" + name);
    EXPECT_TRUE(expected == actual) << name << ": " << FirstDifference(expected, actual);
  }
  for (const auto& [name, fixture] : ReadPairs(dir + "/expected_fixtures")) {
    EXPECT_TRUE(umtest::FileExists(work.File(name))) << name << " was not written";
    EXPECT_TRUE(VersionMarked(ReadFile(umtest::TestData(fixture))) ==
                VersionMarked(ReadFile(work.File(name))))
        << name << " differs from " << fixture;
  }
  // Nothing but the expected outputs and the inputs: no temporary files left behind.
  for (const auto& name : umtest::ListFiles(work.Path())) {
    EXPECT_EQ(std::string::npos, name.find(".tmp")) << name << " left in the folder";
  }
  if (umtest::FileExists(dir + "/nothing_else")) {
    std::set<std::string> known;
    for (const auto& name : umtest::ListFiles(dir + "/input")) known.insert(name);
    for (const auto& name : umtest::ListFiles(dir + "/expected")) known.insert(name);
    for (const auto& pair : ReadPairs(dir + "/fixtures")) known.insert(pair.second);
    for (const auto& pair : ReadPairs(dir + "/expected_fixtures")) known.insert(pair.first);
    for (const auto& name : umtest::ListFiles(work.Path()))
      EXPECT_EQ(1u, known.count(name)) << name << " was written by a run that must write nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineCase, ::testing::ValuesIn(umtest::ListDirs(kCases)),
                         [](const auto& case_info) { return case_info.param; });

}  // namespace
