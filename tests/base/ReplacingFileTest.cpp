// The temporary files of ReplacingFile: removed when the process is
// interrupted, and swept on a later open when their process is gone.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <thread>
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

// Runs `body` in a child process (no core file: SIGQUIT, SIGXFSZ and SIGXCPU
// would dump one) and returns its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return status;
}

// Every signal whose default ends the process and that comes from outside it.
const int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                              SIGUSR2, SIGPIPE, SIGALRM, SIGXFSZ, SIGXCPU};

class InterruptedWrite : public ::testing::TestWithParam<int> {};

// A process stopped by a signal in the middle of writing leaves no temporary
// file (they were 27-95 MB; SIGQUIT, SIGUSR1/2 and SIGPIPE once left them
// until the next write), dies of that signal, and leaves the target as it was.
TEST_P(InterruptedWrite, LeavesNoTemporaryFile) {
  umtest::TempDir dir;
  umtest::WriteFile(dir.File("out.bin"), "the old file");
  const int status = InChild([&] {
    ReplacingFile file(dir.File("out.bin"));
    if (!file.Open() || !file.Write("half of it", 10)) return 3;
    raise(GetParam());
    return 4;  // not reached
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(GetParam(), WTERMSIG(status));
  EXPECT_TRUE(Temporaries(dir).empty());
  EXPECT_EQ("the old file", umtest::ReadFile(dir.File("out.bin")));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedWrite, ::testing::ValuesIn(kEndingSignals),
                         [](const auto& signal_case) {
                           return std::string(sigabbrev_np(signal_case.param));
                         });

// A set of files completed and waiting for CommitAll, more of them than the
// handler's slots (a report run holds every site's files so): a signal
// removes every temporary and no target is replaced.
TEST(ReplacingFile, ASignalRemovesAWholeWaitingSet) {
  umtest::TempDir dir;
  constexpr int kFiles = 150;  // the slots hold 64
  for (int k = 0; k < kFiles; k += 2)
    umtest::WriteFile(dir.File("f" + std::to_string(k)), "old " + std::to_string(k));
  const int status = InChild([&] {
    std::vector<std::unique_ptr<ReplacingFile>> files;
    for (int k = 0; k < kFiles; ++k) {
      files.push_back(std::make_unique<ReplacingFile>(dir.File("f" + std::to_string(k))));
      if (!files.back()->Open() || !files.back()->Write("new", 3) || !files.back()->Complete())
        return 3;
    }
    raise(SIGTERM);
    return 4;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(SIGTERM, WTERMSIG(status));
  EXPECT_EQ(std::vector<std::string>{}, Temporaries(dir));
  EXPECT_EQ(static_cast<size_t>(kFiles / 2), umtest::ListFiles(dir.Path()).size());
  for (int k = 0; k < kFiles; k += 2)
    EXPECT_EQ("old " + std::to_string(k), umtest::ReadFile(dir.File("f" + std::to_string(k))));
}

// A signal that comes while a set is being renamed into place lets the renames
// finish (the committing thread holds it off, the handler on another thread
// waits): the set is found whole and new, never half replaced.
TEST(ReplacingFile, ASignalDuringTheRenamesLetsThemFinish) {
  umtest::TempDir dir;
  constexpr int kFiles = 500;
  for (int k = 0; k < kFiles; ++k) umtest::WriteFile(dir.File("f" + std::to_string(k)), "old");
  const int status = InChild([&] {
    std::vector<std::unique_ptr<ReplacingFile>> files;
    std::vector<ReplacingFile*> set;
    for (int k = 0; k < kFiles; ++k) {
      files.push_back(std::make_unique<ReplacingFile>(dir.File("f" + std::to_string(k))));
      if (!files.back()->Open() || !files.back()->Write("new", 3) || !files.back()->Complete())
        return 3;
      set.push_back(files.back().get());
    }
    std::thread commit([&] { ReplacingFile::CommitAll(set.data(), set.size()); });
    // The first file renamed: the renames are under way (or over).
    while (umtest::ReadFile(dir.File("f0")) != "new") {
    }
    kill(getpid(), SIGTERM);  // to the process: this thread takes it
    commit.join();
    pause();
    return 4;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(SIGTERM, WTERMSIG(status));
  int replaced = 0;
  for (int k = 0; k < kFiles; ++k)
    replaced += umtest::ReadFile(dir.File("f" + std::to_string(k))) == "new";
  EXPECT_EQ(kFiles, replaced);
  EXPECT_EQ(std::vector<std::string>{}, Temporaries(dir));
}

// Files completed one by one, then committed together: every target replaced,
// no temporary left; a file completed twice is still committed once.
TEST(ReplacingFile, CompletedFilesAreCommittedTogether) {
  umtest::TempDir dir;
  umtest::WriteFile(dir.File("a"), "old a");
  ReplacingFile a(dir.File("a")), b(dir.File("b"));
  ASSERT_TRUE(a.Open() && a.Write("new a", 5) && a.Complete() && a.Complete());
  ASSERT_TRUE(b.Open() && b.Write("new b", 5) && b.Complete());
  EXPECT_EQ("old a", umtest::ReadFile(dir.File("a")));
  EXPECT_FALSE(umtest::FileExists(dir.File("b")));
  EXPECT_FALSE(a.Write("late", 4));  // closed: nothing more goes in
  ReplacingFile* const both[] = {&a, &b};
  ASSERT_TRUE(ReplacingFile::CommitAll(both, 2).ok());
  EXPECT_EQ("new a", umtest::ReadFile(dir.File("a")));
  EXPECT_EQ("new b", umtest::ReadFile(dir.File("b")));
  EXPECT_TRUE(Temporaries(dir).empty());
}

// A signal the caller ignores (nohup) stays ignored: the write goes on and
// is committed.
TEST(ReplacingFile, AnIgnoredSignalStaysIgnored) {
  umtest::TempDir dir;
  const int status = InChild([&] {
    signal(SIGHUP, SIG_IGN);
    ReplacingFile file(dir.File("out.bin"));
    if (!file.Open() || !file.Write("whole", 5)) return 3;
    raise(SIGHUP);
    return file.Commit() ? 0 : 4;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("whole", umtest::ReadFile(dir.File("out.bin")));
}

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
  // The old target a CommitAll killed in its renames had kept aside.
  const std::string kept_aside = stale + ".old";
  for (const std::string& name : {stale, live, other_host, kept_aside})
    umtest::WriteFile(dir.File(name), "x");
  ReplacingFile file(dir.File("out.bin"));
  ASSERT_TRUE(file.Open());
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Commit());
  EXPECT_FALSE(umtest::FileExists(dir.File(stale)));
  EXPECT_FALSE(umtest::FileExists(dir.File(kept_aside)));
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
