#include "ephem/JplEphemeris.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "astro/Constants.h"
#include "base/FileBase.h"
#include "ephem/SpkKernel.h"

static_assert(SpkKernel::kMaxCoefficient == kMaxEphemerisCoefficient,
              "the two readers check coefficients against one bound");

namespace {

// Byte positions in the file's header record.
constexpr long kHeaderDataOffset = 2652;
constexpr long kNamesOffset = 252;
// The header's fixed part ends here (400 names, then start, end, span, the
// constant count, AU, EMRAT and 13 triples with the DE number); a file with
// more than 400 constants continues with the other names, then the 14th and
// 15th triples.
constexpr long kHeaderFixedEnd = 2856;
constexpr int kNamesInFixedPart = 400;
// Components of each series: three for the bodies, two nutations, three
// librations, three for the mantle's angular velocity, one for TT - TDB.
constexpr int kSeriesComponents[kEphemerisSeries] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 1};
constexpr int kTitlePosition = 26;  // where the DE number begins in the first title line
constexpr int kHeaderDataBytes = 204;

template <typename T>
T Swapped(T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (size_t i = 0; i < sizeof(T) / 2; ++i) {
    unsigned char b = bytes[i];
    bytes[i] = bytes[sizeof(T) - 1 - i];
    bytes[sizeof(T) - 1 - i] = b;
  }
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

template <typename T>
T Take(const unsigned char* bytes, int* pos) {
  T value;
  std::memcpy(&value, bytes + *pos, sizeof(T));
  *pos += sizeof(T);
  return value;
}

bool ReadAt(FILE* file, long offset, void* buffer, size_t n) {
  return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(buffer, 1, n, file) == n;
}

// Every series must fit the polynomial arrays and the record, and its sub-interval
// count must be one the evaluation order visits.
bool LayoutFits(const JplEphemeris* e) {
  if (e->record_doubles < 2 || e->record_doubles > kMaxRecordDoubles) return false;
  if (!(e->span > 0.0) || !(e->end >= e->start) || !(e->au > 0.0)) return false;
  for (int i = 0; i < kEphemerisSeries; ++i) {
    const int32_t* t = e->triples[i];
    if (t[1] == 0 && i >= 11) continue;  // no nutations, librations, mantle or TT - TDB
    if (i >= 13) {
      // Read past, never evaluated: they need only fit the record.
      if (t[1] < 1 || t[2] < 1 || t[0] < 3 || t[1] > kMaxRecordDoubles || t[2] > kMaxRecordDoubles)
        return false;
      const long last = static_cast<long>(t[0]) - 1 +
                        static_cast<long>(t[1]) * kSeriesComponents[i] * static_cast<long>(t[2]);
      if (last > e->record_doubles) return false;
      continue;
    }
    if (t[1] < 2 || t[1] > kMaxSeriesCoefficients) return false;
    if (t[2] != 1 && t[2] != 2 && t[2] != 4 && t[2] != 8) return false;
    int components = kSeriesComponents[i];
    long last = static_cast<long>(t[0]) - 1 + static_cast<long>(t[1]) * components * t[2];
    if (t[0] < 3 || last > e->record_doubles) return false;
  }
  return true;
}

const char* const kSeriesNames[kEphemerisSeries] = {"Mercury",
                                                    "Venus",
                                                    "the Earth-Moon barycentre",
                                                    "Mars",
                                                    "Jupiter",
                                                    "Saturn",
                                                    "Uranus",
                                                    "Neptune",
                                                    "Pluto",
                                                    "the Moon",
                                                    "the Sun",
                                                    "nutations",
                                                    "librations",
                                                    "the lunar mantle",
                                                    "TT - TDB"};

long SeriesDoubles(const JplEphemeris* e, int i) {
  const int32_t* t = e->triples[i];
  return static_cast<long>(t[1]) * kSeriesComponents[i] * static_cast<long>(t[2]);
}

// The series of a record follow one another from its third double to its
// last: one that overlaps another reads the other's coefficients, a gap holds
// numbers no series owns. Empty when they tile the record, else why not.
std::string SeriesTilingFault(const JplEphemeris* e) {
  std::vector<std::pair<long, int>> series;  // first double (from 1), series
  for (int i = 0; i < kEphemerisSeries; ++i)
    if (e->triples[i][1] > 0) series.emplace_back(e->triples[i][0], i);
  std::sort(series.begin(), series.end());
  long next = 3;  // after the record's two dates
  std::string previous = "the record's dates";
  for (const auto& [first, i] : series) {
    if (first != next)
      return std::string("the header's series ") + (first < next ? "overlap" : "leave a gap") +
             ": " + kSeriesNames[i] + " starts at double " + std::to_string(first) + ", " +
             previous + " end at double " + std::to_string(next - 1);
    next = first + SeriesDoubles(e, i);
    previous = std::string("the coefficients of ") + kSeriesNames[i];
  }
  if (next - 1 != e->record_doubles)
    return "the header's series leave a gap: they end at double " + std::to_string(next - 1) +
           " of a record of " + std::to_string(e->record_doubles);
  return {};
}

// Dates as Julian days within a few hundred thousand years, and records of a
// day to a few years: anything else is a damaged header, whose record numbers
// would overflow.
bool HeaderSpanIsSane(const JplEphemeris* e) {
  constexpr double kMaxJd = 1.0e8, kMinSpan = 0.5, kMaxSpan = 5000.0;
  return std::isfinite(e->start) && std::isfinite(e->end) && std::isfinite(e->span) &&
         std::fabs(e->start) <= kMaxJd && std::fabs(e->end) <= kMaxJd && e->span >= kMinSpan &&
         e->span <= kMaxSpan && e->end > e->start && std::isfinite(e->au) && e->au > 0.0 &&
         std::isfinite(e->emrat) && e->emrat > 0.0;
}

// Chebyshev evaluation of one block: `coefficients` per component, `components`
// components, `subintervals` sub-intervals; t in [0, 1] over the record.
// flag 1 positions, 2 positions and rates (per day).
void InterpolateBlock(JplEphemeris* e, const double* block, int coefficients, int components,
                      int subintervals, int flag, double t, double* out) {
  double w = std::floor(t);
  double s = subintervals * t;
  // t = 1 is the end of the last sub-interval, not the start of one past it.
  const int l = std::min(std::max(static_cast<int>(s - w), 0), subintervals - 1);
  double tc = 2.0 * (std::fmod(s, 1.0) + w) - 1.0;
  double* pc = e->position_poly;
  double* vc = e->velocity_poly;
  if (tc != pc[1]) {
    pc[1] = tc;
    e->two_tc = tc + tc;
    e->valid_position = 2;
    e->valid_velocity = 3;
  }
  // The recurrences read 2 tc from a local: a store to pc could be a store to
  // the handle's copy, which would be read again at every term.
  const double two_tc = e->two_tc;
  if (e->valid_position < coefficients) {
    for (int j = e->valid_position; j < coefficients; ++j) {
      pc[j] = two_tc * pc[j - 1] - pc[j - 2];
    }
    e->valid_position = coefficients;
  }
  const double* c0 = block + static_cast<std::ptrdiff_t>(coefficients) *
                                 static_cast<std::ptrdiff_t>(l * components);
  if (components == 3) {
    // The three sums side by side, each in its own order: the same values,
    // without each waiting on its own additions.
    const double *c1 = c0 + coefficients, *c2 = c1 + coefficients;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0;
    for (int j = coefficients - 1; j >= 0; --j) {
      s0 += pc[j] * c0[j];
      s1 += pc[j] * c1[j];
      s2 += pc[j] * c2[j];
    }
    out[0] = s0, out[1] = s1, out[2] = s2;
  } else {
    for (int k = 0; k < components; ++k) {
      const double* c = c0 + static_cast<std::ptrdiff_t>(coefficients) * k;
      double sum = 0.0;
      for (int j = coefficients - 1; j >= 0; --j) sum += pc[j] * c[j];
      out[k] = sum;
    }
  }
  if (flag <= 1) return;
  double factor = (subintervals + subintervals) / e->span;
  vc[2] = two_tc + two_tc;
  if (e->valid_velocity < coefficients) {
    for (int j = e->valid_velocity; j < coefficients; ++j) {
      vc[j] = two_tc * vc[j - 1] + pc[j - 1] + pc[j - 1] - vc[j - 2];
    }
    e->valid_velocity = coefficients;
  }
  if (components == 3) {
    const double *c1 = c0 + coefficients, *c2 = c1 + coefficients;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0;
    for (int j = coefficients - 1; j >= 1; --j) {
      s0 += vc[j] * c0[j];
      s1 += vc[j] * c1[j];
      s2 += vc[j] * c2[j];
    }
    out[3] = factor * s0, out[4] = factor * s1, out[5] = factor * s2;
    return;
  }
  for (int k = 0; k < components; ++k) {
    const double* c = c0 + static_cast<std::ptrdiff_t>(coefficients) * k;
    double sum = 0.0;
    for (int j = coefficients - 1; j >= 1; --j) sum += vc[j] * c[j];
    out[k + components] = factor * sum;
  }
}

void InterpolateEntry(JplEphemeris* e, int entry, int components, int flag, double t, double* out) {
  const int32_t* triple = e->triples[entry];
  InterpolateBlock(e, e->record + triple[0] - 1, triple[1], components, triple[2], flag, t, out);
}

// The bodies an SPK kernel must chain to the barycentre: Mercury .. Pluto
// (barycentres), the Sun, the Moon and the Earth.
const std::vector<int>& SpkBodies() {
  static const std::vector<int> bodies = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 301, 399};
  return bodies;
}

