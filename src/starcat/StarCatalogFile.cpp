#include "starcat/StarCatalogFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "astro/Constants.h"
#include "shell/FileBase.h"
#include "shell/LittleEndian.h"
#include "shell/ReplacingFile.h"
#include "starcat/CalcStarRecord.h"
#include "starcat/StarCatalogIndex.h"

namespace {

void PutText(unsigned char* out, const std::string& text, size_t size) {
  // NUL-padded, with at least one NUL at the end.
  std::fill_n(out, size, 0);
  std::copy_n(text.begin(), std::min(text.size(), size - 1), out);
}

std::string GetText(const unsigned char* in, size_t size) {
  size_t n = 0;
  while (n < size && in[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(in), n);
}

void EncodeHeader(const StarCatalogHeader& h, unsigned char out[kStarCatalogHeaderBytes]) {
  std::memset(out, 0, kStarCatalogHeaderBytes);
  std::copy_n(kStarCatalogMagic, 16, out);
  PutLittleEndian<uint32_t>(out + 16, static_cast<uint32_t>(h.Version));
  PutLittleEndian<uint32_t>(out + 20, kCatalogStarBytes);
  PutLittleEndian<uint64_t>(out + 24, h.Count);
  PutLittleEndian<double>(out + 32, h.Epoch);
  PutText(out + 40, h.Format, kStarCatalogFormatBytes);
  PutText(out + 64, h.Source, kStarCatalogSourceBytes);
}

// What a search reads of a record: the star as the calculation holds it, and V.
void EncodeSearchEntry(const unsigned char* record, unsigned char entry[kSearchEntryBytes]) {
  const CatalogStar star = DecodeCatalogStar(record);
  EncodeStarRecordEntry(StarRecordOf(star), star.V, entry);
}
static_assert(kSearchEntryBytes == kStarRecordEntryBytes, "a search entry is a star record");

}  // namespace

void EncodeCatalogStar(const CatalogStar& s, unsigned char out[kCatalogStarBytes]) {
  PutLittleEndian<uint64_t>(out, s.Id.Number);
  out[8] = s.Id.Kind;
  out[9] = s.Id.Catalogue;
  out[10] = s.Flags;
  out[11] = s.HipSolution;
  out[12] = s.Components;
  out[13] = s.ProximityTenths;
  out[14] = s.NonSingleStar;
  out[15] = 0;
  PutLittleEndian<double>(out + 16, s.RaDeg);
  PutLittleEndian<double>(out + 24, s.DecDeg);
  const float floats[] = {s.PmRaMasYr,        s.PmDecMasYr,  s.ParallaxMas,    s.RvKmS,
                          s.SigmaRaMas,       s.SigmaDecMas, s.SigmaPmRaMasYr, s.SigmaPmDecMasYr,
                          s.SigmaParallaxMas, s.V,           s.BMinusV,        s.Ruwe,
                          s.ErrorEpoch};
  for (size_t k = 0; k < sizeof floats / sizeof floats[0]; ++k)
    PutLittleEndian<float>(out + 32 + 4 * k, floats[k]);
}

CatalogStar DecodeCatalogStar(const unsigned char in[kCatalogStarBytes]) {
  CatalogStar s;
  s.Id.Number = GetLittleEndian<uint64_t>(in);
  s.Id.Kind = in[8];
  s.Id.Catalogue = in[9];
  s.Flags = in[10];
  s.HipSolution = in[11];
  s.Components = in[12];
  s.ProximityTenths = in[13];
  s.NonSingleStar = in[14];
  s.RaDeg = GetLittleEndian<double>(in + 16);
  s.DecDeg = GetLittleEndian<double>(in + 24);
  float* const floats[] = {
      &s.PmRaMasYr,        &s.PmDecMasYr,  &s.ParallaxMas,    &s.RvKmS,
      &s.SigmaRaMas,       &s.SigmaDecMas, &s.SigmaPmRaMasYr, &s.SigmaPmDecMasYr,
      &s.SigmaParallaxMas, &s.V,           &s.BMinusV,        &s.Ruwe,
      &s.ErrorEpoch};
  for (size_t k = 0; k < sizeof floats / sizeof floats[0]; ++k)
    *floats[k] = GetLittleEndian<float>(in + 32 + 4 * k);
  return s;
}

std::string CheckCatalogStar(const CatalogStar& s) {
  char text[160];
  if (s.Id.Kind >= kStarIdKinds) {
    std::snprintf(text, sizeof text, "id kind %d is none this program knows", s.Id.Kind);
    return text;
  }
  if (!(s.RaDeg >= 0.0 && s.RaDeg < 360.0) || !(s.DecDeg >= -90.0 && s.DecDeg <= 90.0)) {
    std::snprintf(text, sizeof text, "place %g, %g degrees is not on the sky", s.RaDeg, s.DecDeg);
    return text;
  }
  if (!(s.V >= -2.0f && s.V <= 25.0f)) {
    std::snprintf(text, sizeof text, "V magnitude %g outside -2 to 25", static_cast<double>(s.V));
    return text;
  }
  // Barnard's star moves 10.4"/yr.
  constexpr float kFastestMasPerYear = 20000.0f;
  if (!(std::fabs(s.PmRaMasYr) <= kFastestMasPerYear) ||
      !(std::fabs(s.PmDecMasYr) <= kFastestMasPerYear)) {
    std::snprintf(text, sizeof text, "proper motion %g, %g mas/yr is none of a star's",
                  static_cast<double>(s.PmRaMasYr), static_cast<double>(s.PmDecMasYr));
    return text;
  }
  if (!(std::fabs(s.ParallaxMas) <= 1000.0f)) {
    std::snprintf(text, sizeof text, "parallax %g mas outside -1000 to 1000",
                  static_cast<double>(s.ParallaxMas));
    return text;
  }
  const float errors[] = {s.SigmaRaMas, s.SigmaDecMas, s.SigmaPmRaMasYr, s.SigmaPmDecMasYr,
                          s.SigmaParallaxMas};
  for (float e : errors)
    if (e < 0.0f || std::isinf(e)) return "an error that is negative or infinite";
  return "";
}

std::string NamesPathBeside(const std::string& star_catalog_path) {
  const size_t slash = star_catalog_path.find_last_of('/');
  const size_t dot = star_catalog_path.find_last_of('.');
  // A leading dot names a hidden file, not an extension.
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const bool has_extension = dot != std::string::npos && dot > name_start;
  return (has_extension ? star_catalog_path.substr(0, dot) : star_catalog_path) + ".names";
}

bool IsStarCatalogFile(const std::string& path) {
  // Only a regular file is looked into (FileBase refuses the rest): opening a
  // pipe would wait for a writer.
  BinaryInputFile file(path.c_str());
  unsigned char magic[16] = {};
  return file.Open() == kFileOk && file.Read(magic, sizeof magic) == kFileOk &&
         std::memcmp(magic, kStarCatalogMagic, sizeof magic) == 0;
}

StarCatalogFileReader::StarCatalogFileReader() = default;
StarCatalogFileReader::~StarCatalogFileReader() = default;

bool StarCatalogFileReader::Fail(const std::string& what) {
  error_ = path_ + ": " + what;
  return false;
}

bool DecodeStarCatalogHeader(const unsigned char h[kStarCatalogHeaderBytes],
                             StarCatalogHeader* header, std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = "header: " + what;
    return false;
  };
  if (std::memcmp(h, kStarCatalogMagic, 16) != 0) return fail("not a star catalog");
  header->Version = static_cast<int>(GetLittleEndian<uint32_t>(h + 16));
  if (header->Version != 1 && header->Version != kStarCatalogVersion)
    return fail("version " + std::to_string(header->Version) + ", this program reads 1 and " +
                std::to_string(kStarCatalogVersion));
  if (GetLittleEndian<uint32_t>(h + 20) != kCatalogStarBytes)
    return fail("record size " + std::to_string(GetLittleEndian<uint32_t>(h + 20)) + ", not " +
                std::to_string(kCatalogStarBytes));
  header->Count = GetLittleEndian<uint64_t>(h + 24);
  header->Epoch = GetLittleEndian<double>(h + 32);
  header->Format = GetText(h + 40, kStarCatalogFormatBytes);
  header->Source = GetText(h + 64, kStarCatalogSourceBytes);
  if (!(header->Epoch >= 1900.0 && header->Epoch <= 2100.0))
    return fail("epoch outside 1900 to 2100");
  return true;
}

