// The Hipparcos new reduction hip2.dat (fixed columns).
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

// Streams the file a line at a time: LineReader yields a line, ReadFixed turns its fields into the
// array v in the order of kColumns, and those values fill a CatalogStar whose place is moved from
// epoch 1991.25 to kCatalogEpochYear. Keep then applies the magnitude limit, and Emit checks the
// star and passes it to the sink. The first bad line, unmovable place or refused star ends the
// read with a failure at that line, though the stars before it have already gone to the sink.
Status ReadHip2(const std::string& path, double max_v, const StarSink& sink,
                ConversionStats* stats) {
  LineReader in;
  if (Status status = in.Open(path); !status.ok()) return status;
  // The columns of the catalogue's byte-by-byte description (I/311, hip2.dat).
  static const FixedColumn kColumns[] = {{"HIP", 1, 6, false, 1, kLastHipNumber},
                                         {"Sn", 8, 10, false, 0, 159},
                                         {"Nc", 14, 14, false, 0, 9},
                                         {"RArad", 16, 28, false},
                                         {"DErad", 30, 42, false},
                                         {"Plx", 44, 50, false},
                                         {"pmRA", 52, 59, false},
                                         {"pmDE", 61, 68, false},
                                         {"e_RArad", 70, 75, false},
                                         {"e_DErad", 77, 82, false},
                                         {"e_Plx", 84, 89, false},
                                         {"e_pmRA", 91, 96, false},
                                         {"e_pmDE", 98, 103, false},
                                         {"Hpmag", 130, 136, false},
                                         {"B-V", 153, 158, false}};
  std::string line;
  Status status;
  while (in.Next(&line, &status)) {
    ++stats->Read;
    // Byte 158 ends the B-V column, the furthest one read here, so a line that lacks only what
    // follows it still passes.
    if (line.size() < 158)
      return LineFailure(in, StatusCode::kBadRecord,
                         std::to_string(line.size()) + " bytes, a hip2.dat line has 276",
                         "(line length)");
    // v runs parallel to kColumns: adding or moving a column there shifts the indexes used below,
    // and v needs one place for each row.
    double v[15];
    status = ReadFixed(in, line, kColumns, sizeof kColumns / sizeof kColumns[0], v);
    if (!status.ok()) return status;
    CatalogStar s;
    s.Id = HipStarId(static_cast<uint32_t>(v[0]));
    s.HipSolution = static_cast<uint8_t>(std::min(v[1], 255.0));
    s.Components = static_cast<uint8_t>(std::min(v[2], 255.0));
    // Anything but the standard five-parameter solution (orbital, stochastic,
    // acceleration solutions) or more than one component is a double's sign.
    const int sn = static_cast<int>(v[1]) % 10;
    // Sn 75 leaves 5, so a single star stays unflagged; Sn 71 leaves 1 and sets the flag.
    if (s.Components > 1 || sn != 5) s.Flags |= kStarDouble;
    double ra = 0, dec = 0, pm_ra = 0, pm_dec = 0;
    // The file gives the angles in radians, hence the divisions; the radial velocity goes in as
    // 0.0.
    if (!MoveStarPlace(v[3] / kDegToRad, v[4] / kDegToRad, v[6], v[7], v[5], 0.0, 1991.25,
                       kCatalogEpochYear, &ra, &dec, &pm_ra, &pm_dec))
      return LineFailure(in, StatusCode::kOutOfRange, "the place cannot be moved to J2000",
                         "RArad");
    s.RaDeg = ra;
    s.DecDeg = dec;
    s.PmRaCosDecMasYr = static_cast<float>(pm_ra);
    s.PmDecMasYr = static_cast<float>(pm_dec);
    s.ParallaxMas = static_cast<float>(v[5]);
    s.SigmaRaCosDecMas = static_cast<float>(v[8]);
    s.SigmaDecMas = static_cast<float>(v[9]);
    s.SigmaParallaxMas = static_cast<float>(v[10]);
    s.SigmaPmRaCosDecMasYr = static_cast<float>(v[11]);
    s.SigmaPmDecMasYr = static_cast<float>(v[12]);
    // The sigmas are kept as read, so they belong to 1991.25 while the place is at J2000.
    s.ErrorEpoch = 1991.25f;
    s.BMinusV = static_cast<float>(v[14]);
    const double mag = VFromHipparcos(v[13], v[14]);
    s.V = static_cast<float>(mag);
    if (!Keep(mag, max_v, stats)) continue;
    status = Emit(s, sink, stats, Status().At(path, in.Number()));
    if (!status.ok()) return status;
  }
  return status;
}

}  // namespace starcat_detail