constexpr double kJ2000Jd = 2451545.0;

std::string DataRecordText(long r) { return "data record " + std::to_string(r - 1); }

// Record r (of the file: data records from 2) into the handle, checked: its
// dates those of its place, every coefficient finite and of a size a series
// can have. False with `damage` set when it cannot be read or is damaged.
bool LoadRecord(JplEphemeris* e, long r) {
  const double first = e->start + static_cast<double>(r - 2) * e->span;
  char text[300];
  errno = 0;
  if (!ReadAt(e->file, r * e->record_bytes, e->record, sizeof(double) * e->record_doubles)) {
    // The file was cut after it was opened (its size at the open reached this
    // record), or the system cannot read it.
    const int error = errno;
    struct stat st;
    const long long needed = static_cast<long long>(r + 1) * e->record_bytes;
    if (::fstat(fileno(e->file), &st) == 0 && static_cast<long long>(st.st_size) < needed) {
      std::snprintf(text, sizeof text,
                    "%s (JD %.1f to %.1f) cannot be read: the file ends at byte %lld, the record "
                    "at byte %lld (the file was cut after the run opened it)",
                    DataRecordText(r).c_str(), first, first + e->span,
                    static_cast<long long>(st.st_size), needed);
    } else {
      std::snprintf(text, sizeof text, "%s (JD %.1f to %.1f) cannot be read: %s",
                    DataRecordText(r).c_str(), first, first + e->span,
                    error != 0 ? std::strerror(error) : "a short read");
    }
    e->damage = Status::Failure(StatusCode::kCannotRead, text).At(e->path);
    return false;
  }
  if (e->swap)
    for (int i = 0; i < e->record_doubles; ++i) e->record[i] = Swapped(e->record[i]);
  // The same tolerance as the open's check of the first and last records.
  if (!(std::fabs(e->record[0] - first) <= 1e-6 &&
        std::fabs(e->record[1] - first - e->span) <= 1e-6)) {
    std::snprintf(text, sizeof text,
                  "%s covers JD %.6f to %.6f where the header puts JD %.6f to %.6f",
                  DataRecordText(r).c_str(), e->record[0], e->record[1], first, first + e->span);
    e->damage = Status::Failure(StatusCode::kBadRecord, text).At(e->path);
    return false;
  }
  for (int k = 2; k < e->record_doubles; ++k) {
    if (std::fabs(e->record[k]) < kMaxEphemerisCoefficient) continue;  // false for NaN too
    const char* series = "no series";
    for (int i = 0; i < kEphemerisSeries; ++i)
      if (e->triples[i][1] > 0 && k + 1 >= e->triples[i][0] &&
          k + 1 < e->triples[i][0] + SeriesDoubles(e, i))
        series = kSeriesNames[i];
    std::snprintf(text, sizeof text,
                  "%s (JD %.1f to %.1f): double %d (%s) is %g, not a coefficient (finite, "
                  "below %g in magnitude)",
                  DataRecordText(r).c_str(), first, first + e->span, k + 1, series, e->record[k],
                  kMaxEphemerisCoefficient);
    e->damage = Status::Failure(StatusCode::kBadRecord, text).At(e->path);
    return false;
  }
  return true;
}

