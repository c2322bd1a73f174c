/*
 * Gathers the stars that lie inside a circle on the sky at a chosen epoch. FieldStarsAround picks
 * one of three routes: a file without the catalog's mark is read as 27-byte records, an indexed
 * catalog (version 2 or later) is mapped and searched by sky cell, and a version 1 catalog is read
 * from end to end. Each route hands its stars to Consider, which moves a star to the epoch and
 * then tests its distance, so the cell search may offer too many stars but must not miss one.
 * After a failure the output can hold stars found before it.
 */
#include "starcat/FieldStars.h"

#include <algorithm>
#include <cmath>

#include "astro/Constants.h"
#include "starcat/StarCatalogFile.h"
#include "starcat/StarCatalogIndex.h"
#include "starcat/StarMotion.h"
#include "starcat/TychoRecord.h"

namespace {

// Stars this far outside the field are looked at too: a star's motion over a
// century seldom carries it farther (Barnard's star: 0.29 degree).
constexpr double kMotionMarginDeg = 0.3;

// Spherical law of cosines. The RA difference needs no wrapping because the cosine is periodic:
// 359.9 and 0.1 degrees count as 0.2 apart. Callers compare cosines, where a larger value means a
// smaller angle.
double CosSeparation(double ra1_deg, double dec1_deg, double ra2_deg, double dec2_deg) {
  const double d1 = dec1_deg * kDegToRad, d2 = dec2_deg * kDegToRad;
  return std::sin(d1) * std::sin(d2) +
         std::cos(d1) * std::cos(d2) * std::cos((ra1_deg - ra2_deg) * kDegToRad);
}

// Adds the star when, moved to the epoch, it lies in the field.
void Consider(const CatalogStar& s, double catalog_epoch, double ra_deg, double dec_deg,
              double cos_radius, double epoch_year, std::vector<FieldStar>* out) {
  double ra = s.RaDeg, dec = s.DecDeg;
  // With equal epochs the catalog place is used unchanged. A star for which MoveStarPlace returns
  // false is left out without an error.
  if (epoch_year != catalog_epoch &&
      !MoveStarPlace(s.RaDeg, s.DecDeg, static_cast<double>(s.PmRaCosDecMasYr),
                     static_cast<double>(s.PmDecMasYr), static_cast<double>(s.ParallaxMas),
                     static_cast<double>(s.RvKmS), catalog_epoch, epoch_year, &ra, &dec))
    return;
  if (CosSeparation(ra, dec, ra_deg, dec_deg) < cos_radius) return;
  FieldStar f;
  f.Id = s.Id;
  f.RaDeg = ra;
  f.DecDeg = dec;
  f.V = static_cast<double>(s.V);
  out->push_back(f);
}

Status FromIndex(const MappedStarCatalog& catalog, double ra_deg, double dec_deg, double radius_deg,
                 double epoch_year, std::vector<FieldStar>* out) {
  const SkyGrid& grid = catalog.Grid();
  // Cells hold the places of the catalog's epoch, so the search reaches beyond the radius (0.5
  // becomes 0.8 degree) while cos_radius below keeps the exact one for Consider.
  const double reach = (radius_deg + kMotionMarginDeg) * kDegToRad;
  const double dec = dec_deg * kDegToRad, ra = ra_deg * kDegToRad;
  const double south = std::max(-M_PI / 2, dec - reach), north = std::min(M_PI / 2, dec + reach);
  // The field's half-width in right ascension; a field over a pole takes every column.
  const double widest = std::max(std::fabs(south), std::fabs(north));
  // A circle's RA half-width is asin(sin reach / cos Dec). Taking the Dec of the edge nearest a
  // pole makes it slightly too wide, which costs a few cells but loses no star: at Dec 60 with
  // reach 0.8 it gives 1.64 degrees instead of 1.60. The second test keeps the argument of asin
  // below 1.
  const bool all_around = widest + 1e-9 >= M_PI / 2 || std::sin(reach) >= std::cos(widest);
  const double half = all_around ? M_PI : std::asin(std::sin(reach) / std::cos(widest));
  const double cos_radius = std::cos(radius_deg * kDegToRad);
  for (uint32_t band = grid.BandOf(south); band <= grid.BandOf(north); ++band) {
    // One or two runs of columns: a field across RA 0 is split there.
    double runs[2][2] = {{ra - half, ra + half}, {0, -1}};
    if (all_around) {
      runs[0][0] = 0, runs[0][1] = 2 * M_PI;
    } else if (runs[0][0] < 0) {
      // RA 1 degree with half-width 3 spans -2 to 4, which becomes 0 to 4 and 358 to 360. One turn
      // is added or taken off, so the centre's RA has to lie within 0 to 360 degrees.
      runs[1][0] = runs[0][0] + 2 * M_PI, runs[1][1] = 2 * M_PI;
      runs[0][0] = 0;
    } else if (runs[0][1] >= 2 * M_PI) {
      runs[1][0] = 0, runs[1][1] = runs[0][1] - 2 * M_PI;
      runs[0][1] = 2 * M_PI;
    }
    for (const auto& run : runs) {
      // The initial second run, 0 to -1, is empty and is skipped here unless a split filled it.
      if (run[1] < run[0]) continue;
      uint32_t first = 0, last = 0;
      grid.CellsOfBand(band, run[0], run[1], &first, &last);
      // The last cell is included, whereas the record range of a cell ends before `end`.
      for (uint32_t cell = first; cell <= last; ++cell) {
        uint64_t begin = 0, end = 0;
        if (!catalog.CellRecords(cell, &begin, &end))
          return Status::Failure(StatusCode::kBadRecord,
                                 "index: cell " + std::to_string(cell) + " is damaged")
              .At(catalog.Path());
        for (uint64_t i = begin; i < end; ++i)
          Consider(DecodeCatalogStar(catalog.Record(i), catalog.RecordBytes()),
                   catalog.Header().Epoch, ra_deg, dec_deg, cos_radius, epoch_year, out);
      }
    }
  }
  return Status();
}

// The 27-byte Tycho2.dat, read whole (it has no index).
Status FromTycho2Dat(const std::string& path, double ra_deg, double dec_deg, double radius_deg,
                     double epoch_year, std::vector<FieldStar>* out) {
  TychoFile file(path.c_str());
  if (file.Open() != kFileOk)
    return Status::Failure(StatusCode::kCannotOpen, file.File().GetOpenError()).At(path);
  int records = 0;
  if (file.MeasureRecords(&records) != 0)
    return Status::Failure(StatusCode::kBadRecord,
                           "neither a catalog umbracast-stars wrote nor 27-byte records")
        .At(path);
  const double cos_radius = std::cos(radius_deg * kDegToRad);
  TychoRecord r;
  for (int number = 1; number <= records; ++number) {
    if (file.ReadRecord() != 0 || file.GetRecord(&r) != 0)
      return Status::Failure(StatusCode::kCannotRead, "the file ends inside it")
          .AtRecord(path, static_cast<uint64_t>(number));
    Consider(CatalogStarOf(r), kCatalogEpochYear, ra_deg, dec_deg, cos_radius, epoch_year, out);
  }
  return Status();
}

}  // namespace

