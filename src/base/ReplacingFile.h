// A file that replaces its target whole: it is written under a unique temporary
// name beside the target and renamed over it only when complete, so that a
// failed run leaves the previous file as it was and two runs writing one path
// never mix their bytes (the last rename wins). The temporary name holds the
// host and the process ("<target>.tmp.<host>.<pid>.XXXXXX"): a signal that
// ends the process (interrupt, termination, hang-up, quit, SIGUSR1/2, a broken
// pipe, a file-size or CPU limit, an alarm) removes the process's temporary
// files before it dies of it, and opening a target removes those of its
// processes on this host that are gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/Owner.h"
#include "base/Status.h"

/// Removes the temporary files of every ReplacingFile of the process; safe in a
/// signal handler (a process about to die of a fault).
void RemoveReplacingTemporaries();

class ReplacingFile {
 public:
  explicit ReplacingFile(std::string target);
  /// Removes the temporary file unless Commit succeeded.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  /// Creates the temporary file (exclusively, with the permissions a new file of
  /// this process gets). False on failure, with Error() saying why; an existing
  /// target that is not a regular file (a device, a FIFO, a socket, a folder) is
  /// refused, since the rename would put a file in its place. A symbolic link
  /// is looked through: one to a regular file is replaced by the new file (the
  /// file it named stays as it was), one to anything else is refused.
  bool Open();
  /// Raw bytes; false once any write has failed.
  bool Write(const void* bytes, size_t n);
  /// Overwrites bytes already written at offset (a header whose counts are
  /// known only at the end); later writes go on at the end.
  bool WriteAt(uint64_t offset, const void* bytes, size_t n);
  /// Writes the buffered bytes out, so that the temporary file can be read back
  /// under TempPath() (a file that is sorted before it is kept).
  bool Flush();
  const std::string& TempPath() const { return temp_; }
  /// Text with its line ends written as CR LF.
  bool WriteText(const std::string& text);
  /// Writes out, syncs and closes the temporary file, which stays under
  /// TempPath() for a later Commit or CommitAll: a set of many files is
  /// written file by file without a descriptor held open for each. False on
  /// failure (a full disk shows here at the latest); the temporary is then removed.
  bool Complete();
  /// Completes (unless done), closes and renames over the target. False on any
  /// failure; the temporary file is then removed and the target is untouched.
  bool Commit();
  /// Commits every file or none: each is completed (unless done), then renamed
  /// over its target with the previous target kept aside until all have been
  /// renamed; if a rename fails, the targets already replaced get their old
  /// files back. The signals that remove temporaries wait until the renames
  /// are over, so that they never leave half of the set replaced. A failure
  /// names the failing file's target and its Error().
  static Status CommitAll(ReplacingFile* const* files, size_t count);

  const std::string& Target() const { return target_; }
  /// Removes the temporary files of `target` left by processes of this host that
  /// no longer run (and the old targets a killed CommitAll kept aside); their number.
  static int SweepStale(const std::string& target);
  /// Why `path` may not be replaced by a new file: empty when it does not exist
  /// or is (a link to) a regular file.
  static std::string TargetRefusal(const std::string& path);
  /// The system's reason for the last failure, empty if none.
  const std::string& Error() const { return error_; }

 private:
  bool Fail();
  void Discard();
  /// Renames the completed temporary file over the target.
  bool Place();

  std::string target_;
  std::string temp_;
  std::string error_;
  gsl::owner<FILE*> file_ = nullptr;
  bool failed_ = false;
  bool complete_ = false;  // written out and closed, not yet renamed
  int slot_ = -1;          // in the signal handler's list of temporary files
};