gsl::owner<JplEphemeris*> OpenSpk(const char* path, char (*names)[6], double* values,
                                  Status* status) {
  auto spk = std::make_unique<SpkKernel>();
  if (!spk->Open(path)) {
    *status = Status::Failure(StatusCode::kBadRecord, spk->Error()).At(path);
    return nullptr;
  }
  double first = 0, last = 0;
  if (!spk->CommonSpan(SpkBodies(), &first, &last)) {
    *status = Status::Failure(StatusCode::kBadRecord,
                              "the kernel does not chain the Sun, the planets, the Moon and the "
                              "Earth to the barycentre over a common span (segments of bodies "
                              "1-10, 301, 399)")
                  .At(path);
    return nullptr;
  }
  gsl::owner<JplEphemeris*> e = new JplEphemeris{};
  e->file = nullptr;
  e->record = e->record_area;
  e->path = path;
  e->spk = static_cast<gsl::owner<SpkKernel*>>(spk.release());
  e->start = kJ2000Jd + first / kSecondsPerDay;
  e->end = kJ2000Jd + last / kSecondsPerDay;
  e->header_end = e->end;
  e->span = e->end - e->start;
  e->ncon = kDe440ConstantCount;
  for (int k = 0; k < kDe440ConstantCount; ++k) {
    if (names != nullptr) std::memcpy(names[k], kDe440Constants[k].name, 6);
    if (values != nullptr) values[k] = kDe440Constants[k].value;
    if (std::strncmp(kDe440Constants[k].name, "AU    ", 6) == 0) e->au = kDe440Constants[k].value;
    if (std::strncmp(kDe440Constants[k].name, "EMRAT ", 6) == 0)
      e->emrat = kDe440Constants[k].value;
  }
  e->de_number = 0;
  e->cached_record = -1;
  e->position_poly[0] = 1.0;
  e->velocity_poly[1] = 1.0;
  e->valid_position = 2;
  e->valid_velocity = 3;
  return e;
}

