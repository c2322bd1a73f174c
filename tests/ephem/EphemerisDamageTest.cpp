// Damaged ephemerides, built from the committed excerpts with bytes changed
// here: every record is checked where it is used (its dates, its coefficients,
// an SPK record's place in its segment's directory), a file cut after it was
// opened is said as such, and each fault is one Status naming the file and the
// record; sound files read every record without one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "ephem/JplEphemeris.h"
#include "support/TestSupport.h"

namespace {

// DE405 records of 2023 October 23 to 2024 January 26: three data records of
// 32 days (1018 doubles, 8144 bytes) after the two header records.
const std::string kLittle = umtest::TestData("data/ephem/de405_2023_le.405");
const std::string kBig = umtest::TestData("data/ephem/de405_2023_be.405");
// The kernel tools/de_to_spk.py wrote from the same records.
const std::string kSpk = umtest::TestData("data/ephem/de405_2023.bsp");
constexpr size_t kRecordBytes = 8144;
constexpr size_t kJupiterDouble = 342;  // its series' first double (from 1) in a record
// Where data record n (from 1) and its double k (from 1) stand in the file.
size_t DeOffset(int record, size_t k) { return (record + 1) * kRecordBytes + (k - 1) * 8; }

std::string DoubleBytes(double v, bool big = false) {
  std::string b(reinterpret_cast<const char*>(&v), 8);
  if (big) std::reverse(b.begin(), b.end());
  return b;
}

struct Query {
  double jd;
  int target, centre;
};

struct DamageCase {
  const char* what;
  std::string original;                      // the file the bytes are changed in
  std::function<void(std::string*)> damage;  // the change
  Query query;                               // a query the damaged record answers
  StatusCode code;
  std::string cause;  // the Status's cause, exactly
};

TEST(EphemerisDamage, EachDamagedRecordIsOneStatusNamingTheFileAndTheRecord) {
  // SPK segment 1 (Mercury from the barycentre): words 385 to 916, 12
  // records of 44 doubles and 8 days from INIT 751291200 s (JD 2460240.5);
  // segment 11 (the Moon from the Earth-Moon barycentre): words 2033 to 3020,
  // 24 records of 41 doubles and 4 days.
  auto spk_word = [](long begin, long rsize, long record, long k) {
    return static_cast<size_t>((begin - 1 + record * rsize + k) * 8);  // k from 0
  };
  const DamageCase cases[] = {
      {"a DE record's dates overwritten by the previous record's",
       kLittle,
       [](std::string* b) { b->replace(DeOffset(2, 1), 16, b->substr(DeOffset(1, 1), 16)); },
       {2460290.0, kMars, kEarth},
       StatusCode::kBadRecord,
       "data record 2 covers JD 2460240.500000 to 2460272.500000 where the header puts JD "
       "2460272.500000 to 2460304.500000"},
      {"a DE record overwritten whole by the previous one",
       kLittle,
       [](std::string* b) {
         b->replace(DeOffset(2, 1), kRecordBytes, b->substr(DeOffset(1, 1), kRecordBytes));
       },
       {2460290.0, kMars, kEarth},
       StatusCode::kBadRecord,
       "data record 2 covers JD 2460240.500000 to 2460272.500000 where the header puts JD "
       "2460272.500000 to 2460304.500000"},
      {"a coefficient of 1e300",
       kLittle,
       [](std::string* b) { b->replace(DeOffset(2, kJupiterDouble), 8, DoubleBytes(1e300)); },
       {2460290.0, kMars, kEarth},
       StatusCode::kBadRecord,
       "data record 2 (JD 2460272.5 to 2460304.5): double 342 (Jupiter) is 1e+300, not a "
       "coefficient (finite, below 1e+11 in magnitude)"},
      // Every double of the record is checked, not only the series a query reads.
      {"a NaN in the librations",
       kLittle,
       [](std::string* b) { b->replace(DeOffset(3, 1000), 8, DoubleBytes(std::nan(""))); },
       {2460320.0, kMercury, kSun},
       StatusCode::kBadRecord,
       "data record 3 (JD 2460304.5 to 2460336.5): double 1000 (librations) is nan, not a "
       "coefficient (finite, below 1e+11 in magnitude)"},
      {"a coefficient of 1e300 in the big-endian file",
       kBig,
       [](std::string* b) {
         b->replace(DeOffset(2, kJupiterDouble + 1), 8, DoubleBytes(-1e300, true));
       },
       {2460290.0, kMars, kEarth},
       StatusCode::kBadRecord,
       "data record 2 (JD 2460272.5 to 2460304.5): double 343 (Jupiter) is -1e+300, not a "
       "coefficient (finite, below 1e+11 in magnitude)"},
      {"an SPK record's midpoint moved by 1000 s",
       kSpk,
       [&](std::string* b) {
         double mid = 0;
         std::memcpy(&mid, b->data() + spk_word(385, 44, 4, 0), 8);
         b->replace(spk_word(385, 44, 4, 0), 8, DoubleBytes(mid + 1000));
       },
       {2460275.0, kMercury, kSolarSystemBarycentre},
       StatusCode::kBadRecord,
       "segment 1 (body 1 from 0), record 5: its midpoint and radius (TDB s 754402600 +- "
       "345600) are not its place in the directory (754401600 +- 345600)"},
      {"an SPK coefficient of 1e300",
       kSpk,
       [&](std::string* b) { b->replace(spk_word(2033, 41, 10, 7), 8, DoubleBytes(1e300)); },
       {2460282.0, kMoon, kEarth},
       StatusCode::kBadRecord,
       "segment 11 (body 301 from 3), record 11: double 8 is 1e+300, not a coefficient (finite, "
       "below 1e+11 in magnitude)"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    umtest::TempDir dir;
    std::string bytes = umtest::ReadFile(c.original);
    c.damage(&bytes);
    const std::string path = dir.File("damaged.eph");
    umtest::WriteFile(path, bytes);
    Status why;
    EphemerisHandle e = OpenEphemerisHandle(path.c_str(), nullptr, nullptr, &why);
    ASSERT_NE(nullptr, e) << why.Text();  // the open reads the first and last records only
    EXPECT_FALSE(EphemerisDamaged(e.get()));
    double out[6];
    EXPECT_EQ(-5, EphemerisQuery(e.get(), c.query.jd, c.query.target, c.query.centre, out, 1));
    ASSERT_TRUE(EphemerisDamaged(e.get()));
    EXPECT_EQ(c.code, e->damage.code);
    EXPECT_EQ(path, e->damage.file);
    EXPECT_EQ(c.cause, e->damage.cause);
    // Once damaged, the file gives nothing more, sound records included: the
    // run stops on the first damage.
    EXPECT_EQ(-5, EphemerisQuery(e.get(), e->start + 1.0, kMars, kEarth, out, 1));
    EXPECT_EQ(c.cause, e->damage.cause);
  }
}

// A file cut while a run reads it: the record past its new end is said as
// such, naming the file and the record (it once made every asteroid's
// integration fail, the file never named).
TEST(EphemerisDamage, AFileCutAfterItWasOpenedNamesTheRecordPastItsEnd) {
  umtest::TempDir dir;
  const std::string path = dir.File("cut.405");
  umtest::WriteFile(path, umtest::ReadFile(kLittle));
  EphemerisHandle e = OpenEphemerisHandle(path.c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, e);
  double out[6];
  ASSERT_EQ(0, EphemerisQuery(e.get(), 2460250.0, kMars, kEarth, out, 1));  // data record 1
  // The file now ends 100 bytes into data record 2.
  ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(3 * kRecordBytes + 100)));
  EXPECT_EQ(0, EphemerisQuery(e.get(), 2460251.0, kMars, kEarth, out, 1));  // still in the handle
  EXPECT_EQ(-5, EphemerisQuery(e.get(), 2460290.0, kMars, kEarth, out, 1));
  EXPECT_EQ(StatusCode::kCannotRead, e->damage.code);
  EXPECT_EQ(path, e->damage.file);
  EXPECT_EQ(
      "data record 2 (JD 2460272.5 to 2460304.5) cannot be read: the file ends at byte 24532, "
      "the record at byte 32576 (the file was cut after the run opened it)",
      e->damage.cause);
}

