/*
 * Turns catalog headers and star records into bytes at fixed offsets and back, checks what was
 * decoded, and reads a catalog star by star. Encoding writes the 88-byte record, while decoding
 * also takes the 84-byte one. The reader's Open checks the header and compares its count with the
 * file's length, then leaves the file at the first record, where Next carries on; Next is for use
 * after Open has returned true. Failures inside the reader pass through Fail, which keeps the
 * status for Error.
 */
#include "starcat/StarCatalogFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/FileBase.h"
#include "base/LittleEndian.h"

namespace {

void PutText(unsigned char* out, const std::string& text, size_t size) {
  // NUL-padded, with at least one NUL at the end.
  std::fill_n(out, size, 0);
  // Longer text is cut by bytes: a 30-byte name in a 24-byte field keeps 23.
  std::copy_n(text.begin(), std::min(text.size(), size - 1), out);
}

std::string GetText(const unsigned char* in, size_t size) {
  // The bound stops a field without any NUL from being read past its end.
  size_t n = 0;
  while (n < size && in[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(in), n);
}

// A correlation in 1e-4, INT16_MIN when not known.
int16_t CorrelationUnits(float c) {
  // Negated so that NaN, which fails every comparison, also becomes the "not known" mark.
  if (!(std::fabs(c) <= 1.0f)) return INT16_MIN;
  // 0.25 is stored as 2500. The extremes, -10000 and 10000, fit an int16 and cannot collide with
  // INT16_MIN.
  return static_cast<int16_t>(std::lround(static_cast<double>(c) * 1e4));
}
// Values beyond 10000 are not refused here: 20000 decodes to 2.0, which CheckCatalogStar rejects.
float CorrelationOfUnits(int16_t units) {
  return units == INT16_MIN ? NAN : static_cast<float>(units * 1e-4);
}

}  // namespace

void EncodeStarCatalogHeader(const StarCatalogHeader& h,
                             unsigned char out[kStarCatalogHeaderBytes]) {
  std::memset(out, 0, kStarCatalogHeaderBytes);
  // The literal has a 17th byte, its closing NUL, which is not part of the mark in the file.
  std::copy_n(kStarCatalogMagic, 16, out);
  PutLittleEndian<uint32_t>(out + 16, static_cast<uint32_t>(h.Version));
  PutLittleEndian<uint32_t>(out + 20, static_cast<uint32_t>(h.RecordBytes));
  PutLittleEndian<uint64_t>(out + 24, h.Count);
  PutLittleEndian<double>(out + 32, h.Epoch);
  PutText(out + 40, h.Format, kStarCatalogFormatBytes);
  PutText(out + 64, h.Source, kStarCatalogSourceBytes);
}

double CatalogRecordRaDeg(const unsigned char* record) {
  return GetLittleEndian<double>(record + kCatalogStarRaOffset);
}
double CatalogRecordDecDeg(const unsigned char* record) {
  return GetLittleEndian<double>(record + kCatalogStarDecOffset);
}
float CatalogRecordV(const unsigned char* record) {
  return GetLittleEndian<float>(record + kCatalogStarVOffset);
}

void EncodeCatalogStar(const CatalogStar& s, unsigned char out[kCatalogStarBytes]) {
  PutLittleEndian<uint64_t>(out, s.Id.Number);
  out[8] = s.Id.Kind;
  out[9] = s.Id.Catalogue;
  out[10] = s.Flags;
  out[11] = s.HipSolution;
  out[12] = s.Components;
  out[13] = s.ProximityTenths;
  out[14] = s.NonSingleStar;
  // Fills the gap before RA at byte 16, so that equal stars give equal bytes.
  out[15] = 0;
  PutLittleEndian<double>(out + kCatalogStarRaOffset, s.RaDeg);
  PutLittleEndian<double>(out + kCatalogStarDecOffset, s.DecDeg);
  // The order here is the file layout: entry k lies at byte 32 + 4k, so V (k = 9) is at 68 and the
  // last, ErrorEpoch (k = 12), ends at 84 where the correlations begin. DecodeCatalogStar must
  // list the same fields in the same order.
  const float floats[] = {s.PmRaCosDecMasYr,
                          s.PmDecMasYr,
                          s.ParallaxMas,
                          s.RvKmS,
                          s.SigmaRaCosDecMas,
                          s.SigmaDecMas,
                          s.SigmaPmRaCosDecMasYr,
                          s.SigmaPmDecMasYr,
                          s.SigmaParallaxMas,
                          s.V,
                          s.BMinusV,
                          s.Ruwe,
                          s.ErrorEpoch};
  for (size_t k = 0; k < sizeof floats / sizeof floats[0]; ++k)
    PutLittleEndian<float>(out + 32 + 4 * k, floats[k]);
  PutLittleEndian<int16_t>(out + 84, CorrelationUnits(s.RaDecCorr));
  PutLittleEndian<int16_t>(out + 86, CorrelationUnits(s.PmRaPmDecCorr));
}

CatalogStar DecodeCatalogStar(const unsigned char* in, int record_bytes) {
  CatalogStar s;
  s.Id.Number = GetLittleEndian<uint64_t>(in);
  s.Id.Kind = in[8];
  s.Id.Catalogue = in[9];
  s.Flags = in[10];
  s.HipSolution = in[11];
  s.Components = in[12];
  s.ProximityTenths = in[13];
  s.NonSingleStar = in[14];
  s.RaDeg = GetLittleEndian<double>(in + kCatalogStarRaOffset);
  s.DecDeg = GetLittleEndian<double>(in + kCatalogStarDecOffset);
  // Pointers to the fields in the order EncodeCatalogStar writes them; a change in one list needs
  // the same change in the other.
  float* const floats[] = {&s.PmRaCosDecMasYr,
                           &s.PmDecMasYr,
                           &s.ParallaxMas,
                           &s.RvKmS,
                           &s.SigmaRaCosDecMas,
                           &s.SigmaDecMas,
                           &s.SigmaPmRaCosDecMasYr,
                           &s.SigmaPmDecMasYr,
                           &s.SigmaParallaxMas,
                           &s.V,
                           &s.BMinusV,
                           &s.Ruwe,
                           &s.ErrorEpoch};
  for (size_t k = 0; k < sizeof floats / sizeof floats[0]; ++k)
    *floats[k] = GetLittleEndian<float>(in + 32 + 4 * k);
  // In an 84-byte record these offsets are already past its end, so the correlations stay NaN,
  // their default.
  if (record_bytes >= kCatalogStarBytes) {
    s.RaDecCorr = CorrelationOfUnits(GetLittleEndian<int16_t>(in + 84));
    s.PmRaPmDecCorr = CorrelationOfUnits(GetLittleEndian<int16_t>(in + 86));
  }
  return s;
}

// Reports the first fault found. The range tests are written as "not inside" so that a NaN place,
// V, motion or parallax is refused; correlations and errors may be NaN, meaning not known.
std::string CheckCatalogStar(const CatalogStar& s) {
  char text[160];
  if (s.Id.Kind >= kStarIdKinds) {
    std::snprintf(text, sizeof text, "id kind %d is none this program knows", s.Id.Kind);
    return text;
  }
  // RA 360 is refused, since that direction is written as 0, while both poles are valid
  // declinations.
  if (!(s.RaDeg >= 0.0 && s.RaDeg < 360.0) || !(s.DecDeg >= -90.0 && s.DecDeg <= 90.0)) {
    std::snprintf(text, sizeof text, "place %g, %g degrees is not on the sky", s.RaDeg, s.DecDeg);
    return text;
  }
  if (!(std::isnan(s.RaDecCorr) || std::fabs(s.RaDecCorr) <= 1.0f) ||
      !(std::isnan(s.PmRaPmDecCorr) || std::fabs(s.PmRaPmDecCorr) <= 1.0f))
    return "a correlation of errors outside -1 to 1";
  if (!(s.V >= -2.0f && s.V <= 25.0f)) {
    std::snprintf(text, sizeof text, "V magnitude %g outside -2 to 25", static_cast<double>(s.V));
    return text;
  }
  // Barnard's star moves 10.4"/yr.
  constexpr float kFastestMasPerYear = 20000.0f;
  if (!(std::fabs(s.PmRaCosDecMasYr) <= kFastestMasPerYear) ||
      !(std::fabs(s.PmDecMasYr) <= kFastestMasPerYear)) {
    std::snprintf(text, sizeof text, "proper motion %g, %g mas/yr is none of a star's",
                  static_cast<double>(s.PmRaCosDecMasYr), static_cast<double>(s.PmDecMasYr));
    return text;
  }
  // Negative values pass, because a measured parallax near zero can come out negative through
  // noise.
  if (!(std::fabs(s.ParallaxMas) <= 1000.0f)) {
    std::snprintf(text, sizeof text, "parallax %g mas outside -1000 to 1000",
                  static_cast<double>(s.ParallaxMas));
    return text;
  }
  const float errors[] = {s.SigmaRaCosDecMas, s.SigmaDecMas, s.SigmaPmRaCosDecMasYr,
                          s.SigmaPmDecMasYr, s.SigmaParallaxMas};
  // NaN passes both tests, being neither below zero nor infinite.
  for (float e : errors)
    if (e < 0.0f || std::isinf(e)) return "an error that is negative or infinite";
  return "";
}

std::string NamesPathBeside(const std::string& star_catalog_path) {
  const size_t slash = star_catalog_path.find_last_of('/');
  const size_t dot = star_catalog_path.find_last_of('.');
  // A leading dot names a hidden file, not an extension.
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // A dot in a directory does not count: "data.v2/stars" has its dot at 4 and its name at 8, so it
  // gives "data.v2/stars.names". The file ".cat" gives ".cat.names".
  const bool has_extension = dot != std::string::npos && dot > name_start;
  return (has_extension ? star_catalog_path.substr(0, dot) : star_catalog_path) + ".names";
}

bool IsStarCatalogFile(const std::string& path) {
  // Only a regular file is looked into (FileBase refuses the rest): opening a
  // pipe would wait for a writer.
  // A mark with a byte or few damaged is still this program's catalog (and is
  // then refused as damaged), never read as 27-byte records.
  BinaryInputFile file(path.c_str());
  unsigned char magic[16] = {};
  // A file that cannot be opened or has fewer than 16 bytes is also "not a catalog";
  // FieldStarsAround then tries it as 27-byte records and reports the failure from there.
  if (file.Open() != kFileOk || file.Read(magic, sizeof magic) != kFileOk) return false;
  int same = 0;
  for (size_t k = 0; k < sizeof magic; ++k)
    same += magic[k] == static_cast<unsigned char>(kStarCatalogMagic[k]) ? 1 : 0;
  // Up to four wrong bytes are accepted here, while DecodeStarCatalogHeader demands all 16.
  return same >= 12;
}

// Defined here, where BinaryInputFile is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
StarCatalogFileReader::StarCatalogFileReader() = default;
StarCatalogFileReader::~StarCatalogFileReader() = default;

// Returns false so that callers can report and leave in one statement. The path is set last and
// replaces any file name the status carried; path_ must therefore be set before the first failure.
bool StarCatalogFileReader::Fail(Status failure) {
  error_ = std::move(failure);
  error_.file = path_;
  return false;
}

// Fields are filled in as they are read, so after a failure *header may be partly changed.
Status DecodeStarCatalogHeader(const unsigned char h[kStarCatalogHeaderBytes],
                               StarCatalogHeader* header) {
  auto fail = [&](const std::string& what) {
    return Status::Failure(StatusCode::kBadRecord, "header: " + what);
  };
  if (std::memcmp(h, kStarCatalogMagic, 16) != 0)
    return fail("not a star catalog (its first 16 bytes are not \"UMBRACAST-STARS\\n\": damaged?)");
  // A stored number too large for int turns negative and is refused by the test below.
  header->Version = static_cast<int>(GetLittleEndian<uint32_t>(h + 16));
  if (header->Version < 1 || header->Version > kStarCatalogVersion)
    return fail("version " + std::to_string(header->Version) + ", this program reads 1 to " +
                std::to_string(kStarCatalogVersion));
  const uint32_t record_bytes = GetLittleEndian<uint32_t>(h + 20);
  // Version 3 added the errors' correlations to the record; a version-1 file
  // (records only) may hold either.
  const uint32_t expected = header->Version == 3                ? kCatalogStarBytes
                            : header->Version == 2              ? kCatalogStarBytesV2
                            : record_bytes == kCatalogStarBytes ? kCatalogStarBytes
                                                                : kCatalogStarBytesV2;
  // A version 1 file with a size of 90 is told "not 84", the size assumed when it is not 88.
  if (record_bytes != expected)
    return fail("record size " + std::to_string(record_bytes) + ", not " +
                std::to_string(expected));
  header->RecordBytes = static_cast<int>(record_bytes);
  header->Count = GetLittleEndian<uint64_t>(h + 24);
  header->Epoch = GetLittleEndian<double>(h + 32);
  header->Format = GetText(h + 40, kStarCatalogFormatBytes);
  header->Source = GetText(h + 64, kStarCatalogSourceBytes);
  // A NaN epoch fails this test as well.
  if (!(header->Epoch >= 1900.0 && header->Epoch <= 2100.0))
    return fail("epoch outside 1900 to 2100");
  return Status();
}

std::string CatalogSizeMismatch(uint64_t count, uint64_t file_size) {
  return "header: " + std::to_string(count) + " stars, but the file holds " +
         std::to_string(file_size) + " bytes (truncated or not a catalog of this version)";
}

// The header's count must already have been checked against the file's size, or StarIndexOffset
// could wrap around.
Status CheckStarIndexSize(const unsigned char* index_header, uint64_t file_size,
                          const StarCatalogHeader& header) {
  if (std::memcmp(index_header, kStarIndexMagic, 16) != 0)
    return Status::Failure(StatusCode::kBadRecord,
                           "index: not found after the " + std::to_string(header.Count) + " stars");
  // Widened to 64 bits so that damaged counts near the 32-bit limit cannot wrap in the sum below.
  const uint64_t bands = GetLittleEndian<uint32_t>(index_header + 16);
  const uint64_t cells = GetLittleEndian<uint32_t>(index_header + 20);
  // Both tables have one entry more than their count: 2 bands and 6 cells take 32 + 12 + 56 = 100
  // bytes.
  const uint64_t bytes = kStarIndexHeaderBytes + 4 * (bands + 1) + 8 * (cells + 1);
  if (StarIndexOffset(header) + bytes != file_size)
    return Status::Failure(StatusCode::kBadRecord,
                           "index: " + std::to_string(bands) + " bands and " +
                               std::to_string(cells) + " cells, but the file holds " +
                               std::to_string(file_size) + " bytes (truncated or damaged)");
  return Status();
}

bool StarCatalogFileReader::Open(const std::string& path) {
  path_ = path;
  file_ = std::make_unique<BinaryInputFile>(path.c_str());
  if (file_->Open() != kFileOk)
    return Fail(Status::Failure(StatusCode::kCannotOpen, file_->GetOpenError()));
  unsigned char h[kStarCatalogHeaderBytes];
  // Success also proves that the file has at least 128 bytes, so the subtractions from size below
  // cannot wrap.
  if (file_->Read(h, sizeof h) != kFileOk)
    return Fail(Status::Failure(StatusCode::kBadRecord,
                                "header: the file is shorter than a catalog's header"));
  if (Status decoded = DecodeStarCatalogHeader(h, &header_); !decoded.ok())
    return Fail(std::move(decoded));
  const uint64_t size = file_->GetLength();
  const uint64_t record_bytes = static_cast<uint64_t>(header_.RecordBytes);
  const Status mismatch =
      Status::Failure(StatusCode::kBadRecord, CatalogSizeMismatch(header_.Count, size));
  // Divides instead of multiplying, because a damaged count times the record size could overflow.
  // A file of 1008 bytes has room for (1008 - 128) / 88 = 10 stars, so a count of 11 fails.
  if (header_.Count > (size - kStarCatalogHeaderBytes) / record_bytes) return Fail(mismatch);
  if (header_.Version == 1) {
    // Now that the count is bounded, the product is exact; version 1 must end right after its last
    // record.
    if (StarSearchOffset(header_) != size) return Fail(mismatch);
    return true;
  }
  // Versions 2 and 3: the search entries and the index follow the records
  // (this reader reads the records in file order).
  unsigned char index[kStarIndexHeaderBytes];
  // The order of these tests matters: the first bounds the count with its search entries included,
  // so the index offset cannot exceed size when it is subtracted next. Ten stars of version 3 put
  // the index at 128 + 10 * (88 + 52) = 1528. The last seek returns to the first record for Next.
  if (header_.Count > (size - kStarCatalogHeaderBytes) /
                          (record_bytes + static_cast<uint64_t>(header_.EntryBytes())) ||
      size - StarIndexOffset(header_) < kStarIndexHeaderBytes ||
      file_->Seek(static_cast<long>(StarIndexOffset(header_)), 0) < 0 ||
      file_->Read(index, sizeof index) != kFileOk || file_->Seek(kStarCatalogHeaderBytes, 0) < 0)
    return Fail(mismatch);
  if (Status checked = CheckStarIndexSize(index, size, header_); !checked.ok())
    return Fail(std::move(checked));
  return true;
}

bool StarCatalogFileReader::Next(CatalogStar* star) {
  // The normal end: false with Error() still ok.
  if (!file_ || read_ >= header_.Count) return false;
  // Room for the larger record; a shorter one fills the first 84 bytes.
  unsigned char r[kCatalogStarBytes];
  // Counted before reading, so that a failure names the record by its number from 1.
  ++read_;
  if (file_->Read(r, static_cast<size_t>(header_.RecordBytes)) != kFileOk)
    return Fail(
        Status::Failure(StatusCode::kCannotRead, "the file ends inside it").AtRecord(path_, read_));
  *star = DecodeCatalogStar(r, header_.RecordBytes);
  // *star has been overwritten by now, even when the record is refused.
  if (std::string bad = CheckCatalogStar(*star); !bad.empty())
    return Fail(Status::Failure(StatusCode::kOutOfRange, std::move(bad)).AtRecord(path_, read_));
  return true;
}