Status FieldStarsAround(const std::string& path, double ra_deg, double dec_deg, double radius_deg,
                        double epoch_year, std::vector<FieldStar>* out) {
  out->clear();
  if (!IsStarCatalogFile(path))
    return FromTycho2Dat(path, ra_deg, dec_deg, radius_deg, epoch_year, out);
  // An indexed catalog is opened here too: its header and sizes are checked and its version picks
  // the route before it is mapped.
  StarCatalogFileReader reader;
  if (!reader.Open(path)) return reader.Error();
  if (reader.Header().Version >= 2) {
    MappedStarCatalog catalog;
    if (!catalog.Open(path)) return catalog.Error();
    if (Status found = FromIndex(catalog, ra_deg, dec_deg, radius_deg, epoch_year, out);
        !found.ok())
      return found;
  } else {
    const double cos_radius = std::cos(radius_deg * kDegToRad);
    CatalogStar s;
    while (reader.Next(&s))
      Consider(s, reader.Header().Epoch, ra_deg, dec_deg, cos_radius, epoch_year, out);
    // Next returns false both at the end and on a bad record; this tells them apart.
    if (!reader.Error().ok()) return reader.Error();
  }
  std::stable_sort(out->begin(), out->end(),
                   [](const FieldStar& a, const FieldStar& b) { return a.V < b.V; });
  return Status();
}
