// A mapped file cut short while it is read: the process says which file
// changed, leaves no temporary file and exits with the failed run's status,
// instead of dying of SIGBUS with nothing said.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/MappedFile.h"
#include "base/ReplacingFile.h"
#include "support/TestSupport.h"

namespace {

TEST(MappedFile, ACatalogCutShortUnderARunEndsItWithAnError) {
  umtest::TempDir dir;
  const std::string path = dir.File("stars.cat");
  umtest::WriteFile(path, std::string(3 * 4096, 'x'));
  umtest::WriteFile(dir.File("events.bin"), "the old events");
  const std::string said = dir.File("stdout");
  const pid_t child = fork();
  if (child == 0) {
    const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) _exit(3);
    ReplacingFile events(dir.File("events.bin"));
    MappedFile mapped;
    if (!events.Open() || !events.Write("half", 4) || !mapped.Open(path)) _exit(4);
    if (::truncate(path.c_str(), 100) != 0) _exit(5);
    volatile unsigned char byte = mapped.Data()[2 * 4096];  // past the new end
    (void)byte;
    _exit(6);  // not reached
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(2, WEXITSTATUS(status));
  EXPECT_EQ("ERROR: File `" + path +
                "` changed while it was read (cut short or rewritten in place); the run stops, "
                "its outputs are not written.\n",
            umtest::ReadFile(said));
  EXPECT_EQ("the old events", umtest::ReadFile(dir.File("events.bin")));
  for (const std::string& name : umtest::ListFiles(dir.Path()))
    EXPECT_EQ(std::string::npos, name.find(".tmp.")) << name;
}

}  // namespace