// Faults the open finds: series of the header that overlap or leave a gap,
// and an SPK segment whose directory does not cover its summary's span (a
// time past its records was once extrapolated from the last) or does not fill
// the segment.
TEST(EphemerisDamage, TheOpenRefusesSeriesThatDoNotTileAndDirectoriesShortOfTheirSpan) {
  constexpr size_t kVenusStart = 2696 + 12;            // the header's second triple
  constexpr size_t kMercuryDirectory = (916 - 4) * 8;  // INIT, INTLEN, RSIZE, N of segment 1
  auto int_bytes = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const struct {
    const char* what;
    std::string original;
    size_t offset;
    std::string bytes;
    std::string cause;
  } cases[] = {
      {"Venus over Mercury's last coefficient", kLittle, kVenusStart, int_bytes(170),
       "the header's series overlap: Venus starts at double 170, the coefficients of "
       "Mercury end at double 170"},
      {"a double between Mercury and Venus", kLittle, kVenusStart, int_bytes(172),
       "the header's series leave a gap: Venus starts at double 172, the coefficients of "
       "Mercury end at double 170"},
      {"an SPK directory of half the interval: half its summary's span", kSpk,
       kMercuryDirectory + 8, DoubleBytes(345600.0),
       "segment 1 (body 1 from 0): its directory's 12 records of 345600 s from INIT 751291200 "
       "cover TDB s 751291200 to 755438400, not its summary's span 751291200 to 759585600"},
      {"an SPK directory of half the records", kSpk, kMercuryDirectory + 24, DoubleBytes(6.0),
       "segment 1 (body 1 from 0): its directory's 6 records of 691200 s from INIT 751291200 "
       "cover TDB s 751291200 to 755438400, not its summary's span 751291200 to 759585600"},
      {"an SPK directory whose records do not fill the segment", kSpk, kMercuryDirectory + 16,
       DoubleBytes(41.0),
       "segment 1 (body 1 from 0): its directory's 12 records of 41 doubles do not fill its 528 "
       "data doubles"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    umtest::TempDir dir;
    std::string bytes = umtest::ReadFile(c.original);
    bytes.replace(c.offset, c.bytes.size(), c.bytes);
    const std::string path = dir.File("damaged.eph");
    umtest::WriteFile(path, bytes);
    Status why;
    EXPECT_EQ(nullptr, OpenEphemerisHandle(path.c_str(), nullptr, nullptr, &why));
    EXPECT_EQ(path, why.file);
    EXPECT_EQ(c.cause, why.cause);
  }
}

// Sound files pass every check at every record, to both ends (an SPK record's
// normalised time is 1 at its end), and so does the generated DE405 when there is one.
TEST(EphemerisDamage, SoundFilesReadEveryRecordWithoutDamage) {
  std::string files[] = {kLittle,
                         kBig,
                         kSpk,
                         umtest::TestData("data/ephem/de405_2022_2024.405"),
                         umtest::TestData("data/ephem/de405_2023_440layout.440"),
                         umtest::GeneratedData("unxp2000.405")};
  for (const std::string& path : files) {
    if (path.empty()) continue;
    SCOPED_TRACE(path);
    EphemerisHandle e = OpenEphemerisHandle(path.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, e);
    const double step = e->span >= 16 ? 4.0 : 0.5;
    for (double jd = e->start;; jd = std::min(jd + step, e->end)) {
      double out[6];
      for (int target : {kMercury, kJupiter, kPluto, kMoon, kSun})
        ASSERT_EQ(0, EphemerisQuery(e.get(), jd, target, kSolarSystemBarycentre, out, 1)) << jd;
      if (jd == e->end) break;
    }
    EXPECT_FALSE(EphemerisDamaged(e.get())) << e->damage.Text();
  }
}

}  // namespace
