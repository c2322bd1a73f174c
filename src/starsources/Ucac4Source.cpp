// UCAC4 zone files z001 .. z900 (78-byte little-endian records).
#include <cmath>
#include <cstdio>
#include <string>

#include "base/FileBase.h"
#include "base/LittleEndian.h"
#include "starsources/SourceRows.h"
#include "starsources/SourceText.h"
#include "starsources/StarSourceReaders.h"

namespace starcat_detail {

namespace {

constexpr int kUcac4RecordBytes = 78;

}  // namespace

// A star's Id is made from the zone in the file's name and the record's position in the file, so a
// renamed or reordered zone file gives different Ids. The name and the signature are checked
// before any record is decoded.
Status ReadUcac4(const std::string& path, double max_v, const StarSink& sink,
                 ConversionStats* stats) {
  // The zone is in the file's name: z001 .. z900.
  const size_t slash = path.find_last_of('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  int zone = 0;
  // At most three digits are read after the z, so z042.bz2 still gives zone 42 and gets as far as
  // the clearer message about compression below.
  if (name.size() < 4 || name[0] != 'z' || std::sscanf(name.c_str() + 1, "%3d", &zone) != 1 ||
      zone < 1 || zone > 900)
    return Status::Failure(StatusCode::kBadRecord, "not a UCAC4 zone file (named z001 to z900)")
        .At(path);
  BinaryInputFile file(path.c_str());
  if (file.Open() != kFileOk)
    return Status::Failure(StatusCode::kCannotOpen, file.GetOpenError()).At(path);
  // The zones are distributed compressed (bzip2 on the DVD, gzip in mirrors).
  unsigned char magic[3] = {0, 0, 0};
  // A file shorter than three bytes skips this test; the record arithmetic below deals with it.
  if (file.GetLength() >= 3 && file.Read(magic, 3) == kFileOk) {
    const bool gzip = magic[0] == 0x1f && magic[1] == 0x8b;
    const bool bzip2 = magic[0] == 'B' && magic[1] == 'Z' && magic[2] == 'h';
    if (gzip || bzip2)
      return Status::Failure(StatusCode::kBadRecord,
                             std::string("a ") + (gzip ? "gzip" : "bzip2") +
                                 "-compressed file; UCAC4 zones are read uncompressed (" +
                                 (gzip ? "gunzip" : "bunzip2") + " it first)")
          .At(path);
  }
  // The signature test has consumed three bytes. Without going back, every record would be decoded
  // three bytes out of step.
  if (file.Seek(0, 0) != 0)
    return Status::Failure(StatusCode::kCannotRead, "cannot be read").At(path);
  // A file of 160 bytes has 2 records and a rest of 4. An empty file has neither and succeeds
  // without stars.
  const uint64_t records = file.GetLength() / kUcac4RecordBytes;
  const uint64_t rest = file.GetLength() % kUcac4RecordBytes;
  unsigned char r[kUcac4RecordBytes];
  uint64_t apass_v = 0;
  for (uint64_t number = 1; number <= records; ++number) {
    if (file.Read(r, sizeof r) != kFileOk)
      return Status::Failure(StatusCode::kCannotRead, "the file ends inside it")
          .AtRecord(path, number);
    ++stats->Read;
    const Status where = Status().AtRecord(path, number);
    CatalogStar s;
    // The number counts all records, including those the cut drops, so an Id does not depend on
    // max_v.
    s.Id = Ucac4StarId(zone, static_cast<int>(number));
    const int32_t ra_mas = GetLittleEndian<int32_t>(r + 0);
    const int32_t spd_mas = GetLittleEndian<int32_t>(r + 4);
    // The limits are 360 and 180 degrees in mas. A right ascension of exactly 360 degrees is
    // refused, while a polar distance of 180 degrees is the north pole and valid.
    if (ra_mas < 0 || ra_mas >= 1296000000 || spd_mas < 0 || spd_mas > 648000000)
      return where.Fail(
          StatusCode::kOutOfRange,
          std::to_string(ra_mas) + ", " + std::to_string(spd_mas) + " mas is not on the sky",
          "ra/spd");
    s.RaDeg = ra_mas / 3.6e6;
    // The distance is counted from the south pole: 324000000 mas is 90 degrees and gives
    // declination 0.
    s.DecDeg = spd_mas / 3.6e6 - 90.0;
    const int16_t magm = GetLittleEndian<int16_t>(r + 8);
    // The errors are stored less 128.
    s.SigmaRaCosDecMas = static_cast<float>(static_cast<int8_t>(r[15]) + 128);
    // The byte must be taken as signed: 0x80 is then -128 and gives 0 mas, where an unsigned 128
    // would give 256.
    s.SigmaDecMas = static_cast<float>(static_cast<int8_t>(r[16]) + 128);
    const int16_t cepra = GetLittleEndian<int16_t>(r + 20);
    const int16_t cepdc = GetLittleEndian<int16_t>(r + 22);
    // Epochs are in hundredths of a year after 1900, and 0.005 also halves their sum: 9150 and
    // 9250 give 1992.0.
    s.ErrorEpoch = static_cast<float>(1900.0 + 0.005 * (cepra + cepdc));
    s.PmRaCosDecMasYr = static_cast<float>(GetLittleEndian<int16_t>(r + 24) * 0.1);
    s.PmDecMasYr = static_cast<float>(GetLittleEndian<int16_t>(r + 26) * 0.1);
    s.SigmaPmRaCosDecMasYr = static_cast<float>((static_cast<int8_t>(r[28]) + 128) * 0.1);
    s.SigmaPmDecMasYr = static_cast<float>((static_cast<int8_t>(r[29]) + 128) * 0.1);
    if (r[14] != 0) s.Flags |= kStarDouble;  // cdf: the combined double-star flag
    // APASS B and V (millimag, 20000: none); else the UCAC model magnitude.
    const int16_t apass_b_mmag = GetLittleEndian<int16_t>(r + 46);
    const int16_t apass_v_mmag = GetLittleEndian<int16_t>(r + 48);
    // Stays NaN when neither magnitude is usable, and Keep then receives the NaN.
    double mag = kNan;
    if (apass_v_mmag > 0 && apass_v_mmag < 20000) {
      mag = apass_v_mmag * 0.001;
      ++apass_v;
      // The colour needs both APASS bands: B 13100 and V 12345 give 0.755. The model magnitude is
      // never combined with an APASS B.
      if (apass_b_mmag > 0 && apass_b_mmag < 20000)
        s.BMinusV = static_cast<float>((apass_b_mmag - apass_v_mmag) * 0.001);
    } else if (magm > 0 && magm < 20000) {
      mag = magm * 0.001;
    }
    s.V = static_cast<float>(mag);
    if (!Keep(mag, max_v, stats)) continue;
    if (Status status = Emit(s, sink, stats, where); !status.ok()) return status;
  }
  if (rest != 0)
    return Status::Failure(
               StatusCode::kBadRecord,
               std::to_string(rest) + " bytes, a UCAC4 record has 78 (wrong record length)")
        .AtRecord(path, records + 1);
  Note(stats, stats->Written - apass_v,
       "UCAC4 stars without an APASS V so far: V is the UCAC model magnitude");
  return Status();
}

}  // namespace starcat_detail
