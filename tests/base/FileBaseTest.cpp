#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/FileBase.h"
#include "base/ReplacingFile.h"
#include "support/TestSupport.h"

namespace {

using umtest::ReadFile;
using umtest::TempDir;
using umtest::WriteFile;

class FileObjects : public ::testing::Test {
 protected:
  TempDir dir;
  std::string Path(const char* name) { return dir.File(name); }
};

TEST_F(FileObjects, OpenTwiceKeepsTheFirstStream) {
  WriteFile(Path("a.txt"), "one\ntwo\n");
  TextInputFile f(Path("a.txt").c_str());
  ASSERT_EQ(kFileOk, f.Open());
  FILE* first = f.GetHandle();
  EXPECT_EQ(kFileWrongState, f.Open());
  EXPECT_EQ(first, f.GetHandle());
  char line[16];
  EXPECT_EQ(kFileOk, f.ReadLine(line, sizeof line));
  EXPECT_STREQ("one\n", line);
  EXPECT_EQ(kFileOk, f.Close());
  EXPECT_EQ(kFileWrongState, f.Close());
  EXPECT_EQ(0, f.IsOpen());
  EXPECT_EQ(nullptr, f.GetHandle());
  // A closed file opens again from the start.
  ASSERT_EQ(kFileOk, f.Open());
  EXPECT_EQ(kFileOk, f.ReadLine(line, sizeof line));
  EXPECT_STREQ("one\n", line);
}

TEST_F(FileObjects, MissingFileFailsToOpen) {
  TextInputFile f(Path("none.txt").c_str());
  EXPECT_EQ(kFileFailed, f.Open());
  EXPECT_EQ(0, f.IsOpen());
  EXPECT_STREQ(Path("none.txt").c_str(), f.GetPath());
}

TEST_F(FileObjects, TransfersOnAClosedFileReturnWrongStateAndLeaveTheBuffer) {
  char buffer[8];
  std::strcpy(buffer, "keep");
  TextInputFile text_in(Path("x").c_str());
  TextOutputFile text_out(Path("y").c_str());
  BinaryInputFile bin_in(Path("x").c_str());
  BinaryOutputFile bin_out(Path("y").c_str());
  EXPECT_EQ(kFileWrongState, text_in.ReadLine(buffer, sizeof buffer));
  EXPECT_EQ(kFileWrongState, text_out.WriteString("a\n"));
  EXPECT_EQ(kFileWrongState, bin_in.Read(buffer, 4));
  EXPECT_EQ(kFileWrongState, bin_out.Write(buffer, 4));
  EXPECT_STREQ("keep", buffer);
  EXPECT_EQ(-1, text_in.Seek(0, 0));
  EXPECT_FALSE(umtest::FileExists(Path("y")));
}

TEST_F(FileObjects, GetLengthByLookupWhetherOpenOrNot) {
  WriteFile(Path("five"), "12345");
  BinaryInputFile f(Path("five").c_str());
  EXPECT_EQ(5u, f.GetLength());
  ASSERT_EQ(kFileOk, f.Open());
  EXPECT_EQ(5u, f.GetLength());
  EXPECT_EQ(0u, BinaryInputFile(dir.Path().c_str()).GetLength());
  EXPECT_EQ(0u, BinaryInputFile(Path("none").c_str()).GetLength());
}

TEST_F(FileObjects, ShortReadFails) {
  WriteFile(Path("ten"), std::string(10, 'z'));
  BinaryInputFile f(Path("ten").c_str());
  ASSERT_EQ(kFileOk, f.Open());
  char record[27];
  EXPECT_EQ(kFileFailed, f.Read(record, sizeof record));
}

TEST_F(FileObjects, LongLineComesInPieces) {
  std::string line(1500, 'q');
  WriteFile(Path("long"), line + "\nnext\n");
  TextInputFile f(Path("long").c_str());
  ASSERT_EQ(kFileOk, f.Open());
  char buffer[1024];
  ASSERT_EQ(kFileOk, f.ReadLine(buffer, sizeof buffer));
  EXPECT_EQ(std::string(1023, 'q'), buffer);
  ASSERT_EQ(kFileOk, f.ReadLine(buffer, sizeof buffer));
  EXPECT_EQ(std::string(477, 'q') + "\n", buffer);
  ASSERT_EQ(kFileOk, f.ReadLine(buffer, sizeof buffer));
  EXPECT_STREQ("next\n", buffer);
  EXPECT_EQ(kFileFailed, f.ReadLine(buffer, sizeof buffer));
}

TEST_F(FileObjects, CrLfReadsAsLfButCountsTwoBytes) {
  // The last line has no line end; a lone CR stays as it is.
  WriteFile(Path("crlf"), "ab\r\ncd\r\ne\rf\r\ng");
  TextInputFile f(Path("crlf").c_str());
  EXPECT_EQ(14u, f.GetLength());
  ASSERT_EQ(kFileOk, f.Open());
  char buffer[64];
  const char* expected[] = {"ab\n", "cd\n", "e\rf\n", "g"};
  for (const char* e : expected) {
    ASSERT_EQ(kFileOk, f.ReadLine(buffer, sizeof buffer));
    EXPECT_STREQ(e, buffer);
  }
  EXPECT_EQ(kFileFailed, f.ReadLine(buffer, sizeof buffer));
}

TEST_F(FileObjects, CrLfSplitByTheBufferEndIsStillOneLineEnd) {
  WriteFile(Path("split"), "abc\r\nd\n");
  TextInputFile f(Path("split").c_str());
  ASSERT_EQ(kFileOk, f.Open());
  char buffer[5];  // room for "abc" and the CR
  ASSERT_EQ(kFileOk, f.ReadLine(buffer, sizeof buffer));
  EXPECT_STREQ("abc\n", buffer);
  ASSERT_EQ(kFileOk, f.ReadLine(buffer, sizeof buffer));
  EXPECT_STREQ("d\n", buffer);
}

TEST_F(FileObjects, SeekCountsRawBytes) {
  WriteFile(Path("seek"), "l1\r\nl2\r\nl3\r\n");
  TextInputFile f(Path("seek").c_str());
  ASSERT_EQ(kFileOk, f.Open());
  EXPECT_EQ(8, f.Seek(8, 0));
  char buffer[16];
  ASSERT_EQ(kFileOk, f.ReadLine(buffer, sizeof buffer));
  EXPECT_STREQ("l3\n", buffer);
  EXPECT_EQ(12, f.Seek(0, 2));
  EXPECT_EQ(-1, f.Seek(0, 7));
}

TEST_F(FileObjects, TextOutputWritesCrLf) {
  {
    TextOutputFile f(Path("out.txt").c_str());
    ASSERT_EQ(kFileOk, f.Open());
    EXPECT_EQ(kFileOk, f.WriteString("a\nb"));
    EXPECT_EQ(kFileOk, f.WriteString("\n\n"));
  }  // closed by the destructor
  EXPECT_EQ("a\r\nb\r\n\r\n", ReadFile(Path("out.txt")));
}

TEST_F(FileObjects, BinaryRoundTripIsUnchanged) {
  const unsigned char bytes[] = {0, '\n', '\r', 0xFF, '\r', '\n'};
  {
    BinaryOutputFile out(Path("bin").c_str());
    ASSERT_EQ(kFileOk, out.Open());
    EXPECT_EQ(kFileOk, out.Write(bytes, sizeof bytes));
    EXPECT_EQ(kFileOk, out.Close());
  }
  BinaryInputFile in(Path("bin").c_str());
  ASSERT_EQ(kFileOk, in.Open());
  unsigned char back[sizeof bytes];
  ASSERT_EQ(kFileOk, in.Read(back, sizeof back));
  EXPECT_EQ(0, std::memcmp(bytes, back, sizeof bytes));
}

TEST_F(FileObjects, WriteFailureIsReported) {
  BinaryOutputFile out("/dev/full");
  ASSERT_EQ(kFileOk, out.Open());
  std::string big(1 << 16, 'x');  // larger than the stream buffer: fails at once
  EXPECT_EQ(kFileFailed, out.Write(big.data(), big.size()));
  EXPECT_EQ(kFileOk, out.Close());
  // A small write stays in the buffer and fails when it is flushed by Close.
  ASSERT_EQ(kFileOk, out.Open());
  EXPECT_EQ(kFileOk, out.Write("abc", 3));
  EXPECT_EQ(kFileFailed, out.Close());
  EXPECT_EQ(0, out.IsOpen());
  EXPECT_EQ(kFileWrongState, out.Close());
}

}  // namespace