std::string CatalogSizeMismatch(uint64_t count, uint64_t file_size) {
  return "header: " + std::to_string(count) + " stars, but the file holds " +
         std::to_string(file_size) + " bytes (truncated or not a catalog of this version)";
}

bool CheckStarIndexSize(const unsigned char* index_header, uint64_t file_size, uint64_t count,
                        std::string* error) {
  if (std::memcmp(index_header, kStarIndexMagic, 16) != 0) {
    *error = "index: not found after the " + std::to_string(count) + " stars";
    return false;
  }
  const uint64_t bands = GetLittleEndian<uint32_t>(index_header + 16);
  const uint64_t cells = GetLittleEndian<uint32_t>(index_header + 20);
  const uint64_t bytes = kStarIndexHeaderBytes + 4 * (bands + 1) + 8 * (cells + 1);
  if (StarIndexOffset(count) + bytes != file_size) {
    *error = "index: " + std::to_string(bands) + " bands and " + std::to_string(cells) +
             " cells, but the file holds " + std::to_string(file_size) +
             " bytes (truncated or damaged)";
    return false;
  }
  return true;
}

bool StarCatalogFileReader::Open(const std::string& path) {
  path_ = path;
  file_ = std::make_unique<BinaryInputFile>(path.c_str());
  if (file_->Open() != kFileOk) return Fail(file_->GetOpenError());
  unsigned char h[kStarCatalogHeaderBytes];
  if (file_->Read(h, sizeof h) != kFileOk)
    return Fail("header: the file is shorter than a catalog's header");
  std::string why;
  if (!DecodeStarCatalogHeader(h, &header_, &why)) return Fail(why);
  const uint64_t size = file_->GetLength();
  if (header_.Count > (size - kStarCatalogHeaderBytes) / kCatalogStarBytes)
    return Fail(CatalogSizeMismatch(header_.Count, size));
  if (header_.Version == 1) {
    if (StarSearchOffset(header_.Count) != size)
      return Fail(CatalogSizeMismatch(header_.Count, size));
    return true;
  }
  // Version 2: the search entries and the index follow the records (this
  // reader reads the records in file order).
  unsigned char index[kStarIndexHeaderBytes];
  if (header_.Count > (size - kStarCatalogHeaderBytes) / (kCatalogStarBytes + kSearchEntryBytes) ||
      size - StarIndexOffset(header_.Count) < kStarIndexHeaderBytes ||
      file_->Seek(static_cast<long>(StarIndexOffset(header_.Count)), 0) < 0 ||
      file_->Read(index, sizeof index) != kFileOk ||
      file_->Seek(kStarCatalogHeaderBytes, 0) < 0)
    return Fail(CatalogSizeMismatch(header_.Count, size));
  if (!CheckStarIndexSize(index, size, header_.Count, &why)) return Fail(why);
  return true;
}

