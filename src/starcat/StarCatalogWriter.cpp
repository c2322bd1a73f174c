#include "starcat/StarCatalogWriter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "astro/Constants.h"
#include "base/FileBase.h"
#include "base/ReplacingFile.h"
#include "starcat/CalcStarRecord.h"
#include "starcat/StarCatalogIndex.h"

namespace {

// What a search reads of a record: the star as the calculation holds it, and V.
void EncodeSearchEntry(const unsigned char* record, unsigned char entry[kSearchEntryBytes]) {
  const CatalogStar star = DecodeCatalogStar(record);
  EncodeStarRecordEntry(StarRecordOf(star), star.V, entry);
}
static_assert(kSearchEntryBytes == kStarRecordEntryBytes, "a search entry is a star record");

}  // namespace

StarCatalogWriter::StarCatalogWriter(const std::string& path, std::string format,
                                     std::string source, double epoch)
    : file_(std::make_unique<ReplacingFile>(path)),
      spill_(std::make_unique<ReplacingFile>(path + ".unsorted")),
      search_(std::make_unique<ReplacingFile>(path + ".search")) {
  header_.Format = std::move(format);
  header_.Source = std::move(source);
  header_.Epoch = epoch;
}

StarCatalogWriter::~StarCatalogWriter() = default;

bool StarCatalogWriter::Open() {
  // The stars go to a scratch file in the order they come and are put in the
  // grid's order at Commit; the scratch file is never kept.
  // The catalog first: a missing or read-only folder is reported by its name.
  for (const auto& f : {file_.get(), spill_.get(), search_.get()}) {
    if (!f->Open()) {
      failed_ = f;
      return false;
    }
  }
  return true;
}

bool StarCatalogWriter::Add(const CatalogStar& star) {
  unsigned char r[kCatalogStarBytes];
  EncodeCatalogStar(star, r);
  buffer_.append(reinterpret_cast<const char*>(r), sizeof r);
  ++count_;
  if (buffer_.size() >= (1u << 20)) {
    if (!spill_->Write(buffer_.data(), buffer_.size())) return failed_ = spill_.get(), false;
    buffer_.clear();
  }
  return true;
}

namespace {

// Reads a scratch file through from its start, a block of whole records at a time.
class ScratchReader {
 public:
  ScratchReader(const std::string& path, uint64_t records, int record_bytes)
      : file_(path.c_str()), records_(records), record_bytes_(record_bytes) {}
  bool Open() { return file_.Open() == kFileOk && file_.GetLength() == records_ * record_bytes_; }
  bool Rewind() {
    read_ = 0;
    return file_.Seek(0, 0) == 0;
  }
  /// The next block (empty at the end, or when the file cannot be read: see ok()).
  const unsigned char* Next(uint64_t* first, uint64_t* count) {
    *first = read_;
    *count = std::min<uint64_t>(kBlockRecords, records_ - read_);
    block_.resize(static_cast<size_t>(*count) * record_bytes_);
    if (*count == 0) return nullptr;
    if (file_.Read(block_.data(), block_.size()) != kFileOk) {
      ok_ = false;
      *count = 0;
      return nullptr;
    }
    read_ += *count;
    return block_.data();
  }
  bool ok() const { return ok_; }

 private:
  static constexpr uint64_t kBlockRecords = 16384;
  BinaryInputFile file_;
  uint64_t records_, record_bytes_, read_ = 0;
  std::vector<unsigned char> block_;
  bool ok_ = true;
};

}  // namespace