// ---- Files that replace their target whole ---------------------------------
namespace {

TEST(ReplacingFileTest, CommitReplacesWholeAndAFailureLeavesTheTargetAsItWas) {
  umtest::TempDir dir;
  const std::string target = dir.File("out.txt");
  umtest::WriteFile(target, "old\n");
  {
    ReplacingFile file(target);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.WriteText("a\nb\n"));
    EXPECT_EQ("old\n", umtest::ReadFile(target));  // nothing is seen before the commit
  }  // destroyed without a commit: the target keeps its bytes, no temporary is left
  EXPECT_EQ("old\n", umtest::ReadFile(target));
  EXPECT_EQ(std::vector<std::string>{"out.txt"}, umtest::ListFiles(dir.Path()));

  ReplacingFile file(target);
  ASSERT_TRUE(file.Open());
  ASSERT_TRUE(file.WriteText("a\nb\n"));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ("a\r\nb\r\n", umtest::ReadFile(target));
  EXPECT_EQ(std::vector<std::string>{"out.txt"}, umtest::ListFiles(dir.Path()));
  // Readable as any new file of the process, not only by its owner as mkstemp makes it.
  const mode_t mask = ::umask(022);
  ReplacingFile other(target);
  ASSERT_TRUE(other.Open());
  ASSERT_TRUE(other.Commit());
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(0, ::stat(target.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777u);
}

TEST(ReplacingFileTest, AFolderThatCannotHoldItFailsWithTheReason) {
  umtest::TempDir dir;
  ReplacingFile file(dir.File("missing/out.txt"));
  EXPECT_FALSE(file.Open());
  EXPECT_EQ("No such file or directory", file.Error());
  EXPECT_FALSE(file.Commit());
}

// A sparse file of over 4 GiB: its length must not wrap to 32 bits.
TEST(FileLength, PastFourGibibytes) {
  umtest::TempDir dir;
  const std::string path = dir.File("big");
  umtest::WriteFile(path, "");
  const uint64_t size = (uint64_t{1} << 32) + 269;
  ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(size)));
  EXPECT_EQ(size, BinaryInputFile(path.c_str()).GetLength());
}

