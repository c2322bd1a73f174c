// The star catalog that umbracast-stars writes and umbracast reads (little-endian):
//   header, 128 bytes: "UMBRACAST-STARS\n", uint32 version (3; 1 and 2 are read), uint32
//     record size (88; 84 in version 2 and in version 1 of before), uint64 star count,
//     float64 epoch (Julian year of the places), 24 bytes format name and 64 bytes
//     source text (NUL-padded UTF-8)
//   record, 88 bytes: uint64 number, uint8 id kind, uint8 legacy catalogue byte,
//     uint8 flags, uint8 Hipparcos solution type, uint8 components, uint8
//     Tycho-2 proximity (0.1"), uint8 Gaia non_single_star, uint8 0,
//     float64 RA and Dec (degrees, ICRS, at the epoch), float32 pmRA* (mu_alpha
//     cos delta) and pmDec (mas/yr), parallax (mas), radial velocity (km/s),
//     their errors: RA* and Dec (mas, at the epoch), pmRA* and pmDec (mas/yr),
//     parallax (mas), then V, B - V and Gaia's RUWE, and float32 the epoch
//     (Julian year) of the position errors; NaN where not known; then int16
//     the correlation of the RA* and Dec errors and int16 that of the pmRA* and
//     pmDec errors, each in 1e-4 (-32768: not known; 84-byte records end before them).
//     A star's position error at year t is the covariance of the errors at the
//     error epoch plus (t - error epoch)^2 times that of the motion's.
//   version 3: the records in the order of the sky grid, then what a search
//     reads of each star in the same order (52 bytes: the star as the
//     calculation holds it and V, starcat/CalcStarRecord.h), then the index
//     (starcat/StarCatalogIndex.h); version 2 the same with 84-byte records and
//     44-byte entries (the larger of the two errors for both); version 1 has the
//     records only.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "astro/Constants.h"
#include "base/Status.h"
#include "starcat/StarId.h"

constexpr char kStarCatalogMagic[] = "UMBRACAST-STARS\n";
constexpr int kStarCatalogVersion = 3;
constexpr int kStarCatalogHeaderBytes = 128;
constexpr int kCatalogStarBytes = 88;
/// The records of catalogs written before the errors' correlations.
constexpr int kCatalogStarBytesV2 = 84;
constexpr size_t kStarCatalogFormatBytes = 24;
constexpr size_t kStarCatalogSourceBytes = 64;
// Where a record keeps its place and V.
constexpr int kCatalogStarRaOffset = 16;
constexpr int kCatalogStarDecOffset = 24;
constexpr int kCatalogStarVOffset = 68;  // the tenth float32 from byte 32
static_assert(kCatalogStarVOffset == 32 + 4 * 9, "V is the tenth float of a record");
/// A star as a search of version 3 reads it (kStarRecordEntryBytes), and of version 2.
constexpr int kSearchEntryBytes = 52;
constexpr int kSearchEntryBytesV2 = 44;
/// The index's first bytes (its layout: starcat/StarCatalogIndex.h).
constexpr char kStarIndexMagic[] = "UMBRACAST-INDEX\n";
constexpr int kStarIndexHeaderBytes = 32;

/// What the observer outputs warn of (CatalogStar::Flags).
enum CatalogStarFlag : uint8_t {
  kStarDouble = 1,            // a known double or multiple star
  kStarCloseCompanion = 2,    // another catalogue entry within a few arcseconds
  kStarPoorAstrometry = 4,    // Gaia RUWE above 1.4: perhaps an unresolved binary
  kStarDuplicatedSource = 8,  // Gaia's duplicated_source
  kStarLuminousCool = 16      // set on an event: a cool supergiant (astro/StarSize.h)
};
/// The companions closer than this (arcsec) are flagged kStarCloseCompanion.
constexpr double kCloseCompanionArcsec = 3.0;
/// The catalog's stars within this distance (arcsec) of an event's star share
/// the observer's aperture: with seeing of 2-4" and the scales of video and
/// CMOS recordings (1-3" a pixel), the apertures that measure a star's light
/// reach about 5" from it, so a neighbour's light there is measured with the
/// star's and the drop seen is the smaller one.
constexpr double kNeighbourArcsec = 5.0;
/// How far (arcsec) the records that share a star's catalogue number are
/// looked for to tell its components apart: the doubles Hipparcos and Tycho
/// number once are closer than this.
constexpr double kComponentSearchArcsec = 30.0;
/// A catalogued double whose companion lies farther than this (arcsec) is seen
/// apart from the star in an observer's aperture and seeing: it is no double
/// for an occultation (the Washington Double Star separations of Stellarium's
/// files; the other sources' double flags name close pairs themselves).
constexpr double kDoubleMattersArcsec = 10.0;
/// Gaia's threshold of a well-behaved single-star solution (Lindegren et al. 2021).
constexpr double kGoodRuwe = 1.4;

