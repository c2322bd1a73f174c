// A report run's files do not depend on its threads, nor on whether it reads
// its events one at a time (it writes no events file) or whole (it writes one);
// its log does not depend on the threads.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "support/TestSupport.h"

namespace {

// The log without the line that names the Threads key's value.
std::string WithoutThreadsLine(const std::string& log) {
  std::istringstream in(log);
  std::string line, out;
  while (std::getline(in, line))
    if (line.find("Parameter Threads") == std::string::npos) out += line + "\n";
  return out;
}

TEST(ReportRuns, TheFilesDoNotDependOnTheThreadsNorOnReadingOneEventAtATime) {
  struct Variant {
    const char* what;
    const char* keys;
  };
  const Variant variants[] = {
      {"one thread, one event at a time", "int Threads 1\n"},
      {"four threads, one event at a time", "int Threads 4\n"},
      {"three threads, the events whole", "int Threads 3\nstring OutputEventsFilePath out.bin\n"},
  };
  std::map<std::string, std::string> first;
  std::string first_log;
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    umtest::TempDir work;
    umtest::PrepareCase(umtest::TestData("e2e/cases/report_for_observers"), work.Path());
    umtest::WriteFile(work.File("project.config"),
                      umtest::ReadFile(work.File("project.config")) + v.keys);
    std::map<std::string, std::string> inputs;
    for (const std::string& name : umtest::ListFiles(work.Path())) inputs[name] = "";
    const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
    ASSERT_EQ(0, run.status) << run.out;
    std::map<std::string, std::string> files;
    for (const std::string& name : umtest::ListFiles(work.Path()))
      if (inputs.count(name) == 0 && name != "out.bin")
        files[name] = umtest::ReadFile(work.File(name));
    if (first.empty()) {
      first = files;
      first_log = WithoutThreadsLine(run.out);
      ASSERT_GE(first.size(), 6u);  // reports, maps and KML files
      continue;
    }
    EXPECT_EQ(first.size(), files.size());
    for (const auto& [name, content] : first) {
      ASSERT_EQ(1u, files.count(name)) << name;
      EXPECT_TRUE(content == files[name])
          << name << ": " << umtest::FirstDifference(content, files[name]);
    }
    if (std::string(v.keys).find("OutputEventsFilePath") == std::string::npos) {
      EXPECT_EQ(first_log, WithoutThreadsLine(run.out));
    }
  }
}

}  // namespace
