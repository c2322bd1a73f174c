// Reader of JPL DE binary planetary ephemeris files of either byte order.
// One handle holds the header, one data record and the Chebyshev polynomial
// values of the last evaluation, so that many bodies at nearby epochs are cheap.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/Owner.h"
#include "base/Status.h"

/// Most doubles a data record may have, and most coefficients per series.
constexpr int kMaxRecordDoubles = 3000;
constexpr int kMaxSeriesCoefficients = 18;
/// Largest magnitude of a record's coefficient: km for the bodies (Pluto never
/// strays past 50 AU, 7.5e9 km), radians for nutations and librations, seconds
/// for TT - TDB; an SPK kernel's km and km/s likewise. Beyond it the record is
/// damaged.
constexpr double kMaxEphemerisCoefficient = 1e11;
/// Room for constant names and values: DE430 and later carry more than 400
/// (DE440 645, most of them asteroid masses MA....).
constexpr int kMaxEphemerisConstants = 1000;
/// The series a header may declare: Mercury .. Pluto, the Moon, the Sun,
/// nutations, librations, and (DE430 and later) the lunar mantle's angular
/// velocity and TT - TDB.
constexpr int kEphemerisSeries = 15;

/// Body numbers of EphemerisQuery.
enum EphemerisBody {
  kMercury = 1,
  kVenus = 2,
  kEarth = 3,
  kMars = 4,
  kJupiter = 5,
  kSaturn = 6,
  kUranus = 7,
  kNeptune = 8,
  kPluto = 9,
  kMoon = 10,
  kSun = 11,
  kSolarSystemBarycentre = 12,
  kEarthMoonBarycentre = 13,
  kNutations = 14,
  kLibrations = 15,
};

class SpkKernel;

/// The constants the program takes for a file that does not carry them (an SPK
/// kernel carries none): DE440's (JPL IOM 392R-21-005), as names and values.
struct DefaultEphemerisConstant {
  const char* name;  // six characters, blank-padded
  double value;
};
extern const DefaultEphemerisConstant kDe440Constants[];
extern const int kDe440ConstantCount;

struct JplEphemeris {
  JplEphemeris() = default;
  JplEphemeris(const JplEphemeris&) = delete;
  JplEphemeris& operator=(const JplEphemeris&) = delete;
  /// Closes the file.
  ~JplEphemeris();

  double start;                          // JD (ET) of the first record's start
  double end;                            // JD (ET) of the last record's end
  double span;                           // days per record
  int32_t ncon;                          // number of constants
  double au;                             // km per AU
  double emrat;                          // Earth/Moon mass ratio
  int32_t triples[kEphemerisSeries][3];  // first double (from 1), coefficients, sub-intervals
  int32_t de_number;
  int32_t kernel;
  int32_t record_bytes;
  int32_t record_doubles;
  int32_t swap;           // 1 if the file's byte order is not the machine's
  int32_t cached_record;  // record in the buffer, -1 for none
  double sun_state[6];    // last barycentric Sun, AU and AU/day
  double* record;         // points at record_area
  // Chebyshev polynomial values kept between evaluations at the same time.
  double position_poly[kMaxSeriesCoefficients];
  double velocity_poly[kMaxSeriesCoefficients];
  double two_tc;
  int32_t valid_position;
  int32_t valid_velocity;
  gsl::owner<FILE*> file;
  gsl::owner<SpkKernel*> spk = nullptr;  // an SPK kernel's segments, instead of records
  std::string path;                      // as it was opened, for the messages
  double header_end;                     // JD (ET) the header says the records reach
  /// The first record found damaged where it was used (its dates not the ones
  /// its place implies, a coefficient not finite or beyond kMaxEphemerisCoefficient,
  /// a record past the file's end because the file was cut after it was opened;
  /// an SPK record off its segment's directory): the file and the record. Once
  /// set, every query fails: the run stops and says it once.
  Status damage;
  double record_area[kMaxRecordDoubles];
  /// Records read and checked before, kept so that an orbit that comes back
  /// to them (every asteroid walks the same records from its epoch) copies
  /// them instead of reading the file again: kKeptRecords slots of
  /// record_doubles each, their record numbers (-1 for none) and the next
  /// slot to fill.
  static constexpr int kKeptRecords = 32;
  std::vector<double> kept_records;
  int32_t kept_numbers[kKeptRecords] = {};
  int32_t next_kept = 0;
};

