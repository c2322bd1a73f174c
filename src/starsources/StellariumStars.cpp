/*
 * Turns Stellarium's star files into CatalogStar records and builds the names table that goes
 * beside the catalog. ReadStellarium first loads the optional side tables into a HipSide, because
 * the stars are completed from them as they stream past. ReadZoneFile then rebuilds the triangular
 * sky grid a file was written on, turns each record's offsets within its triangle into a place and
 * a motion, and hands the star to the sink. StellariumNamesTable is a separate pass over other
 * side files, merged by HIP number. The names and the stars find their side files in the same
 * folder, the one StellariumFolder takes from the first input.
 */
#include "starsources/StellariumStars.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "astro/Constants.h"
#include "base/FileBase.h"
#include "base/LittleEndian.h"
#include "config/TextFields.h"
#include "starsources/SourceRows.h"

namespace {

using starcat_detail::Emit;
using starcat_detail::Keep;
using starcat_detail::Note;

// Compared after a little-endian read, so the file itself begins with the bytes 0a 04 5f 83.
constexpr uint32_t kMagic = 0x835f040a;

struct V3 {
  double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double k, V3 a) { return {k * a.x, k * a.y, k * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector would give NaN; the callers pass sums of neighbouring corners and cross products
// that cannot vanish.
V3 Unit(V3 a) { return (1.0 / std::sqrt(Dot(a, a))) * a; }

// The unit vector to the triangle's middle, with axis0 pointing east and axis1 north there. For a
// centre at (1, 0, 0) they are (0, 1, 0) and (0, 0, 1).
struct Zone {
  V3 center, axis0, axis1;
};

/// The zones of a level, numbered as Stellarium numbers its geodesic grid: the
/// 20 faces of the icosahedron, each triangle's children 4 i + 0..3.
class ZoneGrid {
 public:
  // g is the golden ratio, which gives b = 0.526 and a = 0.851. Since a^2 + b^2 = 1, the twelve
  // corners already lie on the unit sphere.
  explicit ZoneGrid(int level) : level_(level) {
    const double g = 0.5 * (1.0 + std::sqrt(5.0));
    const double b = 1.0 / std::sqrt(1.0 + g * g), a = b * g;
    const V3 corners[12] = {{a, -b, 0}, {a, b, 0}, {-a, b, 0}, {-a, -b, 0},
                            {0, a, -b}, {0, a, b}, {0, -a, b}, {0, -a, -b},
                            {-b, 0, a}, {b, 0, a}, {b, 0, -a}, {-b, 0, -a}};
    // The order of the faces, and of the corners within each, decides the zone numbers. The files
    // store stars by zone number alone, so a changed order would put them in the wrong part of the
    // sky.
    static const int kFaces[20][3] = {{1, 0, 10}, {0, 1, 9},  {0, 9, 6},   {9, 8, 6},   {0, 7, 10},
                                      {6, 7, 0},  {7, 6, 3},  {6, 8, 3},   {11, 10, 7}, {7, 3, 11},
                                      {3, 2, 11}, {2, 3, 8},  {10, 11, 4}, {2, 4, 11},  {5, 4, 2},
                                      {2, 8, 5},  {4, 1, 10}, {4, 5, 1},   {5, 9, 1},   {8, 9, 5}};
    // Each level splits a triangle in four, so a level has 20 * 4^level zones: 1280 at level 3 and
    // 327680 at level 7.
    zones_.resize(static_cast<size_t>(20) << (2 * level));
    for (int i = 0; i < 20; ++i)
      Subdivide(0, i, corners[kFaces[i][0]], corners[kFaces[i][1]], corners[kFaces[i][2]]);
  }
  const Zone& At(size_t i) const { return zones_[i]; }
  size_t Count() const { return zones_.size(); }
  /// The largest tangent-plane coordinate of a corner: the full scale of the
  /// integer offsets.
  double Scale() const { return scale_; }

 private:
  // Goes down to the wanted level and fills in zones there only. The index grows by two bits a
  // level: child 3 of face 2 is 2 * 4 + 3 = 11, and child 1 of that is 45.
  void Subdivide(int lev, size_t index, V3 c0, V3 c1, V3 c2) {
    if (lev == level_) {
      Zone& z = zones_[index];
      z.center = Unit(c0 + c1 + c2);
      // East is the cross product of the pole and the centre, which would vanish for a centre at a
      // pole. That does not happen: the poles are midpoints of icosahedron edges, hence corners
      // from level 1 on.
      z.axis0 = Unit(Cross({0, 0, 1}, z.center));
      z.axis1 = Cross(z.center, z.axis0);
      for (V3 c : {c0, c1, c2}) {
        // mu0 and mu1 are the corner's components across the centre's direction, together the sine
        // of its angle from the centre. Dividing by the cosine, which f does, gives tangent-plane
        // coordinates. The largest over all the zones is kept, so one scale serves the whole file.
        const double mu0 = Dot(c - z.center, z.axis0), mu1 = Dot(c - z.center, z.axis1);
        const double f = 1.0 / std::sqrt(1.0 - mu0 * mu0 - mu1 * mu1);
        scale_ = std::max({scale_, std::fabs(mu0) * f, std::fabs(mu1) * f});
      }
      return;
    }
    // The edge midpoints, pushed out to the sphere. Children 0 to 2 each keep one old corner and
    // child 3 is the middle triangle; the order of the corners passed on fixes the numbering of
    // the next level.
    const V3 e0 = Unit(c1 + c2), e1 = Unit(c2 + c0), e2 = Unit(c0 + c1);
    Subdivide(lev + 1, index * 4 + 0, c0, e2, e1);
    Subdivide(lev + 1, index * 4 + 1, e2, c1, e0);
    Subdivide(lev + 1, index * 4 + 2, e1, e0, c2);
    Subdivide(lev + 1, index * 4 + 3, e0, e1, e2);
  }
  int level_;
  std::vector<Zone> zones_;
  double scale_ = 0;
};

// The motion in right ascension already includes the factor cos(dec): it goes into PmRaCosDecMasYr
// as it stands.
struct Decoded {
  double ra_deg, dec_deg, pm_ra_mas_yr, pm_dec_mas_yr;
};

/// The place and motion of a star at offsets (x0, x1) in units of `step` and
/// motions (dx0, dx1) in 0.1 mas/yr along the zone's axes.
Decoded Decode(const Zone& z, double step, double x0, double x1, double dx0, double dx1) {
  // The point lies in the plane touching the sphere at the zone's centre, so its length is 1 at
  // the centre and grows outwards. Dividing by the length brings it back to the sphere.
  const V3 p = z.center + (x0 * step) * z.axis0 + (x1 * step) * z.axis1;
  const double len = std::sqrt(Dot(p, p));
  const V3 u = (1.0 / len) * p;
  Decoded d{};
  double ra = std::atan2(u.y, u.x);
  if (ra < 0) ra += 2 * M_PI;
  // Rounding may take u.z just past 1 near a pole, where asin would give NaN.
  const double dec = std::asin(std::max(-1.0, std::min(1.0, u.z)));
  d.ra_deg = ra / kDegToRad;
  // A tiny negative angle plus 2 pi can round to a full turn; this keeps the right ascension below
  // 360.
  if (d.ra_deg >= 360.0) d.ra_deg -= 360.0;
  d.dec_deg = dec / kDegToRad;
  // The motions are stored along the star's own east and north, grown by the
  // cube of the tangent-plane point's distance: found by matching the HIP
  // stars' motions to the package's hip_pm.dat, which this reproduces to a
  // median 0.12 mas/yr within 1.02 of the centre (all of level 3's small zones),
  // 1 mas/yr to 1.05 and some 4 mas/yr beyond; the HIP stars take hip_pm.dat's.
  const double shrink = 1.0 / (len * len * len);
  d.pm_ra_mas_yr = 0.1 * dx0 * shrink;
  d.pm_dec_mas_yr = 0.1 * dx1 * shrink;
  return d;
}

// Reads `count` bits starting at bit `first`, the lowest bit of each byte coming first. The result
// is two's complement: with the top bit set, 2^count is subtracted, so fourteen ones give 16383 -
// 16384 = -1. count has to stay below 63 for the shift to fit.
int64_t SignedBits(const unsigned char* bytes, int first, int count) {
  uint64_t v = 0;
  for (int k = 0; k < count; ++k) {
    const int bit = first + k;
    v |= static_cast<uint64_t>((bytes[bit / 8] >> (bit % 8)) & 1u) << k;
  }
  if (v & (uint64_t{1} << (count - 1))) return static_cast<int64_t>(v) - (int64_t{1} << count);
  return static_cast<int64_t>(v);
}
// Same bit order as SignedBits, without the sign step; the caller must supply enough bytes for
// first + count bits.
uint64_t UnsignedBits(const unsigned char* bytes, int first, int count) {
  uint64_t v = 0;
  for (int k = 0; k < count; ++k) {
    const int bit = first + k;
    v |= static_cast<uint64_t>((bytes[bit / 8] >> (bit % 8)) & 1u) << k;
  }
  return v;
}

// Applied to the entries of a folder only. A file given by its own path is read whatever its name,
// and the check of the header decides.
bool IsZoneFile(const std::string& name) {
  return name.rfind("stars_", 0) == 0 && name.size() > 4 &&
         name.compare(name.size() - 4, 4, ".cat") == 0 && name.find("hip") == std::string::npos;
}

// Expands folders into their star files. A path that cannot be looked up is passed on as a file,
// so that opening it reports the failure; a folder that cannot be opened adds nothing.
std::vector<std::string> ZoneFiles(const std::vector<std::string>& inputs) {
  std::vector<std::string> files;
  for (const std::string& in : inputs) {
    struct stat st {};
    if (::stat(in.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::vector<std::string> found;
      if (DIR* d = ::opendir(in.c_str())) {
        while (const dirent* e = ::readdir(d))
          if (IsZoneFile(e->d_name)) found.push_back(in + "/" + e->d_name);
        ::closedir(d);
      }
      // readdir gives no fixed order; sorting makes the stars of a folder arrive in the same order
      // each time.
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(in);
    }
  }
  return files;
}

/// A line of a side file: its number and its fields.
struct SideRow {
  uint64_t line = 0;
  std::vector<std::string> fields;
};

/// Whitespace-separated lines of a side file ('#' comments); a missing file is
/// an empty table (the side files are optional), one that is not a regular
/// file or cannot be read is an error.
Status SideTable(const std::string& path, char separator, std::vector<SideRow>* rows) {
  // Cleared first, because ReadStellarium uses one vector for all its tables and a missing file
  // must leave it empty.
  rows->clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Status();
  TextInputFile file(path.c_str());
  if (file.Open() != kFileOk)
    return Status::Failure(StatusCode::kCannotOpen, file.GetOpenError()).At(path);
  // Read through the file opened above: opened again by its path, a FIFO put
  // there since would hold the open for ever.
  std::string line;
  uint64_t number = 0;
  // c starts as 0 just to enter the loop. A last line without a newline ends with EOF but is not
  // empty, so it is still taken before the loop stops.
  for (int c = 0; c != EOF;) {
    line.clear();
    while ((c = std::getc(file.GetHandle())) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF && line.empty()) break;
    // Counted before blank and comment lines are skipped, so that a failure names the line a text
    // editor shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    SideRow row;
    row.line = number;
    // A separator of 0 means runs of whitespace. With a real separator, empty fields in the middle
    // are kept, so "1<tab><tab>5" gives three, but an empty one at the very end is dropped;
    // readers of such rows have to check the row's size.
    if (separator != 0) {
      std::string f;
      std::istringstream s(line);
      while (std::getline(s, f, separator)) row.fields.push_back(f);
    } else {
      std::istringstream s(line);
      std::string f;
      while (s >> f) row.fields.push_back(f);
    }
    rows->push_back(std::move(row));
  }
  // getc returns EOF for a read error as well as at the end, and only ferror tells them apart.
  // Without this test a table cut off by an error would pass as complete.
  if (std::ferror(file.GetHandle()) != 0)
    return Status::Failure(StatusCode::kCannotRead, "cannot be read").At(path);
  return Status();
}

// Text that is no number gives 0 and not an error. StellariumNamesTable relies on this, leaving
// out the entry for HIP 0 when it writes the table.
long Long(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }

/// Stellarium's side files number a few entries past the catalogue's last
/// (hip_plx_err.dat reaches 120416).
constexpr long kLastStellariumHipNumber = 120416;

/// The numbers of a side file's row: a HIP number (1 to 120416) in field 0 and
/// finite numbers in the other fields named; a failure names the file, line
/// and field on anything else (a damaged line is never read as 0).
Status SideNumbers(const std::string& path, const SideRow& row,
                   std::initializer_list<size_t> columns, uint32_t* hip, double* values) {
  // Columns count from 0 in the code and from 1 in the message.
  auto bad = [&](size_t column, const std::string& why) {
    return Status::Failure(StatusCode::kBadRecord,
                           "field " + std::to_string(column + 1) + ": " + why)
        .At(path, row.line);
  };
  if (row.fields.empty()) return bad(0, "missing");
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an older error would otherwise be
  // taken for this one.
  errno = 0;
  const long number = std::strtol(row.fields[0].c_str(), &end, 10);
  // The end pointer refuses trailing text such as "123x". An empty field parses as 0 and fails the
  // lower bound.
  if (end != row.fields[0].c_str() + row.fields[0].size() || errno != 0 || number < 1 ||
      number > kLastStellariumHipNumber)
    return bad(0, "'" + row.fields[0] + "' is not a HIP number");
  *hip = static_cast<uint32_t>(number);
  size_t k = 0;
  for (size_t column : columns) {
    if (column >= row.fields.size()) return bad(column, "missing");
    const std::string& f = row.fields[column];
    errno = 0;
    const double v = DecimalStrtod(f.c_str(), &end);
    if (f.empty() || end != f.c_str() + f.size() || errno != 0 || !std::isfinite(v))
      return bad(column, "'" + f + "' is not a number");
    // The values come in the order of `columns`, and the caller provides the room: {1, 2} fills
    // values[0] and values[1].
    values[k++] = v;
  }
  return Status();
}

// The side tables, keyed by HIP number. They may lack a star; ReadZoneFile then takes a parallax
// error of 1 mas, the decoded motion, and the double flag from the record itself.
struct HipSide {
  std::unordered_map<uint32_t, double> plx_error_mas;
  std::unordered_map<uint32_t, double> wds_separation_arcsec;
  std::unordered_map<uint32_t, std::pair<double, double>> pm;  // hip_pm.dat
};

// Checks the header, the zone table and the file's length before it passes on the first star.
// pm_differences and tycho_level are added to and not reset, so they gather over all the files of
// a run.
Status ReadZoneFile(const std::string& path, const HipSide& side, double max_v,
                    const StarSink& sink, ConversionStats* stats,
                    std::vector<double>* pm_differences, uint64_t* tycho_level) {
  BinaryInputFile file(path.c_str());
  if (file.Open() != kFileOk)
    return Status::Failure(StatusCode::kCannotOpen, file.GetOpenError()).At(path);
  // The fields used are the magic at byte 0, the type at 4, the level at 16, and the smallest
  // magnitude, the range and the number of steps from 20 on. Bytes 8 to 15 are not looked at.
  unsigned char h[32];
  if (file.Read(h, sizeof h) != kFileOk || GetLittleEndian<uint32_t>(h) != kMagic)
    return Status::Failure(StatusCode::kBadRecord,
                           "header: not a Stellarium star file (magic 0x835f040a)")
        .At(path);
  const uint32_t type = GetLittleEndian<uint32_t>(h + 4);
  const uint32_t level = GetLittleEndian<uint32_t>(h + 16);
  // Signed, because the brightest stars have negative magnitudes; the unit is 0.001 mag.
  const auto mag_min = static_cast<int32_t>(GetLittleEndian<uint32_t>(h + 20));
  const uint32_t mag_range = GetLittleEndian<uint32_t>(h + 24);
  const uint32_t mag_steps = GetLittleEndian<uint32_t>(h + 28);
  // The code below depends on these limits: the type decides the record's size, the level the
  // memory for the grid, and mag_steps is a divisor.
  if ((type != 0 && type != 1) || level > 7 || mag_steps == 0)
    return Status::Failure(StatusCode::kBadRecord,
                           "header: type " + std::to_string(type) + ", level " +
                               std::to_string(level) +
                               " (this program reads types 0 and 1 to level 7)")
        .At(path);
  const size_t record = type == 0 ? 28 : 10;
  const ZoneGrid grid(static_cast<int>(level));
  std::vector<uint32_t> sizes(grid.Count());
  // After the header comes one 32-bit star count for each zone, then the records in zone order
  // without any separators.
  std::vector<unsigned char> raw(sizes.size() * 4);
  if (file.Read(raw.data(), raw.size()) != kFileOk)
    return Status::Failure(StatusCode::kCannotRead, "header: the zone table is cut short").At(path);
  uint64_t total = 0;
  for (size_t z = 0; z < sizes.size(); ++z)
    total += sizes[z] = GetLittleEndian<uint32_t>(&raw[4 * z]);
  // The length must fit exactly. A level 0 file of type 1 with 100 stars needs 32 + 80 + 1000 =
  // 1112 bytes. A shortened file is thus refused before any of its stars reaches the sink.
  const uint64_t expected = 32 + raw.size() + total * record;
  if (file.GetLength() != expected)
    return Status::Failure(StatusCode::kBadRecord,
                           "header: the zones hold " + std::to_string(total) + " stars, " +
                               std::to_string(expected) + " bytes, but the file has " +
                               std::to_string(file.GetLength()))
        .At(path);
  // The largest signed values of 32 and 20 bits, which stand for the grid's full scale.
  const double max_pos = type == 0 ? 2147483647.0 : 524287.0;
  const double step = grid.Scale() / max_pos;
  // Near a zone's centre a length in the tangent plane equals an angle in radians, so one step
  // converts directly to milliarcseconds.
  const double step_mas = step / kMasToRad;
  unsigned char r[28];
  uint64_t number = 0;
  for (size_t zi = 0; zi < sizes.size(); ++zi) {
    for (uint32_t k = 0; k < sizes[zi]; ++k) {
      // Runs on from 1 across the zones, so a failure names the record's position in the file and
      // not in its zone.
      ++number;
      if (file.Read(r, record) != kFileOk) {
        return Status::Failure(StatusCode::kCannotRead, "the file ends inside it")
            .AtRecord(path, number);
      }
      ++stats->Read;
      CatalogStar s;
      double x0, x1, dx0, dx1;
      unsigned mag_index, bv_index;
      uint32_t hip = 0;
      // The low 24 bits are the HIP number; the fourth byte, masked off here, is the component
      // read next. The bytes 05 00 00 02 mean HIP 5, component 2.
      if (type == 0) {
        hip = static_cast<uint32_t>(GetLittleEndian<uint32_t>(r) & 0xFFFFFFu);
        const unsigned component = r[3];
        x0 = GetLittleEndian<int32_t>(r + 4);
        x1 = GetLittleEndian<int32_t>(r + 8);
        bv_index = r[12];
        mag_index = r[13];
        dx0 = GetLittleEndian<int32_t>(r + 16);
        dx1 = GetLittleEndian<int32_t>(r + 20);
        // The parallax is stored in 0.01 mas.
        s.ParallaxMas = static_cast<float>(GetLittleEndian<int32_t>(r + 24) * 0.01);
        if (component != 0) s.Flags |= kStarDouble;
      } else {
        // The fields are packed without gaps: 20 + 20 + 14 + 14 + 7 + 5 = 80 bits, exactly the ten
        // bytes of the record.
        x0 = static_cast<double>(SignedBits(r, 0, 20));
        x1 = static_cast<double>(SignedBits(r, 20, 20));
        dx0 = static_cast<double>(SignedBits(r, 40, 14));
        dx1 = static_cast<double>(SignedBits(r, 54, 14));
        bv_index = static_cast<unsigned>(UnsignedBits(r, 68, 7));
        mag_index = static_cast<unsigned>(UnsignedBits(r, 75, 5));
        ++*tycho_level;
      }
      // With a mag_min of -2000, a range of 8000 and 256 steps, index 64 gives (-2000 + 2000) /
      // 1000 = 0.0. The cast to double comes before the product, so it can neither overflow nor
      // lose its fraction in the division.
      const double mag =
          (mag_min + static_cast<double>(mag_index) * mag_range / mag_steps) / 1000.0;
      const Decoded d = Decode(grid.At(zi), step, x0, x1, dx0, dx1);
      s.RaDeg = d.ra_deg;
      s.DecDeg = d.dec_deg;
      s.PmRaCosDecMasYr = static_cast<float>(d.pm_ra_mas_yr);
      s.PmDecMasYr = static_cast<float>(d.pm_dec_mas_yr);
      s.V = static_cast<float>(mag);
      // Indices 0 to 127 span B - V from -0.5 to 3.5.
      s.BMinusV = static_cast<float>(bv_index * (4.0 / 127.0) - 0.5);
      // The short records have no number, so hip stays 0 and they take the other branch, as does a
      // long record whose number is 0.
      if (hip != 0) {
        s.Id = HipStarId(hip);
        // The files carry no position errors; Hipparcos' position and motion
        // errors are close to its parallax error, which the package gives.
        const auto e = side.plx_error_mas.find(hip);
        const double sigma = e != side.plx_error_mas.end() ? e->second : 1.0;
        // The error and the storage step are independent, so they add in quadrature.
        s.SigmaRaCosDecMas = s.SigmaDecMas = static_cast<float>(std::hypot(sigma, step_mas));
        s.SigmaPmRaCosDecMasYr = s.SigmaPmDecMasYr = static_cast<float>(sigma);
        s.SigmaParallaxMas = static_cast<float>(sigma);
        s.ErrorEpoch = 1991.25f;
        const auto w = side.wds_separation_arcsec.find(hip);
        // The WDS separation, where known, decides: a companion seen apart from
        // the star is no double for an occultation, a component or not.
        // (999.9 in the file stands for a separation not measured.)
        if (w != side.wds_separation_arcsec.end() && w->second < 999.0) {
          // Without an entry, or with an unmeasured separation, this is passed over and the flag
          // set from the component byte stands. The close flag is set inside the double one, so
          // here it does not come alone.
          if (w->second < kDoubleMattersArcsec) {
            s.Flags |= kStarDouble;
            if (w->second < kCloseCompanionArcsec) s.Flags |= kStarCloseCompanion;
          } else {
            s.Flags &= static_cast<uint8_t>(~kStarDouble);
          }
        }
        const auto pm = side.pm.find(hip);
        if (pm != side.pm.end()) {
          // Taken before the motion is replaced below, as the larger of the differences on the two
          // axes; ReadStellarium sums them up in a note.
          pm_differences->push_back(std::max(std::fabs(pm->second.first - d.pm_ra_mas_yr),
                                             std::fabs(pm->second.second - d.pm_dec_mas_yr)));
          // The package's table holds the motions at full precision; the
          // stored form is exact only near a zone's centre.
          s.PmRaCosDecMasYr = static_cast<float>(pm->second.first);
          s.PmDecMasYr = static_cast<float>(pm->second.second);
        }
      } else {
        s.Id = StarIdOfPosition(d.ra_deg, d.dec_deg);
        // Tycho-2's typical errors: the file's step at J2000, 2.5 mas/yr in motion.
        s.SigmaRaCosDecMas = s.SigmaDecMas = static_cast<float>(step_mas);
        s.SigmaPmRaCosDecMasYr = s.SigmaPmDecMasYr = 2.5f;
        s.ErrorEpoch = static_cast<float>(kCatalogEpochYear);
      }
      // Tested after the decoding, so stars too faint to keep still count in stats->Read, in
      // tycho_level and in the comparison of motions.
      if (!Keep(mag, max_v, stats)) continue;
      if (Status status = Emit(s, sink, stats, Status().AtRecord(path, number)); !status.ok())
        return status;
    }
  }
  return Status();
}

// "α" .. "ω" as the catalogues' three-letter abbreviations.
std::string GreekAbbreviation(const std::string& utf8) {
  static const char* const kLetters[][2] = {
      {"α", "alp"}, {"β", "bet"}, {"γ", "gam"}, {"δ", "del"}, {"ε", "eps"}, {"ζ", "zet"},
      {"η", "eta"}, {"θ", "tet"}, {"ι", "iot"}, {"κ", "kap"}, {"λ", "lam"}, {"μ", "mu."},
      {"ν", "nu."}, {"ξ", "ksi"}, {"ο", "omi"}, {"π", "pi."}, {"ρ", "rho"}, {"σ", "sig"},
      {"τ", "tau"}, {"υ", "ups"}, {"φ", "phi"}, {"χ", "chi"}, {"ψ", "psi"}, {"ω", "ome"}};
  for (const auto& l : kLetters)
    if (utf8.rfind(l[0], 0) == 0) {
      std::string rest = utf8.substr(std::strlen(l[0]));
      std::string abbreviation = l[1];
      // "mu." before a digit becomes "mu1".
      if (!rest.empty() && abbreviation.back() == '.') abbreviation.pop_back();
      return abbreviation + rest;
    }
  return utf8;
}

}  // namespace

// The first input alone decides: a folder is taken as it is, a file gives the folder it lies in. A
// file directly under the root gives an empty string, which still works because the callers append
// names that begin with a slash.
std::string StellariumFolder(const std::vector<std::string>& inputs) {
  if (inputs.empty()) return ".";
  struct stat st {};
  if (::stat(inputs[0].c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return inputs[0];
  const size_t slash = inputs[0].find_last_of('/');
  return slash == std::string::npos ? "." : inputs[0].substr(0, slash);
}

// The side tables must be complete before the first star file is read, since ReadZoneFile looks
// each HIP star up as it passes. Any damaged table stops the run before a star is emitted.
Status ReadStellarium(const std::vector<std::string>& inputs, double max_v, const StarSink& sink,
                      ConversionStats* stats) {
  const std::vector<std::string> files = ZoneFiles(inputs);
  if (files.empty())
    return Status::Failure(StatusCode::kCannotOpen,
                           "stellarium: no star files (stars_*.cat) among the inputs");
  Status status;
  const std::string folder = StellariumFolder(inputs);
  HipSide side;
  std::vector<SideRow> rows;
  uint32_t hip = 0;
  // Room for the longest column list passed to SideNumbers below; a longer list would write past
  // the end.
  double v[2];
  const std::string plx_errors = folder + "/hip_plx_err.dat";
  if (status = SideTable(plx_errors, 0, &rows); !status.ok()) return status;
  for (const SideRow& row : rows) {
    if (status = SideNumbers(plx_errors, row, {1}, &hip, v); !status.ok()) return status;
    side.plx_error_mas[hip] = v[0];
  }
  const std::string doubles = folder + "/wds_hip_part.dat";
  if (status = SideTable(doubles, 0, &rows); !status.ok()) return status;
  for (const SideRow& row : rows) {
    if (status = SideNumbers(doubles, row, {4}, &hip, v); !status.ok()) return status;
    auto it = side.wds_separation_arcsec.find(hip);
    // A star may have several rows, and the closest companion counts: 999.9, 3.2 and 10 leave 3.2.
    // A measured separation also replaces the mark for an unmeasured one.
    if (it == side.wds_separation_arcsec.end() || v[0] < it->second)
      side.wds_separation_arcsec[hip] = v[0];
  }
  const std::string motions = folder + "/hip_pm.dat";
  if (status = SideTable(motions, 0, &rows); !status.ok()) return status;
  for (const SideRow& row : rows) {
    if (status = SideNumbers(motions, row, {1, 2}, &hip, v); !status.ok()) return status;
    // For a number listed twice the last row stands.
    side.pm[hip] = {v[0], v[1]};
  }
  std::vector<double> differences;
  uint64_t tycho_level = 0;
  for (const std::string& file : files)
    if (status = ReadZoneFile(file, side, max_v, sink, stats, &differences, &tycho_level);
        !status.ok())
      return status;
  // Empty when no star had a row in hip_pm.dat; the indexing below needs at least one value.
  if (!differences.empty()) {
    // Near the zones' centres the two agree to the storage step; the rest is
    // the stored form's distortion away from them and the catalogues' own
    // differences.
    std::sort(differences.begin(), differences.end());
    // With 200 values the median is entry 100 and the 99th percentile entry 198, counted from 0;
    // both indices stay below n for any n above 0.
    const size_t n = differences.size();
    // In the sorted list upper_bound stops after the last value not above 1.0, so 0.1, 0.5, 1.0
    // and 3.0 give 3, or 75.0%.
    const auto within = static_cast<size_t>(
        std::upper_bound(differences.begin(), differences.end(), 1.0) - differences.begin());
    char text[240];
    std::snprintf(text, sizeof text,
                  "HIP stars' decoded proper motions checked against hip_pm.dat: median "
                  "difference %.3f mas/yr, %.1f%% within 1 mas/yr, 99th percentile %.1f mas/yr; "
                  "hip_pm.dat's taken",
                  differences[n / 2], 100.0 * static_cast<double>(within) / static_cast<double>(n),
                  differences[n * 99 / 100]);
    Note(stats, n, text);
  }
  if (tycho_level > 0)
    stats->Notes.push_back(std::to_string(tycho_level) +
                           " Tycho-2 stars without catalogue numbers (level 3): named by their "
                           "J2000 place, its 38 mas step taken as their position error");
  return Status();
}

// Must name what ReadStellarium and StellariumNamesTable open: a side file added there has to be
// added here as well. Optional files are listed whether they exist or not.
std::vector<std::string> StellariumInputFiles(const std::vector<std::string>& inputs) {
  std::vector<std::string> files = ZoneFiles(inputs);
  const std::string folder = StellariumFolder(inputs);
  for (const char* side :
       {"/hip_plx_err.dat", "/wds_hip_part.dat", "/hip_pm.dat", "/cross-id.dat", "/name.fab",
        "/../../skycultures/western/star_names.fab", "/../skycultures/western/star_names.fab"})
    files.push_back(folder + side);
  return files;
}

// Merges cross-id.dat, name.fab and the star names by HIP number. The ordered map makes the table
// come out sorted by number, and a star known to only one of the sources still gets a row.
Status StellariumNamesTable(const std::string& folder, std::string* table) {
  struct Names {
    std::string sao, hd, hr, bayer, name;
  };
  std::map<uint32_t, Names> names;
  std::vector<SideRow> cross;
  if (Status status = SideTable(folder + "/cross-id.dat", '\t', &cross); !status.ok())
    return status;
  // SideTable lets a missing file pass as an empty one, but without this table there would be no
  // catalogue numbers, so here it is a failure.
  if (cross.empty())
    return Status::Failure(StatusCode::kCannotOpen, "missing or empty")
        .At(folder + "/cross-id.dat");
  for (const SideRow& side_row : cross) {
    const std::vector<std::string>& row = side_row.fields;
    if (row.size() < 4) continue;
    const auto hip = static_cast<uint32_t>(Long(row[0]));
    // The first component's numbers name the star.
    if (names.count(hip) != 0 && (row[1].empty() || row[1] != "A")) continue;
    // Reached for a number's first row and for a later "A" row, which replaces what a "B" row
    // before it left.
    Names& n = names[hip];
    n.sao = row[2];
    n.hd = row[3];
    // The field is absent when the row ends after the HD number, since SideTable drops an empty
    // last field.
    n.hr = row.size() > 4 ? row[4] : "";
  }
  std::vector<SideRow> designations;
  if (Status status = SideTable(folder + "/name.fab", '|', &designations); !status.ok())
    return status;
  for (const SideRow& side_row : designations) {
    const std::vector<std::string>& row = side_row.fields;
    if (row.size() < 2) continue;
    const auto hip = static_cast<uint32_t>(Long(row[0]));
    std::string d = row[1];
    std::replace(d.begin(), d.end(), '_', ' ');
    Names& n = names[hip];
    // A Greek letter (Bayer) is preferred to a number (Flamsteed).
    const bool greek = !d.empty() && static_cast<unsigned char>(d[0]) >= 0x80;
    // n.bayer has already been abbreviated, so a first character that is a digit marks a number
    // designation. A later Greek one replaces it; otherwise the first designation stays.
    if (n.bayer.empty() || (greek && std::isdigit(static_cast<unsigned char>(n.bayer[0]))))
      n.bayer = GreekAbbreviation(d);
  }
  // Two places where the names may lie relative to the star folder; the second is tried when the
  // first gives no rows.
  for (const char* culture :
       {"/../../skycultures/western/star_names.fab", "/../skycultures/western/star_names.fab"}) {
    std::vector<SideRow> rows;
    if (Status status = SideTable(folder + culture, '|', &rows); !status.ok()) return status;
    for (const SideRow& side_row : rows) {
      const std::vector<std::string>& row = side_row.fields;
      if (row.size() < 2) continue;
      const auto hip = static_cast<uint32_t>(Long(row[0]));
      // Takes what stands between the first and the last quote, so _("Vega") gives Vega. A field
      // with no quote, or just one, is skipped.
      const size_t a = row[1].find('"'), b = row[1].rfind('"');
      if (a == std::string::npos || b <= a) continue;
      Names& n = names[hip];
      // The first name listed for a star wins.
      if (n.name.empty()) n.name = row[1].substr(a + 1, b - a - 1);
    }
    if (!rows.empty()) break;
  }
  // The rows below must keep this column order. An unknown HD, SAO or HR number is written as 0, a
  // missing designation or name as an empty field.
  std::string out = "# catalogue\tnumber\tHD\tBayer\tname\tSAO\tHR\n";
  for (const auto& [hip, n] : names) {
    if (hip == 0) continue;
    out += "HIP\t" + std::to_string(hip) + "\t" + (n.hd.empty() ? "0" : n.hd) + "\t" + n.bayer +
           "\t" + n.name + "\t" + (n.sao.empty() ? "0" : n.sao) + "\t" +
           (n.hr.empty() ? "0" : n.hr) + "\n";
  }
  *table = out;
  return Status();
}