TEST(FileOpen, ADirectoryIsRefusedWithItsReason) {
  umtest::TempDir dir;
  TextInputFile text(dir.Path().c_str());
  EXPECT_EQ(kFileFailed, text.Open());
  EXPECT_STREQ("Is a directory", text.GetOpenError());
  BinaryInputFile missing(dir.File("none").c_str());
  EXPECT_EQ(kFileFailed, missing.Open());
  EXPECT_STREQ("No such file or directory", missing.GetOpenError());
}

// An input is opened without waiting and only when it is a regular file: a
// FIFO is refused at once (opening one waited for a writer that never came),
// and so are a device and a folder; a file opened reads as it should, and its
// descriptor blocks again (a read of it is a whole read).
TEST(FileOpen, OnlyRegularFilesOpenAsInputsAndNothingWaits) {
  umtest::TempDir dir;
  umtest::WriteFile(dir.File("plain"), "bytes\n");
  ASSERT_EQ(0, ::mkfifo(dir.File("fifo").c_str(), 0644));
  const struct {
    std::string path, error;  // error empty: opened
  } cases[] = {
      {dir.File("plain"), ""},
      {dir.File("fifo"), "Not a regular file"},
      {"/dev/null", "Not a regular file"},
      {dir.Path(), "Is a directory"},
      {dir.File("none"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error = "left from before";
    const int fd = OpenRegularInput(c.path, &error);
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(c.error.empty(), fd >= 0);
    if (fd >= 0) {
      EXPECT_EQ(0, ::fcntl(fd, F_GETFL) & O_NONBLOCK);
      ::close(fd);
    }
    FILE* stream = OpenRegularInputStream(c.path, &error);
    EXPECT_EQ(c.error, error);
    ASSERT_EQ(c.error.empty(), stream != nullptr);
    if (stream != nullptr) {
      char bytes[8] = {};
      EXPECT_EQ(6u, std::fread(bytes, 1, sizeof bytes, stream));
      std::fclose(stream);
    }
    BinaryInputFile file(c.path.c_str());
    EXPECT_EQ(c.error.empty() ? kFileOk : kFileFailed, file.Open());
    EXPECT_EQ(c.error, file.GetOpenError());
  }
}

}  // namespace
