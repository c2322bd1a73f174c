// Tycho-2 catalog.dat and suppl_1.dat (fixed columns).
#include <algorithm>
#include <cmath>
#include <string>

#include "astro/Constants.h"
#include "starcat/StarId.h"
#include "starcat/StarMotion.h"
#include "starsources/SourceRows.h"
#include "starsources/SourceText.h"
#include "starsources/StarSourceReaders.h"
#include "starsources/StarSources.h"

namespace starcat_detail {

// The length of each line chooses its layout, so one loop serves both files. Either branch fills
// the same CatalogStar plus bt and vt, and the code after them sets the proximity flag, derives V
// and colour, applies the cut and emits. The first bad line ends the reading, but stars emitted
// before it stay with the sink.
Status ReadTycho2(const std::string& path, double max_v, const StarSink& sink,
                  ConversionStats* stats) {
  LineReader in;
  if (Status status = in.Open(path); !status.ok()) return status;
  std::string line;
  uint64_t no_mean = 0, supplement = 0, no_colour = 0;
  // catalog.dat (206 bytes a line) and suppl_1.dat (122 bytes) differ in layout.
  static const FixedColumn kMain[] = {{"TYC1", 1, 4, false, 1, 9537},
                                      {"TYC2", 6, 10, false, 1, 12121},
                                      {"TYC3", 12, 12, false, 1, 4},
                                      {"RAmdeg", 16, 27, true},
                                      {"DEmdeg", 29, 40, true},
                                      {"pmRA", 42, 48, true},
                                      {"pmDE", 50, 56, true},
                                      {"e_RAmdeg", 58, 60, true},
                                      {"e_DEmdeg", 62, 64, true},
                                      {"e_pmRA", 66, 69, true},
                                      {"e_pmDE", 71, 74, true},
                                      {"EpRAm", 76, 82, true},
                                      {"EpDEm", 84, 90, true},
                                      {"BTmag", 111, 116, true},
                                      {"VTmag", 124, 129, true},
                                      {"prox", 137, 139, false, 0, 999},
                                      {"HIP", 143, 148, true, 1, kLastHipNumber},
                                      {"RAdeg", 153, 164, false},
                                      {"DEdeg", 166, 177, false},
                                      {"EpRA-1990", 179, 182, false},
                                      {"EpDE-1990", 184, 187, false},
                                      {"e_RAdeg", 189, 193, false},
                                      {"e_DEdeg", 195, 199, false}};
  // The order of the rows fixes the indices of v used below, so a column inserted here shifts
  // every later index. From the fourth row on they mean other things than in kMain: v[3] is RAdeg
  // here and RAmdeg there.
  static const FixedColumn kSupplement[] = {{"TYC1", 1, 4, false, 1, 9537},
                                            {"TYC2", 6, 10, false, 1, 12121},
                                            {"TYC3", 12, 12, false, 1, 4},
                                            {"RAdeg", 16, 27, false},
                                            {"DEdeg", 29, 40, false},
                                            {"pmRA", 42, 48, true},
                                            {"pmDE", 50, 56, true},
                                            {"e_RAdeg", 58, 62, true},
                                            {"e_DEdeg", 64, 68, true},
                                            {"e_pmRA", 70, 74, true},
                                            {"e_pmDE", 76, 80, true},
                                            {"BTmag", 84, 89, true},
                                            {"VTmag", 99, 104, true},
                                            {"prox", 112, 114, false, 0, 999},
                                            {"HIP", 118, 123, true, 1, kLastHipNumber}};
  Status status;
  while (in.Next(&line, &status)) {
    ++stats->Read;
    CatalogStar s;
    // suppl_1.dat's lines end after the HIP number or its CCDM letter.
    const bool is_supplement = line.size() >= 120 && line.size() <= 124;
    // Checked before any column is read, because the fixed columns and the direct look at line[13]
    // rely on the length.
    if (line.size() != 206 && !is_supplement)
      return LineFailure(in, StatusCode::kBadRecord,
                         std::to_string(line.size()) +
                             " bytes, a Tycho-2 line has 206 (catalog.dat) or 122 (suppl_1.dat)",
                         "(line length)");
    // One value for each row of the table in use, in its order: kMain fills 23 and kSupplement 15.
    // A table of more than 24 rows needs a larger array.
    double v[24];
    double bt = 0, vt = 0;
    if (!is_supplement) {
      status = ReadFixed(in, line, kMain, sizeof kMain / sizeof kMain[0], v);
      if (!status.ok()) return status;
      s.Id = TycStarId(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]));
      bt = v[13];
      vt = v[14];
      // The column may hold up to 999 but the field is one byte, so larger values are capped: 999
      // is stored as 255, which is 25.5 arcsec.
      s.ProximityTenths = static_cast<uint8_t>(std::min(v[15], 255.0));
      // Index 13 is byte 14 of the line, between TYC3 in byte 12 and RAmdeg from byte 16; the
      // table counts bytes from 1.
      if (line[13] == 'X') {
        // No mean position: the observed Tycho-2 place near 1991.5, motion unknown.
        ++no_mean;
        s.RaDeg = v[17];
        s.DecDeg = v[18];
        s.SigmaRaCosDecMas = static_cast<float>(v[21]);
        s.SigmaDecMas = static_cast<float>(v[22]);
        // One epoch stands for both coordinates, the mean of the two: offsets of 1.5 and 1.7 years
        // give 1991.6.
        s.ErrorEpoch = static_cast<float>(1990.0 + 0.5 * (v[19] + v[20]));
      } else {
        // The table has to let these ten columns, RAmdeg to EpDEm, be blank for the sake of the X
        // stars. For the other stars a blank arrives as NaN and must be stopped here, or it would
        // go into the place and its errors.
        for (int k : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
          if (std::isnan(v[k]))
            return LineFailure(in, StatusCode::kBadRecord, "blank in a star with a mean position",
                               kMain[k].name);
        s.RaDeg = v[3];
        s.DecDeg = v[4];
        s.PmRaCosDecMasYr = static_cast<float>(v[5]);
        s.PmDecMasYr = static_cast<float>(v[6]);
        s.SigmaRaCosDecMas = static_cast<float>(v[7]);
        s.SigmaDecMas = static_cast<float>(v[8]);
        s.SigmaPmRaCosDecMasYr = static_cast<float>(v[9]);
        s.SigmaPmDecMasYr = static_cast<float>(v[10]);
        // These epochs are full years, unlike the offsets from 1990 in the branch above, so only
        // the mean is taken: 1991.0 and 1990.0 give 1990.5.
        s.ErrorEpoch = static_cast<float>(0.5 * (v[11] + v[12]));
      }
      // 'D' in posflg: a double star's photocentre solution.
      if (line.size() >= 201 && line[200] == 'D') s.Flags |= kStarDouble;
    } else {
      status = ReadFixed(in, line, kSupplement, sizeof kSupplement / sizeof kSupplement[0], v);
      if (!status.ok()) return status;
      ++supplement;
      s.Id = TycStarId(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]));
      // The supplement's places are at 1991.25: moved to J2000.
      double ra = 0, dec = 0;
      if (!MoveStarPlace(v[3], v[4], v[5], v[6], 0.0, 0.0, 1991.25, kCatalogEpochYear, &ra, &dec))
        return LineFailure(in, StatusCode::kOutOfRange, "the place cannot be moved to J2000",
                           "RAdeg");
      s.RaDeg = ra;
      s.DecDeg = dec;
      // A blank motion is stored as 0, whereas blank errors are passed on below as NaN.
      s.PmRaCosDecMasYr = static_cast<float>(std::isnan(v[5]) ? 0.0 : v[5]);
      s.PmDecMasYr = static_cast<float>(std::isnan(v[6]) ? 0.0 : v[6]);
      s.SigmaRaCosDecMas = static_cast<float>(v[7]);
      s.SigmaDecMas = static_cast<float>(v[8]);
      s.SigmaPmRaCosDecMasYr = static_cast<float>(v[9]);
      s.SigmaPmDecMasYr = static_cast<float>(v[10]);
      // The errors belong to the place as observed, so their epoch stays 1991.25 although RaDeg
      // and DecDeg are now those of J2000.
      s.ErrorEpoch = 1991.25f;
      bt = v[11];
      vt = v[12];
      s.ProximityTenths = static_cast<uint8_t>(std::min(v[13], 255.0));
    }
    // ProximityTenths is in tenths of an arcsecond, hence the factor 10, and 0 does not count as a
    // distance. The limit has to stay below 25.5 arcsec, since from there on the capped value 255
    // would flag distant neighbours too.
    if (s.ProximityTenths > 0 && s.ProximityTenths <= kCloseCompanionArcsec * 10)
      s.Flags |= kStarCloseCompanion;
    double mag = 0, bv = 0;
    // Either magnitude may be NaN where its column is blank. A colour needs both, so bv coming
    // back as NaN marks a star with only one of them.
    VFromTycho(bt, vt, &mag, &bv);
    if (std::isnan(bv)) ++no_colour;
    s.V = static_cast<float>(mag);
    s.BMinusV = static_cast<float>(bv);
    if (!Keep(mag, max_v, stats)) continue;
    status = Emit(s, sink, stats, Status().At(path, in.Number()));
    if (!status.ok()) return status;
  }
  // Next returns false at the end of the file and also when reading fails; Failed tells the two
  // apart, and status then holds the reason. The notes are therefore added only after a complete
  // reading.
  if (in.Failed()) return status;
  Note(stats, no_mean,
       "stars flagged X (no mean position): kept at their observed Tycho-2 place, motion unknown");
  Note(stats, supplement, "stars of the supplement: moved from 1991.25 to J2000");
  Note(stats, no_colour, "stars with only one of BT and VT: V is that magnitude, colour unknown");
  return Status();
}

}  // namespace starcat_detail
