// The temporary files of ReplacingFile: removed when the process is
// interrupted, and swept on a later open when their process is gone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "base/ReplacingFile.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::string> Temporaries(const umtest::TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : umtest::ListFiles(dir.Path()))
    if (name.find(".tmp.") != std::string::npos) found.push_back(name);
  return found;
}

std::string Host() {
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  std::string out(host);
  for (char& c : out)
    if (c == '.' || c == '/') c = '_';
  return out;
}

class InterruptedWrite : public ::testing::TestWithParam<int> {};

// A process stopped by SIGINT, SIGTERM or SIGHUP in the middle of writing
// leaves no temporary file (they were 27-95 MB), and the target as it was.
TEST_P(InterruptedWrite, LeavesNoTemporaryFile) {
  umtest::TempDir dir;
  umtest::WriteFile(dir.File("out.bin"), "the old file");
  const pid_t child = fork();
  if (child == 0) {
    ReplacingFile file(dir.File("out.bin"));
    if (!file.Open() || !file.Write("half of it", 10)) _exit(3);
    raise(GetParam());
    _exit(4);  // not reached
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(GetParam(), WTERMSIG(status));
  EXPECT_TRUE(Temporaries(dir).empty());
  EXPECT_EQ("the old file", umtest::ReadFile(dir.File("out.bin")));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedWrite, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

TEST(ReplacingFile, SweepsTheTemporariesOfProcessesThatAreGone) {
  umtest::TempDir dir;
  // A process that has ended: its number is free (until reused, which the
  // sweep then takes for a live one and leaves the file).
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string stale = "out.bin.tmp." + Host() + "." + std::to_string(gone) + ".abcdef";
  // This test's own process is alive: a run writing the same path beside us.
  const std::string live = "out.bin.tmp." + Host() + "." + std::to_string(getppid()) + ".ghijkl";
  const std::string other_host = "out.bin.tmp.elsewhere." + std::to_string(gone) + ".mnopqr";
  for (const std::string& name : {stale, live, other_host}) umtest::WriteFile(dir.File(name), "x");
  ReplacingFile file(dir.File("out.bin"));
  ASSERT_TRUE(file.Open());
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Commit());
  EXPECT_FALSE(umtest::FileExists(dir.File(stale)));
  EXPECT_TRUE(umtest::FileExists(dir.File(live)));
  EXPECT_TRUE(umtest::FileExists(dir.File(other_host)));
  EXPECT_EQ("new", umtest::ReadFile(dir.File("out.bin")));
}

// A target named without a folder (a run's "results.bin"): its stale
// temporaries are swept in the working folder.
TEST(ReplacingFile, ABareTargetNameSweepsBesideIt) {
  umtest::TempDir dir;
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string stale = "out.bin.tmp." + Host() + "." + std::to_string(gone) + ".abcdef";
  umtest::WriteFile(dir.File(stale), "x");
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.Path().c_str()) != 0) _exit(3);
    ReplacingFile file("out.bin");
    _exit(file.Open() && file.Write("new", 3) && file.Commit() ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_FALSE(umtest::FileExists(dir.File(stale)));
  EXPECT_EQ("new", umtest::ReadFile(dir.File("out.bin")));
}

// A target name near the system's 255 bytes: the temporary name is cut to fit,
// so the file is written (it once failed for the temporary's suffix alone),
// and a stale temporary of that name is still swept.
TEST(ReplacingFile, ALongTargetNameIsWritten) {
  umtest::TempDir dir;
  const std::string name = std::string(250, 's') + ".txt";
  ReplacingFile file(dir.File(name));
  ASSERT_TRUE(file.Open()) << file.Error();
  EXPECT_LE(file.TempPath().size() - dir.Path().size() - 1, 255u);
  ASSERT_TRUE(file.Write("report", 6));
  ASSERT_TRUE(file.Commit()) << file.Error();
  EXPECT_EQ("report", umtest::ReadFile(dir.File(name)));
  EXPECT_TRUE(Temporaries(dir).empty());
  // A name past 255 bytes fails for itself.
  ReplacingFile too_long(dir.File(std::string(300, 'l')));
  EXPECT_TRUE(!too_long.Open() || !too_long.Commit());
  EXPECT_EQ("File name too long", too_long.Error());
}

}  // namespace