/// Opens a DE file, or an SPK kernel (told apart by its first bytes: its bodies
/// chained to the barycentre through their segments, DE440's constants, no
/// nutations or librations); null if it cannot be opened, is a directory, its header is
/// not sane or its layout does not fit the handle (then `status`, if given,
/// says which: the file and the cause). The usable span ends with the last whole record the file
/// holds, even where the header claims more. Files of any generation (DE200 .. DE441, either byte
/// order): more than 400 constants (the names past the 400th follow the header's fixed part) and
/// the 14th and 15th series after them. names (room for kMaxEphemerisConstants six-character names)
/// and values (as many doubles) may be null; otherwise they receive every constant.
gsl::owner<JplEphemeris*> OpenEphemeris(const char* path, char (*names)[6], double* values,
                                        Status* status = nullptr);

/// Closes the file and frees the handle; null is allowed.
void CloseEphemeris(gsl::owner<JplEphemeris*> ephemeris);

/// Closes a handle when its owner goes: the one owner of an open ephemeris.
struct EphemerisCloser {
  void operator()(JplEphemeris* e) const {
    CloseEphemeris(e);  // NOLINT(cppcoreguidelines-owning-memory)
  }
};
using EphemerisHandle = std::unique_ptr<JplEphemeris, EphemerisCloser>;
/// OpenEphemeris into its owner (null when the file cannot be opened).
inline EphemerisHandle OpenEphemerisHandle(const char* path, char (*names)[6], double* values,
                                           Status* status = nullptr) {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the handle owns it.
  return EphemerisHandle(OpenEphemeris(path, names, values, status));
}

/// Whether the constants hold one whose 6-character name (blank-padded)
/// equals `wanted`; its value into *value.
bool LookUpEphemerisConstant(int ncon, const char (*names)[6], const double* values,
                             const char* wanted, double* value);

/// The value of the constant whose blank-padded 6-character name equals `wanted`
/// ("GMS   "), or NaN when there is none.
double FindEphemerisConstant(int ncon, const char (*names)[6], const double* values,
                             const char* wanted);

/// Whether the handle found a damaged record (see JplEphemeris::damage).
inline bool EphemerisDamaged(const JplEphemeris* ephemeris) {
  return ephemeris != nullptr && !ephemeris->damage.ok();
}

/// Position (AU) and, with `with_velocity`, velocity (AU/day) of body `target`
/// relative to body `centre`, J2000 equatorial, at `jd` in ephemeris time.
/// 0 on success; -1/-2 nutations, -3/-4 librations, -5 the epoch is outside the
/// file or its record cannot be read or is damaged (`damage` then says which), -6 a body number
/// outside 1..15. Nutations (target 14) come as dpsi, deps (rad) and their rates (rad/day).
int EphemerisQuery(JplEphemeris* ephemeris, double jd_et, int target, int centre, double out[6],
                   int with_velocity);

/// Positions (AU, J2000 equator) of Mercury .. Pluto (rows 0 .. 8) relative to the
/// Sun at jd_et, from one interpolation of the record: the same numbers, bit for
/// bit, as nine EphemerisQuery(body, kSun) calls. 0, or -5 as EphemerisQuery.
int PlanetsHeliocentric(JplEphemeris* ephemeris, double jd_et, double out[9][3]);

/// The bodies that pull an asteroid, barycentric, J2000 equator, at one epoch.
struct SolarSystemBodies {
  double sun[6];         // position (AU) and velocity (AU/day)
  double planets[9][3];  // Mercury .. Pluto, the Earth itself in row 2 (AU)
  double moon[3];        // AU
};

/// The Sun, the planets and the Moon at jd_et from one interpolation of the
/// record. 0, or -5 as EphemerisQuery.
int BarycentricBodies(JplEphemeris* ephemeris, double jd_et, SolarSystemBodies* out);

/// Interpolates the requested entries at `jd`: list[0..9] bodies, list[10]
/// nutations, list[11] librations (1 position, 2 with velocity). Rows 0..9 of pv
/// get the bodies (barycentric or heliocentric), row 10 the librations.
/// 0, or -1 when jd is outside the file or the record cannot be read or is
/// damaged. Each record is checked when it is first read into the handle: its
/// dates, and every coefficient finite and within kMaxEphemerisCoefficient.
int EphemerisState(JplEphemeris* ephemeris, double jd_et, const int list[12], double pv[13][6],
                   double nutations[4], int barycentric);