// EphemerisState from an SPK kernel: the same rows, in AU and AU/day.
int SpkState(JplEphemeris* e, double jd, const int list[12], double pv[13][6], int barycentric) {
  if (!(jd >= e->start && jd <= e->end)) return -1;
  const double et = (jd - kJ2000Jd) * kSecondsPerDay;
  auto to_au = [e](double state[6]) {
    for (int j = 0; j < 3; ++j) state[j] /= e->au;
    for (int j = 3; j < 6; ++j) state[j] *= kSecondsPerDay / e->au;
  };
  // A record off its segment's directory is the file's damage, said once.
  auto failed = [e] {
    if (!e->spk->Damage().empty())
      e->damage = Status::Failure(StatusCode::kBadRecord, e->spk->Damage()).At(e->path);
    return -1;
  };
  if (!e->spk->Barycentric(10, et, e->sun_state)) return failed();
  to_au(e->sun_state);
  for (int i = 0; i <= 8; ++i) {
    if (list[i] == 0) continue;
    if (!e->spk->Barycentric(i + 1, et, pv[i])) return failed();
    to_au(pv[i]);
  }
  if (list[9] != 0) {
    // The files' Moon is geocentric.
    double moon[6], earth[6];
    if (!e->spk->Barycentric(301, et, moon) || !e->spk->Barycentric(399, et, earth))
      return failed();
    for (int j = 0; j < 6; ++j) pv[9][j] = moon[j] - earth[j];
    to_au(pv[9]);
  }
  if (!barycentric) {
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j < list[i] * 3; ++j) pv[i][j] -= e->sun_state[j];
  }
  return 0;
}

}  // namespace

