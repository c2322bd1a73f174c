// Gaia DR3 gaia_source rows, CSV or ECSV, gzip or plain: columns found by name
// in the header, rows converted in batches on every core.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "astro/Constants.h"
#include "starcat/StarMotion.h"
#include "starsources/SourceRows.h"
#include "starsources/SourceText.h"
#include "starsources/StarSourceReaders.h"
#include "starsources/StarSources.h"

namespace starcat_detail {

namespace {

enum GaiaColumn {
  kSourceId,
  kRa,
  kDec,
  kRaError,
  kDecError,
  kPmra,
  kPmdec,
  kPmraError,
  kPmdecError,
  kParallax,
  kParallaxError,
  kRadialVelocity,
  kG,
  kBpRp,
  kBp,
  kRp,
  kRuwe,
  kDuplicated,
  kNonSingle,
  kRefEpoch,
  kRaDecCorr,
  kPmCorr,
  kGaiaColumns
};
const char* const kGaiaNames[kGaiaColumns] = {"source_id",
                                              "ra",
                                              "dec",
                                              "ra_error",
                                              "dec_error",
                                              "pmra",
                                              "pmdec",
                                              "pmra_error",
                                              "pmdec_error",
                                              "parallax",
                                              "parallax_error",
                                              "radial_velocity",
                                              "phot_g_mean_mag",
                                              "bp_rp",
                                              "phot_bp_mean_mag",
                                              "phot_rp_mean_mag",
                                              "ruwe",
                                              "duplicated_source",
                                              "non_single_star",
                                              "ref_epoch",
                                              "ra_dec_corr",
                                              "pmra_pmdec_corr"};

/// What a real gaia_source row can hold in each numeric column: a value outside
/// is damage (a ref_epoch of 1e30 would move a star anywhere, a radial velocity
/// of 1e300 would zero its motion). Wide enough for every real star: Barnard's
/// star moves 10.4"/yr, Proxima's parallax is 768 mas, the fastest stars run
/// under 1,000 km/s.
struct GaiaRange {
  double min, max;
};
constexpr GaiaRange kGaiaRanges[kGaiaColumns] = {
    {0, 0},               // source_id, an integer read apart
    {0, 360.0},           // ra (deg), checked again as a place
    {-90.0, 90.0},        // dec (deg)
    {0, 1e6},             // ra_error (mas)
    {0, 1e6},             // dec_error (mas)
    {-20000.0, 20000.0},  // pmra (mas/yr)
    {-20000.0, 20000.0},  // pmdec (mas/yr)
    {0, 1e6},             // pmra_error
    {0, 1e6},             // pmdec_error
    {-1000.0, 1000.0},    // parallax (mas)
    {0, 1e6},             // parallax_error
    {-1000.0, 1000.0},    // radial_velocity (km/s)
    {-2.0, 25.0},         // phot_g_mean_mag
    {-10.0, 15.0},        // bp_rp
    {-2.0, 30.0},         // phot_bp_mean_mag
    {-2.0, 30.0},         // phot_rp_mean_mag
    {0, 1e6},             // ruwe
    {0, 1},               // duplicated_source
    {0, 255},             // non_single_star
    {1990.0, 2100.0},     // ref_epoch (yr): DR2 2015.5, DR3 2016.0
    {-1.0, 1.0},          // ra_dec_corr
    {-1.0, 1.0},          // pmra_pmdec_corr
};

struct GaiaLayout {
  int index[kGaiaColumns];
  size_t columns = 0;
};

/// What became of a batch of rows, in the order of the rows.
struct GaiaBatch {
  std::vector<CatalogStar> stars;
  uint64_t read = 0, fainter = 0, no_magnitude = 0, moved_with_rv = 0, no_motion = 0, no_colour = 0;
  Status status;  // the first damaged row's, which ends the conversion
};

/// Converts one row, at `where` (the file and line); a damaged one fails.
Status GaiaRow(std::string_view line, const GaiaLayout& layout, const Status& where, double max_v,
               std::vector<std::string_view>* fields, GaiaBatch* batch) {
  SplitCsv(line, fields);
  if (fields->size() != layout.columns)
    return where.Fail(StatusCode::kBadRecord,
                      std::to_string(fields->size()) + " fields, the header names " +
                          std::to_string(layout.columns),
                      "(count)");
  double value[kGaiaColumns];
  uint64_t source_id = 0;
  for (int c = 0; c < kGaiaColumns; ++c) {
    value[c] = kNan;
    if (layout.index[c] < 0) continue;
    const std::string_view f = (*fields)[static_cast<size_t>(layout.index[c])];
    if (f.empty() || f == "null" || f == "NaN" || f == "nan") {
      if (c == kSourceId || c == kRa || c == kDec) {
        return where.Fail(StatusCode::kBadRecord, "missing", kGaiaNames[c]);
      }
      continue;
    }
    bool ok = true;
    if (c == kSourceId) {
      const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), source_id);
      ok = ec == std::errc() && end == f.data() + f.size();
    } else if (c == kDuplicated) {
      // Booleans come as True/False (CSV) or true/false (ECSV).
      if (f == "True" || f == "true" || f == "1")
        value[c] = 1;
      else if (f == "False" || f == "false" || f == "0")
        value[c] = 0;
      else
        ok = false;
    } else {
      ok = ParseNumber(f, &value[c]);
    }
    if (!ok) {
      return where.Fail(StatusCode::kBadRecord, "'" + std::string(f) + "' is not a number",
                        kGaiaNames[c]);
    }
    const GaiaRange& range = kGaiaRanges[c];
    if (c != kSourceId && !(value[c] >= range.min && value[c] <= range.max)) {
      char text[96];
      std::snprintf(text, sizeof text, " is outside %g to %g", range.min, range.max);
      return where.Fail(StatusCode::kOutOfRange, "'" + std::string(f) + "'" + text, kGaiaNames[c]);
    }
  }
  ++batch->read;
  CatalogStar s;
  s.Id = GaiaDr3StarId(source_id);
  const double ref_epoch = std::isnan(value[kRefEpoch]) ? 2016.0 : value[kRefEpoch];
  double bp_rp = value[kBpRp];
  if (std::isnan(bp_rp)) bp_rp = value[kBp] - value[kRp];
  const double mag = VFromGaia(value[kG], bp_rp);
  s.V = static_cast<float>(mag);
  if (std::isnan(mag)) {
    // Some five million DR3 sources have no G: left out and counted, as other
    // catalogs' stars without a magnitude are.
    ++batch->no_magnitude;
    return Status();
  }
  if (mag > max_v) {
    ++batch->fainter;
    return Status();
  }
  if (std::isnan(bp_rp)) ++batch->no_colour;
  if (!(value[kRa] >= 0 && value[kRa] < 360 && value[kDec] >= -90 && value[kDec] <= 90)) {
    return where.Fail(StatusCode::kOutOfRange, "not a place on the sky", "ra/dec");
  }
  if (!std::isnan(value[kPmra]) && !std::isnan(value[kPmdec])) {
    double ra = 0, dec = 0, pm_ra = 0, pm_dec = 0;
    if (!MoveStarPlace(value[kRa], value[kDec], value[kPmra], value[kPmdec], value[kParallax],
                       value[kRadialVelocity], ref_epoch, kCatalogEpochYear, &ra, &dec, &pm_ra,
                       &pm_dec)) {
      return where.Fail(StatusCode::kOutOfRange, "the place cannot be moved to J2000", "ra");
    }
    if (!std::isnan(value[kRadialVelocity])) ++batch->moved_with_rv;
    s.RaDeg = ra;
    s.DecDeg = dec;
    s.PmRaCosDecMasYr = static_cast<float>(pm_ra);
    s.PmDecMasYr = static_cast<float>(pm_dec);
  } else {
    // A two-parameter solution: the place at its epoch, the motion unknown.
    ++batch->no_motion;
    s.RaDeg = value[kRa];
    s.DecDeg = value[kDec];
  }
  s.ParallaxMas = static_cast<float>(std::isnan(value[kParallax]) ? 0.0 : value[kParallax]);
  s.RvKmS = static_cast<float>(value[kRadialVelocity]);
  s.SigmaRaCosDecMas = static_cast<float>(value[kRaError]);
  s.SigmaDecMas = static_cast<float>(value[kDecError]);
  s.SigmaPmRaCosDecMasYr = static_cast<float>(value[kPmraError]);
  s.SigmaPmDecMasYr = static_cast<float>(value[kPmdecError]);
  s.SigmaParallaxMas = static_cast<float>(value[kParallaxError]);
  s.ErrorEpoch = static_cast<float>(ref_epoch);
  s.RaDecCorr = static_cast<float>(value[kRaDecCorr]);
  s.PmRaPmDecCorr = static_cast<float>(value[kPmCorr]);
  s.Ruwe = static_cast<float>(value[kRuwe]);
  if (value[kRuwe] > kGoodRuwe) s.Flags |= kStarPoorAstrometry;
  if (value[kDuplicated] == 1) s.Flags |= kStarDuplicatedSource;
  if (value[kNonSingle] > 0) {
    s.NonSingleStar = static_cast<uint8_t>(std::min(value[kNonSingle], 255.0));
    s.Flags |= kStarDouble;
  }
  if (std::string bad = CheckCatalogStar(s); !bad.empty())
    return where.Fail(StatusCode::kOutOfRange, std::move(bad));
  batch->stars.push_back(s);
  return Status();
}