bool StarCatalogWriter::Commit(ReplacingFile* side) {
  if (!buffer_.empty() && !spill_->Write(buffer_.data(), buffer_.size()))
    return failed_ = spill_.get(), false;
  buffer_.clear();
  std::string().swap(buffer_);
  if (!spill_->Flush()) return failed_ = spill_.get(), false;
  ScratchReader spilled(spill_->TempPath(), count_, kCatalogStarBytes);
  if (!spilled.Open()) return failed_ = spill_.get(), false;

  // The cell of every star (4 bytes a star), then the cells in groups that fit
  // a buffer: each group gathered by one pass through the scratch file, its
  // cells sorted by V (stable: equal magnitudes keep the order they came in,
  // so a conversion is repeatable) and written out.
  const SkyGrid grid = SkyGrid::ForStars(count_);
  std::vector<uint32_t> cell_of(count_);
  std::vector<uint64_t> starts(static_cast<size_t>(grid.Cells()) + 1, 0);
  uint64_t first = 0, n = 0;
  while (const unsigned char* block = spilled.Next(&first, &n)) {
    for (uint64_t k = 0; k < n; ++k) {
      const unsigned char* r = block + k * kCatalogStarBytes;
      const uint32_t cell =
          grid.CellOf(CatalogRecordRaDeg(r) * kDegToRad, CatalogRecordDecDeg(r) * kDegToRad);
      cell_of[first + k] = cell;
      ++starts[cell + 1];
    }
  }
  if (!spilled.ok()) return failed_ = spill_.get(), false;
  for (size_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];

  header_.Count = count_;
  header_.Version = kStarCatalogVersion;
  unsigned char h[kStarCatalogHeaderBytes];
  EncodeStarCatalogHeader(header_, h);
  if (!file_->Write(h, sizeof h)) return failed_ = file_.get(), false;
  constexpr uint64_t kGroupStars = (512u << 20) / kCatalogStarBytes;
  std::vector<unsigned char> group;
  std::vector<uint64_t> next;
  std::vector<uint32_t> by_v;
  std::string out, entries;
  for (uint32_t c0 = 0; c0 < grid.Cells();) {
    uint32_t c1 = c0 + 1;
    while (c1 < grid.Cells() && starts[c1 + 1] - starts[c0] <= kGroupStars) ++c1;
    const uint64_t group_first = starts[c0];
    group.resize(static_cast<size_t>(starts[c1] - group_first) * kCatalogStarBytes);
    next.assign(starts.begin() + c0, starts.begin() + c1);
    if (!spilled.Rewind()) return failed_ = spill_.get(), false;
    while (const unsigned char* block = spilled.Next(&first, &n)) {
      for (uint64_t k = 0; k < n; ++k) {
        const uint32_t cell = cell_of[first + k];
        if (cell < c0 || cell >= c1) continue;
        std::copy_n(block + k * kCatalogStarBytes, kCatalogStarBytes,
                    group.data() + (next[cell - c0]++ - group_first) * kCatalogStarBytes);
      }
    }
    if (!spilled.ok()) return failed_ = spill_.get(), false;
    for (uint32_t c = c0; c < c1; ++c) {
      const unsigned char* cell_start =
          group.data() + (starts[c] - group_first) * kCatalogStarBytes;
      by_v.resize(static_cast<size_t>(starts[c + 1] - starts[c]));
      for (uint32_t k = 0; k < by_v.size(); ++k) by_v[k] = k;
      auto record = [&](uint32_t k) {
        return cell_start + static_cast<size_t>(k) * kCatalogStarBytes;
      };
      std::stable_sort(by_v.begin(), by_v.end(), [&](uint32_t a, uint32_t b) {
        return CatalogRecordV(record(a)) < CatalogRecordV(record(b));
      });
      for (uint32_t k : by_v) {
        out.append(reinterpret_cast<const char*>(record(k)), kCatalogStarBytes);
        unsigned char entry[kSearchEntryBytes];
        EncodeSearchEntry(record(k), entry);
        entries.append(reinterpret_cast<const char*>(entry), sizeof entry);
      }
      if (out.size() >= (1u << 20) || c + 1 == c1) {
        if (!file_->Write(out.data(), out.size())) return failed_ = file_.get(), false;
        if (!search_->Write(entries.data(), entries.size())) return failed_ = search_.get(), false;
        out.clear();
        entries.clear();
      }
    }
    c0 = c1;
  }
  std::vector<unsigned char>().swap(group);
  // The search entries follow the records.
  if (!search_->Flush()) return failed_ = search_.get(), false;
  ScratchReader searched(search_->TempPath(), count_, kSearchEntryBytes);
  if (!searched.Open()) return failed_ = search_.get(), false;
  while (const unsigned char* block = searched.Next(&first, &n))
    if (!file_->Write(block, static_cast<size_t>(n) * kSearchEntryBytes))
      return failed_ = file_.get(), false;
  if (!searched.ok()) return failed_ = search_.get(), false;
  const std::string index = EncodeStarIndex(grid, starts);
  if (!file_->Write(index.data(), index.size())) return failed_ = file_.get(), false;
  ReplacingFile* const together[] = {file_.get(), side};
  const Status committed = ReplacingFile::CommitAll(together, side != nullptr ? 2 : 1);
  if (!committed.ok()) {
    commit_error_ = committed.Text();
    return failed_ = file_.get(), false;
  }
  return true;
}

std::string StarCatalogWriter::Error() const {
  if (!commit_error_.empty()) return commit_error_;
  const ReplacingFile* f = failed_ != nullptr ? failed_ : file_.get();
  return f->Target() + ": " + (f->Error().empty() ? "cannot write" : f->Error());
}