// DE440's constants (JPL IOM 392R-21-005, the header of DE440): GM in AU^3/day^2.
const DefaultEphemerisConstant kDe440Constants[] = {
    {"AU    ", 149597870.7},
    {"EMRAT ", 81.3005682214972154},
    {"CLIGHT", 299792.458},
    {"GMS   ", 0.295912208284119560e-03},
    {"GM1   ", 0.491250019488931820e-10},
    {"GM2   ", 0.724345233264411870e-09},
    {"GMB   ", 0.899701139294734660e-09},
    {"GM4   ", 0.954954882972581190e-10},
    {"GM5   ", 0.282534582522579170e-06},
    {"GM6   ", 0.845970599337629030e-07},
    {"GM7   ", 0.129202656496823990e-07},
    {"GM8   ", 0.152435734788519390e-07},
    {"GM9   ", 0.217509646489335810e-11},
};
const int kDe440ConstantCount = sizeof kDe440Constants / sizeof kDe440Constants[0];

gsl::owner<JplEphemeris*> OpenEphemeris(const char* path, char (*names)[6], double* values,
                                        Status* status) {
  Status ignored;
  if (status == nullptr) status = &ignored;
  *status = Status();
  if (SpkKernel::IsSpkFile(path)) return OpenSpk(path, names, values, status);
  // A regular file only: opening a FIFO waited for ever for its writer.
  std::string why;
  gsl::owner<FILE*> file = OpenRegularInputStream(path, &why);
  if (file == nullptr) {
    *status = Status::Failure(StatusCode::kCannotOpen, why).At(path);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fileno(file), &st) != 0) {
    *status = Status::Failure(StatusCode::kCannotOpen, std::strerror(errno)).At(path);
    std::fclose(file);
    return nullptr;
  }
  const int64_t file_bytes = static_cast<int64_t>(st.st_size);
  gsl::owner<JplEphemeris*> e = new JplEphemeris{};
  e->file = file;
  e->record = e->record_area;
  e->path = path;
  auto refuse = [&](const std::string& reason) -> JplEphemeris* {
    *status = Status::Failure(StatusCode::kBadRecord, reason).At(path);
    CloseEphemeris(e);
    return nullptr;
  };

  char title[85] = {};
  unsigned char data[kHeaderDataBytes];
  if (!ReadAt(file, 0, title, 84) || !ReadAt(file, kHeaderDataOffset, data, sizeof data)) {
    return refuse("shorter than the header of a JPL DE file");
  }
  int pos = 0;
  e->start = Take<double>(data, &pos);
  e->end = Take<double>(data, &pos);
  e->span = Take<double>(data, &pos);
  e->ncon = Take<int32_t>(data, &pos);
  e->au = Take<double>(data, &pos);
  e->emrat = Take<double>(data, &pos);
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 3; ++j) e->triples[i][j] = Take<int32_t>(data, &pos);
  pos += 4;  // the file's DE number slot; the number is taken from the title
  for (int j = 0; j < 3; ++j) e->triples[12][j] = Take<int32_t>(data, &pos);
  e->de_number = std::atoi(title + kTitlePosition);

  e->position_poly[0] = 1.0;
  e->position_poly[1] = 0.0;
  e->velocity_poly[1] = 1.0;
  e->valid_position = 2;
  e->valid_velocity = 3;
  e->cached_record = -1;

  if (e->ncon < 0 || e->ncon > 65536) {
    e->swap = 1;
    e->start = Swapped(e->start);
    e->end = Swapped(e->end);
    e->span = Swapped(e->span);
    e->ncon = Swapped(e->ncon);
    e->au = Swapped(e->au);
    e->emrat = Swapped(e->emrat);
    for (auto& triple : e->triples)
      for (int32_t& v : triple) v = Swapped(v);
  }
  if (e->ncon < 0 || e->ncon > kMaxEphemerisConstants)
    return refuse("the header's constant count (" + std::to_string(e->ncon) +
                  ") is not one a DE file has");
  // DE430 and later: the names past the 400th, then the 14th and 15th triples.
  {
    const long extra_names = std::max(0, e->ncon - kNamesInFixedPart);
    int32_t more[6];
    if (!ReadAt(file, kHeaderFixedEnd + 6 * extra_names, more, sizeof more))
      return refuse("shorter than the header of a JPL DE file");
    for (int k = 0; k < 6; ++k) {
      const int32_t v = e->swap ? Swapped(more[k]) : more[k];
      e->triples[13 + k / 3][k % 3] = v;
    }
  }

  // Sizes in 4-byte units; a triple out of any sensible range makes the record too large.
  long kernel = 4;
  for (int i = 0; i < kEphemerisSeries; ++i) {
    const int32_t* t = e->triples[i];
    if (t[1] < 0 || t[1] > kMaxRecordDoubles || t[2] < 0 || t[2] > kMaxRecordDoubles) {
      kernel = 4L * kMaxRecordDoubles + 2;
      break;
    }
    kernel += static_cast<long>(t[1]) * t[2] * 2 * kSeriesComponents[i];
    if (kernel > 4L * kMaxRecordDoubles) break;
  }
  e->kernel = static_cast<int32_t>(kernel);
  e->record_bytes = 4 * e->kernel;
  e->record_doubles = e->kernel / 2;
  if (!HeaderSpanIsSane(e)) return refuse("the header's start, end or record span is not sane");
  if (e->ncon < 0 || !LayoutFits(e))
    return refuse("the header's record layout is not one this reader can use");
  if (const std::string fault = SeriesTilingFault(e); !fault.empty()) return refuse(fault);

  // Trust the file, not the header, for how far it reaches: two header records,
  // then whole data records only.
  const int64_t whole_records = file_bytes / e->record_bytes - 2;
  if (whole_records < 1) return refuse("holds no whole data record");
  const double covered_end = e->start + static_cast<double>(whole_records) * e->span;
  e->header_end = e->end;
  if (covered_end < e->end) e->end = covered_end;
  // Each data record opens with the Julian dates it covers: the first and the
  // last must be where the header puts them, or every lookup reads the wrong one.
  for (const int64_t index : {int64_t{0}, whole_records - 1}) {
    double dates[2];
    const long offset = static_cast<long>((2 + index) * e->record_bytes);
    if (!ReadAt(file, offset, dates, sizeof dates)) return refuse("a data record cannot be read");
    if (e->swap) dates[0] = Swapped(dates[0]), dates[1] = Swapped(dates[1]);
    const double expected = e->start + static_cast<double>(index) * e->span;
    if (!(std::fabs(dates[0] - expected) <= 1e-6 &&
          std::fabs(dates[1] - expected - e->span) <= 1e-6)) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "data record %s covers JD %.6f to %.6f where the header puts JD %.6f to "
                    "%.6f",
                    std::to_string(index + 1).c_str(), dates[0], dates[1], expected,
                    expected + e->span);
      return refuse(text);
    }
  }

  const int count = e->ncon;
  if (values != nullptr) {
    // The values fill the second record: a count that overflows it is damage.
    if (sizeof(double) * static_cast<size_t>(count) > static_cast<size_t>(e->record_bytes) ||
        !ReadAt(file, e->record_bytes, values, sizeof(double) * count)) {
      return refuse("its constants cannot be read");
    }
    if (e->swap)
      for (int i = 0; i < count; ++i) values[i] = Swapped(values[i]);
  }
  if (names != nullptr) {
    const int first = std::min(count, kNamesInFixedPart);
    if (!ReadAt(file, kNamesOffset, names, size_t{6} * static_cast<size_t>(first)) ||
        (count > first && !ReadAt(file, kHeaderFixedEnd, names + first,
                                  size_t{6} * static_cast<size_t>(count - first))))
      return refuse("the names of its constants cannot be read");
  }
  for (int i = 0; values != nullptr && i < count; ++i) {
    if (std::isfinite(values[i])) continue;
    std::string name = "constant " + std::to_string(i + 1);
    if (names != nullptr) name += " (" + std::string(names[i], 6) + ")";
    return refuse(name + " is not finite");
  }
  return e;
}