/// The rows of a batch: their text one after the other, where each ends, and
/// their line numbers.
GaiaBatch ConvertGaiaRows(const std::string& text, const std::vector<size_t>& ends,
                          const std::vector<uint64_t>& lines, const GaiaLayout& layout,
                          const std::string& path, double max_v) {
  GaiaBatch batch;
  batch.stars.reserve(ends.size());
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t k = 0; k < ends.size(); ++k) {
    const std::string_view line(text.data() + start, ends[k] - start);
    start = ends[k];
    batch.status = GaiaRow(line, layout, Status().At(path, lines[k]), max_v, &fields, &batch);
    if (!batch.status.ok()) break;
  }
  return batch;
}

constexpr size_t kGaiaBatchRows = 16384;

}  // namespace

Status ReadGaiaCsv(const std::string& path, double max_v, const StarSink& sink,
                   ConversionStats* stats) {
  LineReader in;
  Status status = in.Open(path);
  if (!status.ok()) return status;
  std::string line;
  std::vector<std::string_view> fields;
  GaiaLayout layout;
  std::fill(layout.index, layout.index + kGaiaColumns, -1);
  // The ECSV header is '#' lines; the first other line names the columns.
  for (;;) {
    if (!in.Next(&line, &status)) {
      if (in.Failed()) return status;
      return Status::Failure(StatusCode::kBadRecord, "no header line naming the columns").At(path);
    }
    // A byte-order mark some tools write before the first column's name.
    if (in.Number() == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (!line.empty() && line[0] == '#') continue;
    SplitCsv(line, &fields);
    layout.columns = fields.size();
    for (size_t k = 0; k < fields.size(); ++k)
      for (int c = 0; c < kGaiaColumns; ++c)
        if (fields[k] == kGaiaNames[c]) layout.index[c] = static_cast<int>(k);
    break;
  }
  for (int c : {kSourceId, kRa, kDec, kG})
    if (layout.index[c] < 0)
      return LineFailure(
          in, StatusCode::kBadRecord,
          std::string("no column '") + kGaiaNames[c] + "' (the columns are found by name)");
  // Batches of rows are converted on every core while this thread reads and
  // writes: at most two batches a core in flight, written in the file's order.
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::deque<std::future<GaiaBatch>> pending;
  GaiaBatch total;
  bool failed = false;
  auto drain_one = [&]() {
    GaiaBatch b = pending.front().get();
    pending.pop_front();
    if (failed) return;
    for (const CatalogStar& s : b.stars) {
      if (!sink(s)) {
        status =
            Status::Failure(StatusCode::kCannotWrite, "the catalog could not be written").At(path);
        failed = true;
        return;
      }
      ++stats->Written;
    }
    total.read += b.read;
    total.fainter += b.fainter;
    total.no_magnitude += b.no_magnitude;
    total.moved_with_rv += b.moved_with_rv;
    total.no_motion += b.no_motion;
    total.no_colour += b.no_colour;
    if (!b.status.ok()) {
      status = std::move(b.status);
      failed = true;
    }
  };
  bool more = true;
  while (more && !failed) {
    auto text = std::make_shared<std::string>();
    auto ends = std::make_shared<std::vector<size_t>>();
    auto numbers = std::make_shared<std::vector<uint64_t>>();
    while (ends->size() < kGaiaBatchRows) {
      if (!in.Next(&line, &status)) {
        more = false;
        break;
      }
      if (line.empty()) continue;
      text->append(line);
      ends->push_back(text->size());
      numbers->push_back(in.Number());
    }
    if (in.Failed()) {
      failed = true;
      break;
    }
    if (ends->empty()) break;
    pending.push_back(std::async(std::launch::async, [text, ends, numbers, &layout, &path, max_v] {
      return ConvertGaiaRows(*text, *ends, *numbers, layout, path, max_v);
    }));
    if (pending.size() >= 2 * static_cast<size_t>(threads)) drain_one();
  }
  while (!pending.empty()) drain_one();
  if (failed) return status;
  stats->Read += total.read;
  stats->Fainter += total.fainter;
  stats->NoMagnitude += total.no_magnitude;
  Note(stats, total.moved_with_rv, "Gaia stars moved with their radial velocity");
  Note(stats, total.no_motion,
       "Gaia stars without a proper motion: kept at their place of the reference epoch");
  Note(stats, total.no_colour, "Gaia stars without BP - RP: V taken as G");
  return Status();
}

}  // namespace starcat_detail
