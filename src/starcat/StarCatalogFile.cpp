#include "starcat/StarCatalogFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "shell/FileBase.h"
#include "shell/LittleEndian.h"
#include "shell/ReplacingFile.h"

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

bool StarCatalogFileReader::Open(const std::string& path) {
  path_ = path;
  file_ = std::make_unique<BinaryInputFile>(path.c_str());
  if (file_->Open() != kFileOk) return Fail(file_->GetOpenError());
  unsigned char h[kStarCatalogHeaderBytes];
  if (file_->Read(h, sizeof h) != kFileOk)
    return Fail("header: the file is shorter than a catalog's header");
  if (std::memcmp(h, kStarCatalogMagic, 16) != 0) return Fail("header: not a star catalog");
  header_.Version = static_cast<int>(GetLittleEndian<uint32_t>(h + 16));
  if (header_.Version != kStarCatalogVersion)
    return Fail("header: version " + std::to_string(header_.Version) + ", this program reads " +
                std::to_string(kStarCatalogVersion));
  if (GetLittleEndian<uint32_t>(h + 20) != kCatalogStarBytes)
    return Fail("header: record size " + std::to_string(GetLittleEndian<uint32_t>(h + 20)) +
                ", not " + std::to_string(kCatalogStarBytes));
  header_.Count = GetLittleEndian<uint64_t>(h + 24);
  header_.Epoch = GetLittleEndian<double>(h + 32);
  header_.Format = GetText(h + 40, kStarCatalogFormatBytes);
  header_.Source = GetText(h + 64, kStarCatalogSourceBytes);
  if (!(header_.Epoch >= 1900.0 && header_.Epoch <= 2100.0))
    return Fail("header: epoch outside 1900 to 2100");
  const uint64_t size = file_->GetLength();
  if (header_.Count > (size - kStarCatalogHeaderBytes) / kCatalogStarBytes ||
      kStarCatalogHeaderBytes + header_.Count * kCatalogStarBytes != size)
    return Fail("header: " + std::to_string(header_.Count) + " stars, but the file holds " +
                std::to_string(size) + " bytes (truncated or not a catalog of this version)");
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
    : file_(std::make_unique<ReplacingFile>(path)) {
  header_.Format = std::move(format);
  header_.Source = std::move(source);
  header_.Epoch = epoch;
}

StarCatalogWriter::~StarCatalogWriter() = default;

bool StarCatalogWriter::Open() {
  if (!file_->Open()) return false;
  unsigned char h[kStarCatalogHeaderBytes];
  EncodeHeader(header_, h);
  return file_->Write(h, sizeof h);
}

bool StarCatalogWriter::Add(const CatalogStar& star) {
  unsigned char r[kCatalogStarBytes];
  EncodeCatalogStar(star, r);
  buffer_.append(reinterpret_cast<const char*>(r), sizeof r);
  ++count_;
  if (buffer_.size() >= (1u << 20)) {
    if (!file_->Write(buffer_.data(), buffer_.size())) return false;
    buffer_.clear();
  }
  return true;
}

bool StarCatalogWriter::Commit() {
  if (!buffer_.empty() && !file_->Write(buffer_.data(), buffer_.size())) return false;
  buffer_.clear();
  header_.Count = count_;
  unsigned char h[kStarCatalogHeaderBytes];
  EncodeHeader(header_, h);
  return file_->WriteAt(0, h, sizeof h) && file_->Commit();
}

std::string StarCatalogWriter::Error() const {
  return file_->Target() + ": " + (file_->Error().empty() ? "cannot write" : file_->Error());
}
