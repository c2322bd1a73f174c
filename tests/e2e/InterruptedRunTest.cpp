// A report run stopped by a signal while it writes its set of files: it dies
// of that signal, leaves no temporary file and no new report, and every report
// of the earlier run stays byte for byte as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

constexpr int kSites = 40;

// Forty sites on (38) Leda's track, each with its three reports, a calendar, a
// KML file and a map of the event (about 280 files): the run holds them all
// under temporary names for about a second before it renames them together.
void WriteRun(const umtest::TempDir& work) {
  std::string sites;
  for (int k = 1; k <= kSites; ++k)
    sites += "S" + std::to_string(k) +
             " observer@example.org 7 1 -43.238 49.907 100 3.4028235e38 0 0 0 0 0 0\n";
  umtest::WriteFile(work.File("Sites.txt"), sites);
  umtest::WriteFile(work.File("project.config"),
                    "string InputEventsFilePath results.bin\nstring SitesFilePath Sites.txt\n"
                    "int PathFiles 7\n");
  umtest::WriteFile(work.File("umbracast.config"),
                    "int StartYear 2023\nint StartMonth 12\nint StartDay 20\nint EndYear 2023\n"
                    "int EndMonth 12\nint EndDay 31\nint CalculationMode 0\ndouble ET_UT 69.2\n");
  umtest::WriteFile(
      work.File("results.bin"),
      umtest::ReadGolden(umtest::TestData("e2e/cases/calculation_finds_real_events/expected/"
                                          "results.bin")));
  umtest::WriteFile(work.File("unxp2000.405"),
                    umtest::ReadFile(umtest::TestData("data/ephem/de405_2022_2024.405")));
  // The earlier run's reports of two sites, one written early and one late.
  umtest::WriteFile(work.File("S1.txt"), "S1's report of an earlier run\n");
  umtest::WriteFile(work.File("S40.htm"), "S40's page of an earlier run\n");
}

// The signal comes when the set holds this many files: more than the 64 the
// handler keeps by name (it finds the others in their folder).
constexpr size_t kWrittenBeforeSignal = 100;

size_t Temporaries(const umtest::TempDir& work) {
  size_t count = 0;
  for (const std::string& name : umtest::ListFiles(work.Path()))
    if (name.find(".tmp.") != std::string::npos) ++count;
  return count;
}

class InterruptedReportRun : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedReportRun, KeepsTheEarlierReportsWhole) {
  umtest::TempDir work;
  WriteRun(work);
  const std::vector<std::string> before = umtest::ListFiles(work.Path());
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(work.Path().c_str()) != 0) _exit(126);
    const rlimit no_core{0, 0};  // SIGQUIT, SIGXFSZ and SIGXCPU would dump one
    setrlimit(RLIMIT_CORE, &no_core);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(GetParam(), SIG_DFL);
    execl(UMBRACAST_BINARY, "umbracast", "project.config", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The set's files stay under their temporary names until its last one is written.
  int status = 0;
  bool ended = false;
  while (Temporaries(work) < kWrittenBeforeSignal) {
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    usleep(200);
  }
  if (!ended) {
    kill(child, GetParam());
    ASSERT_EQ(child, waitpid(child, &status, 0));
  }
  ASSERT_FALSE(ended) << "the run ended (status " << status << ") before it had written "
                      << kWrittenBeforeSignal << " files";
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(GetParam(), WTERMSIG(status));
  EXPECT_EQ(before, umtest::ListFiles(work.Path())) << "a temporary or a new report was left";
  EXPECT_EQ("S1's report of an earlier run\n", umtest::ReadFile(work.File("S1.txt")));
  EXPECT_EQ("S40's page of an earlier run\n", umtest::ReadFile(work.File("S40.htm")));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedReportRun,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGPIPE, SIGALRM, SIGXFSZ, SIGXCPU),
                         [](const auto& signal_case) {
                           return std::string(sigabbrev_np(signal_case.param));
                         });

}  // namespace