JplEphemeris::~JplEphemeris() {
  if (file != nullptr) std::fclose(file);
  delete spk;
}

void CloseEphemeris(gsl::owner<JplEphemeris*> ephemeris) { delete ephemeris; }

bool LookUpEphemerisConstant(int ncon, const char (*names)[6], const double* values,
                             const char* wanted, double* value) {
  const int count = ncon < kMaxEphemerisConstants ? ncon : kMaxEphemerisConstants;
  for (int i = 0; i < count; ++i) {
    if (std::strncmp(names[i], wanted, 6) == 0) {
      *value = values[i];
      return true;
    }
  }
  return false;
}

double FindEphemerisConstant(int ncon, const char (*names)[6], const double* values,
                             const char* wanted) {
  double value;
  if (LookUpEphemerisConstant(ncon, names, values, wanted, &value)) return value;
  return std::nan("");
}

int EphemerisState(JplEphemeris* e, double jd, const int list[12], double pv[13][6],
                   double nutations[4], int barycentric) {
  // A damaged file gives nothing more: the run stops on the first damage.
  if (!e->damage.ok()) return -1;
  if (e->spk != nullptr) return SpkState(e, jd, list, pv, barycentric);
  if (!(jd >= e->start && jd <= e->end)) return -1;
  double m = std::floor(jd - 0.5) + 0.5;
  double f = (jd - 0.5) - std::floor(jd - 0.5);
  double whole = std::trunc((m - e->start) / e->span);
  long r = static_cast<long>(whole) + (m == e->end ? 1 : 2);
  double t = (m - ((r - 2) * e->span + e->start) + f) / e->span;
  // A start that is not on a half day (a damaged header) puts t outside its
  // record; the sub-interval it picks would then lie outside the record too.
  if (!(t >= 0.0 && t <= 1.0)) return -1;

  if (r != e->cached_record) {
    // A record that cannot be read whole, or is damaged, is never used. Checked
    // once, as it comes into the handle: a cached record costs nothing more,
    // nor does one kept from before.
    e->cached_record = -1;
    const size_t doubles = static_cast<size_t>(e->record_doubles);
    if (e->kept_records.empty()) {
      e->kept_records.assign(doubles * JplEphemeris::kKeptRecords, 0.0);
      std::fill(std::begin(e->kept_numbers), std::end(e->kept_numbers), -1);
    }
    int slot = -1;
    for (int k = 0; k < JplEphemeris::kKeptRecords && slot < 0; ++k)
      if (e->kept_numbers[k] == r) slot = k;
    if (slot >= 0) {
      std::copy_n(e->kept_records.data() + doubles * static_cast<size_t>(slot), doubles, e->record);
    } else {
      if (!LoadRecord(e, r)) return -1;
      slot = e->next_kept;
      e->next_kept = (e->next_kept + 1) % JplEphemeris::kKeptRecords;
      std::copy_n(e->record, doubles, e->kept_records.data() + doubles * static_cast<size_t>(slot));
      e->kept_numbers[slot] = static_cast<int32_t>(r);
    }
    e->cached_record = static_cast<int32_t>(r);
  }

  // Bodies grouped by sub-interval count, so that the polynomial values are reused.
  for (int n = 1; n <= 8; n *= 2) {
    for (int i = 0; i <= 10; ++i) {
      if (e->triples[i][2] != n || (list[i] == 0 && i != 10)) continue;
      int flag = i == 10 ? 2 : list[i];
      double* out = i == 10 ? e->sun_state : pv[i];
      InterpolateEntry(e, i, 3, flag, t, out);
      for (int j = 0; j < flag * 3; ++j) out[j] /= e->au;
    }
  }
  if (!barycentric) {
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j < list[i] * 3; ++j) pv[i][j] -= e->sun_state[j];
  }
  if (list[10] > 0 && e->triples[11][1] > 0) {
    InterpolateEntry(e, 11, 2, list[10], t, nutations);
  }
  if (list[11] > 0 && e->triples[12][1] > 0) {
    double librations[6] = {};
    InterpolateEntry(e, 12, 3, list[11], t, librations);
    for (int j = 0; j < 6; ++j) pv[10][j] = librations[j];
  }
  return 0;
}