struct CatalogStar {
  StarId Id;
  uint8_t Flags = 0;
  uint8_t HipSolution = 0;      // hip2 solution type (Sn), 0 when not from hip2
  uint8_t Components = 0;       // hip2 number of components (Nc)
  uint8_t ProximityTenths = 0;  // Tycho-2 prox: nearest entry in 0.1" (0: none within 10")
  uint8_t NonSingleStar = 0;    // Gaia non_single_star
  double RaDeg = 0, DecDeg = 0;
  // The RA motion and errors are on the sky (mu_alpha* = mu_alpha cos Dec, as
  // every catalogue gives them); the run's StarRecord holds the coordinate's
  // rate, converted in one place (starcat/CalcStarRecord, StarRecordOf).
  float PmRaCosDecMasYr = 0, PmDecMasYr = 0, ParallaxMas = 0;
  float RvKmS = NAN;
  float SigmaRaCosDecMas = NAN, SigmaDecMas = NAN;
  float SigmaPmRaCosDecMasYr = NAN, SigmaPmDecMasYr = NAN, SigmaParallaxMas = NAN;
  float V = NAN, BMinusV = NAN, Ruwe = NAN;
  float ErrorEpoch = NAN;  // Julian year of SigmaRaCosDecMas and SigmaDecMas
  // The correlations of the RA* and Dec errors and of the pmRA* and pmDec
  // errors (Gaia's ra_dec_corr, pmra_pmdec_corr); NaN where not known.
  float RaDecCorr = NAN, PmRaPmDecCorr = NAN;
};

struct StarCatalogHeader {
  int Version = kStarCatalogVersion;
  int RecordBytes = kCatalogStarBytes;  // 84 before version 3
  uint64_t Count = 0;
  double Epoch = kCatalogEpochYear;
  std::string Format, Source;
  /// The bytes of a search entry (versions 2 and 3).
  int EntryBytes() const { return Version >= 3 ? kSearchEntryBytes : kSearchEntryBytesV2; }
};

void EncodeCatalogStar(const CatalogStar& star, unsigned char out[kCatalogStarBytes]);
/// A record's place (degrees) and V, read without decoding the rest.
double CatalogRecordRaDeg(const unsigned char* record);
double CatalogRecordDecDeg(const unsigned char* record);
float CatalogRecordV(const unsigned char* record);
/// A record of record_bytes (84 or 88) bytes.
CatalogStar DecodeCatalogStar(const unsigned char* in, int record_bytes = kCatalogStarBytes);
/// What makes a record no star (a place outside the sphere, a kind this
/// program does not know, V outside -2 to 25, a proper motion beyond any
/// star's, a negative error), or "" for a sound one.
std::string CheckCatalogStar(const CatalogStar& star);

void EncodeStarCatalogHeader(const StarCatalogHeader& header,
                             unsigned char out[kStarCatalogHeaderBytes]);
/// Reads a header: a failure saying what is wrong ("header: ...") for another
/// magic, a version other than 1 to 3, a record size other than the version's
/// (84 or 88 for version 1) or an epoch outside 1900 to 2100.
Status DecodeStarCatalogHeader(const unsigned char h[kStarCatalogHeaderBytes],
                               StarCatalogHeader* header);
/// Where an indexed catalog has its search entries and its index.
inline uint64_t StarSearchOffset(const StarCatalogHeader& h) {
  return kStarCatalogHeaderBytes + h.Count * static_cast<uint64_t>(h.RecordBytes);
}
inline uint64_t StarIndexOffset(const StarCatalogHeader& h) {
  return StarSearchOffset(h) + h.Count * static_cast<uint64_t>(h.EntryBytes());
}
/// What a header whose count does not fit the file's size is told.
std::string CatalogSizeMismatch(uint64_t count, uint64_t file_size);
/// Whether an indexed catalog of `file_size` bytes holds the whole index that
/// its first 32 bytes (`index_header`, read at StarIndexOffset) describe; else
/// a failure saying what does not agree ("index: ...").
Status CheckStarIndexSize(const unsigned char* index_header, uint64_t file_size,
                          const StarCatalogHeader& header);

/// The names table beside a star catalog of either kind: its extension
/// replaced by ".names" (stars.cat -> stars.names, Tycho2.dat -> Tycho2.names).
std::string NamesPathBeside(const std::string& star_catalog_path);

/// True when the file begins with the catalog's magic.
bool IsStarCatalogFile(const std::string& path);

class BinaryInputFile;

/// Reads a catalog record by record, checking the header against the file's size.
class StarCatalogFileReader {
 public:
  StarCatalogFileReader();
  ~StarCatalogFileReader();
  StarCatalogFileReader(const StarCatalogFileReader&) = delete;
  StarCatalogFileReader& operator=(const StarCatalogFileReader&) = delete;
  /// False with Error() naming the file when it cannot be opened or its header
  /// is wrong (magic, version, record size, a count that disagrees with the size).
  bool Open(const std::string& path);
  const StarCatalogHeader& Header() const { return header_; }
  /// The next star; false at the end or on a bad record (then Error() is set,
  /// naming the file and the record).
  bool Next(CatalogStar* star);
  /// Ok until opening or reading failed.
  const Status& Error() const { return error_; }

 private:
  bool Fail(Status failure);
  std::string path_;
  Status error_;
  StarCatalogHeader header_;
  std::unique_ptr<BinaryInputFile> file_;
  uint64_t read_ = 0;
};