bool StarCatalogFileReader::Next(CatalogStar* star) {
  if (!file_ || read_ >= header_.Count) return false;
  unsigned char r[kCatalogStarBytes];
  ++read_;
  if (file_->Read(r, sizeof r) != kFileOk)
    return Fail("record " + std::to_string(read_) + ": the file ends inside it");
  *star = DecodeCatalogStar(r);
  if (const std::string bad = CheckCatalogStar(*star); !bad.empty())
    return Fail("record " + std::to_string(read_) + ": " + bad);
  return true;
}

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
  for (const auto& scratch : {spill_.get(), search_.get()}) {
    if (!scratch->Open()) {
      failed_ = scratch;
      return false;
    }
  }
  if (!file_->Open()) {
    failed_ = file_.get();
    return false;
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

bool StarCatalogWriter::Commit() {
  if (!buffer_.empty() && !spill_->Write(buffer_.data(), buffer_.size()))
    return failed_ = spill_.get(), false;
  buffer_.clear();
  std::string().swap(buffer_);
  if (!spill_->Flush() || !search_->Flush()) return failed_ = spill_.get(), false;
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
      const uint32_t cell = grid.CellOf(MappedStarCatalog::RecordRaDeg(r) * kDegToRad,
                                        MappedStarCatalog::RecordDecDeg(r) * kDegToRad);
      cell_of[first + k] = cell;
      ++starts[cell + 1];
    }
  }
  if (!spilled.ok()) return failed_ = spill_.get(), false;
  for (size_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];

  header_.Count = count_;
  header_.Version = kStarCatalogVersion;
  unsigned char h[kStarCatalogHeaderBytes];
  EncodeHeader(header_, h);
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
      const unsigned char* cell_start = group.data() + (starts[c] - group_first) * kCatalogStarBytes;
      by_v.resize(static_cast<size_t>(starts[c + 1] - starts[c]));
      for (uint32_t k = 0; k < by_v.size(); ++k) by_v[k] = k;
      auto record = [&](uint32_t k) { return cell_start + static_cast<size_t>(k) * kCatalogStarBytes; };
      std::stable_sort(by_v.begin(), by_v.end(), [&](uint32_t a, uint32_t b) {
        return MappedStarCatalog::RecordV(record(a)) < MappedStarCatalog::RecordV(record(b));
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
  if (!file_->Write(index.data(), index.size()) || !file_->Commit())
    return failed_ = file_.get(), false;
  return true;
}

std::string StarCatalogWriter::Error() const {
  const ReplacingFile* f = failed_ != nullptr ? failed_ : file_.get();
  return f->Target() + ": " + (f->Error().empty() ? "cannot write" : f->Error());
}