int PlanetsHeliocentric(JplEphemeris* e, double jd_et, double out[9][3]) {
  // Every planet and the Moon (for the Earth from the Earth-Moon barycentre),
  // positions only; the Sun comes with every interpolation.
  int list[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
  double pv[13][6] = {};
  double nutations[4] = {};
  if (EphemerisState(e, jd_et, list, pv, nutations, 1) != 0) return -5;
  // The Earth from the barycentre and the Moon, as EphemerisQuery does it.
  for (int j = 0; j < 3; ++j) pv[2][j] -= pv[9][j] / (1.0 + e->emrat);
  for (int body = 0; body < 9; ++body)
    for (int j = 0; j < 3; ++j) out[body][j] = pv[body][j] - e->sun_state[j];
  return 0;
}

int BarycentricBodies(JplEphemeris* e, double jd_et, SolarSystemBodies* out) {
  int list[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
  double pv[13][6] = {};
  double nutations[4] = {};
  if (EphemerisState(e, jd_et, list, pv, nutations, 1) != 0) return -5;
  // The file holds the Earth-Moon barycentre and the geocentric Moon.
  const double moon_share = 1.0 / (1.0 + e->emrat);
  for (int j = 0; j < 3; ++j) {
    const double earth = pv[2][j] - pv[9][j] * moon_share;
    pv[2][j] = earth;
    out->moon[j] = earth + pv[9][j];
  }
  for (int body = 0; body < 9; ++body)
    for (int j = 0; j < 3; ++j) out->planets[body][j] = pv[body][j];
  for (int j = 0; j < 6; ++j) out->sun[j] = e->sun_state[j];
  return 0;
}

int EphemerisQuery(JplEphemeris* e, double jd, int target, int centre, double out[6],
                   int with_velocity) {
  for (int j = 0; j < 6; ++j) out[j] = 0.0;
  const int v = with_velocity ? 2 : 1;
  if (target == centre) return 0;
  int list[12] = {};
  double pv[13][6] = {};
  double nutations[4] = {};

  if (target == kNutations) {
    if (e->triples[11][1] <= 0) return -2;
    list[10] = v;
    if (EphemerisState(e, jd, list, pv, nutations, 1) != 0) return -1;
    for (int j = 0; j < 4; ++j) out[j] = nutations[j];
    return 0;
  }
  if (target == kLibrations) {
    if (e->triples[12][1] <= 0) return -4;
    list[11] = v;
    if (EphemerisState(e, jd, list, pv, nutations, 1) != 0) return -3;
    for (int j = 0; j < 6; ++j) out[j] = pv[10][j];
    return 0;
  }
  if (target < 1 || target > 13 || centre < 1 || centre > 13) return -6;

  for (int body : {target, centre}) {
    int k = body - 1;
    if (k <= 9) list[k] = v;
    if (k == 9) list[2] = v;
    if (k == 2) list[9] = v;
    if (k == 12) list[2] = v;
  }
  if (EphemerisState(e, jd, list, pv, nutations, 1) != 0) return -5;

  for (int j = 0; j < 6; ++j) {
    pv[10][j] = e->sun_state[j];
    pv[11][j] = 0.0;
    pv[12][j] = pv[2][j];
  }
  if (target * centre == 30 && target + centre == 13) {
    for (int j = 0; j < 6; ++j) pv[2][j] = 0.0;
  } else {
    if (list[2])
      for (int j = 0; j < list[2] * 3; ++j) pv[2][j] -= pv[9][j] / (1.0 + e->emrat);
    if (list[9])
      for (int j = 0; j < list[9] * 3; ++j) pv[9][j] += pv[2][j];
  }
  for (int j = 0; j < 3 * v; ++j) out[j] = pv[target - 1][j] - pv[centre - 1][j];
  return 0;
}
