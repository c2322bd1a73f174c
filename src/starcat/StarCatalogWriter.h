// Writes a star catalog (starcat/StarCatalogFile.h) of version 2: the stars
// in the sky grid's order with their search entries and the index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "starcat/StarCatalogFile.h"

class ReplacingFile;

/// Writes a catalog whole or not at all (under a temporary name, renamed at
/// Commit), its stars in the sky grid's order with the index after them.
class StarCatalogWriter {
 public:
  StarCatalogWriter(const std::string& path, std::string format, std::string source, double epoch);
  ~StarCatalogWriter();
  bool Open();
  bool Add(const CatalogStar& star);
  /// Sorts the stars into the grid's order, writes them with the header, their
  /// search entries and the index, and renames the file over its target. Needs
  /// 4 bytes of memory a star and a buffer of 512 MB, and room on the disk for
  /// the catalog twice (the scratch files beside it). A side file (the names
  /// table) given here is committed with the catalog: both or neither.
  bool Commit(ReplacingFile* side = nullptr);
  uint64_t Count() const { return count_; }
  /// True once writing has failed (Error() says where and why).
  bool Failed() const { return failed_ != nullptr; }
  std::string Error() const;

 private:
  std::unique_ptr<ReplacingFile> file_;
  std::unique_ptr<ReplacingFile> spill_;   // the stars in the order they came
  std::unique_ptr<ReplacingFile> search_;  // their search entries, in the grid's order
  const ReplacingFile* failed_ = nullptr;
  std::string commit_error_;  // a failed joint commit's, naming its file
  StarCatalogHeader header_;
  uint64_t count_ = 0;
  std::string buffer_;
};
