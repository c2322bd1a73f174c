#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "astro/Constants.h"
#include "ephem/JplEphemeris.h"
#include "support/TestSupport.h"

namespace {

// The committed excerpt: DE405 records of 2023 October 23 to 2024 January 26.
const std::string kLittle = umtest::TestData("data/ephem/de405_2023_le.405");
const std::string kBig = umtest::TestData("data/ephem/de405_2023_be.405");
constexpr double kStart = 2460240.5;
constexpr double kBoundary = 2460272.5;  // between the first and second data records
constexpr double kEnd = 2460336.5;
constexpr int kRecordBytes = 8144;

class Ephemeris : public ::testing::Test {
 protected:
  void SetUp() override {
    e = OpenEphemeris(kLittle.c_str(), names, values);
    ASSERT_NE(nullptr, e);
  }
  void TearDown() override { CloseEphemeris(e); }
  JplEphemeris* e = nullptr;
  char names[kMaxEphemerisConstants][6];
  double values[kMaxEphemerisConstants];
};

TEST_F(Ephemeris, ReadsTheHeaderAndConstants) {
  EXPECT_EQ(kStart, e->start);
  EXPECT_EQ(kEnd, e->end);
  EXPECT_EQ(32.0, e->span);
  EXPECT_EQ(kAuKmDe405, e->au);
  EXPECT_EQ(81.30056, e->emrat);
  EXPECT_EQ(405, e->de_number);
  EXPECT_EQ(899, e->triples[12][0]);  // librations, after the file's DE number slot
  EXPECT_EQ(10, e->triples[12][1]);
  EXPECT_EQ(4, e->triples[12][2]);
  EXPECT_EQ(1018, e->record_doubles);
  EXPECT_EQ(kRecordBytes, e->record_bytes);
  EXPECT_EQ(0, e->swap);
  EXPECT_EQ(-1, e->cached_record);
  int ncon = e->ncon;
  EXPECT_EQ(e->ncon, ncon);
  EXPECT_GT(ncon, 100);
  EXPECT_EQ(2.959122082855911e-4, FindEphemerisConstant(ncon, names, values, "GMS   "));
  EXPECT_EQ(8.997011346712499e-10, FindEphemerisConstant(ncon, names, values, "GMB   "));
  EXPECT_EQ(2.1886997654259697e-12, FindEphemerisConstant(ncon, names, values, "GM9   "));
  EXPECT_EQ(kAuKmDe405, FindEphemerisConstant(ncon, names, values, "AU    "));
}

TEST_F(Ephemeris, MissingConstantIsNaN) {
  int ncon = e->ncon;
  EXPECT_TRUE(std::isnan(FindEphemerisConstant(ncon, names, values, "GMX   ")));
  // All six characters count: "GMS" without its blanks is not "GMS   ".
  EXPECT_TRUE(std::isnan(FindEphemerisConstant(ncon, names, values, "GMS\0\0\0")));
}

TEST(EphemerisByteOrder, BothOrdersGiveIdenticalResults) {
  JplEphemeris* le = OpenEphemeris(kLittle.c_str(), nullptr, nullptr);
  JplEphemeris* be = OpenEphemeris(kBig.c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, le);
  ASSERT_NE(nullptr, be);
  EXPECT_NE(le->swap, be->swap);
  int checked = 0;
  for (double jd = kStart; jd <= kEnd; jd += 1.37) {
    for (int target = 1; target <= 15; ++target) {
      double a[6], b[6];
      int ra = EphemerisQuery(le, jd, target, target <= 13 ? kEarth : 0, a, 1);
      int rb = EphemerisQuery(be, jd, target, target <= 13 ? kEarth : 0, b, 1);
      ASSERT_EQ(ra, rb);
      ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "body " << target << " at JD " << jd;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
  CloseEphemeris(le);
  CloseEphemeris(be);
}

TEST_F(Ephemeris, RecordBoundaryUsesTheLaterRecordAndIsContinuous) {
  double before[6], at[6];
  ASSERT_EQ(0, EphemerisQuery(e, kBoundary - 1e-9, kMoon, kEarth, before, 0));
  EXPECT_EQ(2, e->cached_record);
  ASSERT_EQ(0, EphemerisQuery(e, kBoundary, kMoon, kEarth, at, 0));
  EXPECT_EQ(3, e->cached_record);
  // The Moon moves 1e-11 AU in 1e-9 day; the series meet to well under a metre.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(before[i], at[i], 1e-11);
}

TEST_F(Ephemeris, LastInstantOfTheFileIsInsideAndAnythingBeyondFails) {
  double out[6];
  ASSERT_EQ(0, EphemerisQuery(e, kEnd, kJupiter, kSun, out, 1));
  EXPECT_EQ(4, e->cached_record);
  EXPECT_GT(std::fabs(out[0]), 1.0);
  for (double jd : {kEnd + 1e-6, kStart - 1e-6, std::nan("")}) {
    for (double& v : out) v = 7.0;
    EXPECT_EQ(-5, EphemerisQuery(e, jd, kJupiter, kSun, out, 1)) << jd;
    for (double v : out) EXPECT_EQ(0.0, v);
  }
  EXPECT_EQ(-1, EphemerisQuery(e, kEnd + 1, kNutations, 0, out, 0));
  EXPECT_EQ(-3, EphemerisQuery(e, kEnd + 1, kLibrations, 0, out, 0));
}

TEST_F(Ephemeris, SameTargetAndCentreReadsNothing) {
  double out[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(0, EphemerisQuery(e, kStart + 3, kMars, kMars, out, 1));
  for (double v : out) EXPECT_EQ(0.0, v);
  EXPECT_EQ(-1, e->cached_record);
  EXPECT_EQ(-6, EphemerisQuery(e, kStart + 3, 0, kMars, out, 0));
  EXPECT_EQ(-6, EphemerisQuery(e, kStart + 3, kMars, 16, out, 0));
}

TEST_F(Ephemeris, BodiesAreConsistentWithEachOther) {
  const double jd = 2460288.5;
  double moon_earth[6], earth_moon[6], sun_earth[6], earth_sun[6], earth_bary[6], sun_bary[6];
  double emb_bary[6], moon_bary[6];
  ASSERT_EQ(0, EphemerisQuery(e, jd, kMoon, kEarth, moon_earth, 1));
  ASSERT_EQ(0, EphemerisQuery(e, jd, kEarth, kMoon, earth_moon, 1));
  ASSERT_EQ(0, EphemerisQuery(e, jd, kSun, kEarth, sun_earth, 1));
  ASSERT_EQ(0, EphemerisQuery(e, jd, kEarth, kSun, earth_sun, 1));
  ASSERT_EQ(0, EphemerisQuery(e, jd, kEarth, kSolarSystemBarycentre, earth_bary, 1));
  ASSERT_EQ(0, EphemerisQuery(e, jd, kSun, kSolarSystemBarycentre, sun_bary, 1));
  ASSERT_EQ(0, EphemerisQuery(e, jd, kEarthMoonBarycentre, kSolarSystemBarycentre, emb_bary, 1));
  ASSERT_EQ(0, EphemerisQuery(e, jd, kMoon, kSolarSystemBarycentre, moon_bary, 1));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(moon_earth[i], -earth_moon[i]);
    EXPECT_NEAR(sun_earth[i], -earth_sun[i], 1e-15);
    EXPECT_NEAR(sun_bary[i], earth_bary[i] + sun_earth[i], 1e-15);
    // The Earth-Moon barycentre divides the Earth-Moon line in the mass ratio.
    double emb = (e->emrat * earth_bary[i] + moon_bary[i]) / (1.0 + e->emrat);
    EXPECT_NEAR(emb_bary[i], emb, 1e-15);
  }
  double distance_km =
      e->au * std::sqrt(moon_earth[0] * moon_earth[0] + moon_earth[1] * moon_earth[1] +
                        moon_earth[2] * moon_earth[2]);
  EXPECT_GT(distance_km, 356000.0);
  EXPECT_LT(distance_km, 407000.0);
}

TEST_F(Ephemeris, VelocitiesMatchTheDerivativeOfPositions) {
  // Five-point central differences over +-1/32 day inside one record: truncation
  // error of order h^4 (below 1e-12 AU/day here). The epochs are exact binary
  // fractions, so that no rounding of jd + h enters the difference.
  const double jd = 2460300.25, h = 1.0 / 64;
  for (int body : {kMercury, kMars, kJupiter, kMoon, kSun}) {
    double pv[6], p[4][6];
    const double offsets[4] = {2 * h, h, -h, -2 * h};
    ASSERT_EQ(0, EphemerisQuery(e, jd, body, kEarth, pv, 1));
    for (int k = 0; k < 4; ++k)
      ASSERT_EQ(0, EphemerisQuery(e, jd + offsets[k], body, kEarth, p[k], 0));
    for (int i = 0; i < 3; ++i) {
      double derivative = (-p[0][i] + 8 * p[1][i] - 8 * p[2][i] + p[3][i]) / (12 * h);
      EXPECT_NEAR(derivative, pv[3 + i], 1e-11) << "body " << body;
    }
  }
}

TEST_F(Ephemeris, NutationsAndLibrations) {
  double out[6];
  ASSERT_EQ(0, EphemerisQuery(e, 2460288.5, kNutations, 0, out, 1));
  // IAU 1980 nutation in longitude and obliquity stay below 20 and 10 arcseconds.
  EXPECT_LT(std::fabs(out[0]), 20.0 / 206264.8);
  EXPECT_LT(std::fabs(out[1]), 10.0 / 206264.8);
  EXPECT_NE(0.0, out[0]);
  ASSERT_EQ(0, EphemerisQuery(e, 2460288.5, kLibrations, 0, out, 0));
  EXPECT_NE(0.0, out[0]);
}

// Writes a copy of the excerpt with int32 values of the header replaced.
std::string PatchedCopy(const umtest::TempDir& dir,
                        std::initializer_list<std::pair<size_t, int32_t>> patches) {
  std::string bytes = umtest::ReadFile(kLittle);
  for (const auto& p : patches) std::memcpy(&bytes[p.first], &p.second, sizeof p.second);
  std::string path = dir.File("patched.405");
  umtest::WriteFile(path, bytes);
  return path;
}
std::string PatchedCopy(const umtest::TempDir& dir, size_t offset, int32_t value) {
  return PatchedCopy(dir, {{offset, value}});
}

constexpr size_t kTriples = 2696;  // 12 triples, the DE number, then the librations

TEST(EphemerisFiles, MissingNutationsOrLibrations) {
  double out[6];
  // A file without the series: taken out of the opened file's layout (taking
  // them out of the header would change the record's size, and the records
  // would no longer stand where the header says: such a file is refused).
  JplEphemeris* e =
      OpenEphemeris(umtest::TestData("data/ephem/de405_2023_le.405").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, e);
  e->triples[11][1] = 0;
  EXPECT_EQ(-2, EphemerisQuery(e, 2460288.5, kNutations, 0, out, 0));
  e->triples[12][1] = 0;
  EXPECT_EQ(-4, EphemerisQuery(e, 2460288.5, kLibrations, 0, out, 0));
  CloseEphemeris(e);
  // The header without nutations over records that hold them: refused.
  umtest::TempDir dir;
  Status why;
  EXPECT_EQ(
      nullptr,
      OpenEphemeris(
          PatchedCopy(dir, {{kTriples + 11 * 12 + 4, 0}, {kTriples + 12 * 12 + 4, 819}}).c_str(),
          nullptr, nullptr, &why));
  EXPECT_NE(std::string::npos, why.cause.find("where the header puts")) << why.cause;
}

TEST(EphemerisFiles, LayoutsThatDoNotFitAreRejected) {
  umtest::TempDir dir;
  struct Patch {
    size_t offset;
    int32_t value;
    const char* why;
  } patches[] = {
      {kTriples + 4, 19, "Mercury series of 19 coefficients"},
      {kTriples + 8, 8, "Mercury in 8 sub-intervals: record over 1018 doubles"},
      {kTriples + 9 * 12, 1000, "Moon block beyond the record"},
      {kTriples + 4 * 12 + 8, 3, "3 sub-intervals"},
      {kTriples + 4, -5, "negative coefficient count"},
      {kTriples + 8, 0x7fffffff, "huge sub-interval count"},
  };
  for (const Patch& p : patches) {
    EXPECT_EQ(nullptr, OpenEphemeris(PatchedCopy(dir, p.offset, p.value).c_str(), nullptr, nullptr))
        << p.why;
  }
  EXPECT_EQ(nullptr, OpenEphemeris(dir.File("none.405").c_str(), nullptr, nullptr));
  umtest::WriteFile(dir.File("empty.405"), "");
  EXPECT_EQ(nullptr, OpenEphemeris(dir.File("empty.405").c_str(), nullptr, nullptr));
  umtest::WriteFile(dir.File("short.405"), std::string(3000, '\x7f'));
  EXPECT_EQ(nullptr, OpenEphemeris(dir.File("short.405").c_str(), nullptr, nullptr));
}

TEST(EphemerisFiles, TruncatedFileEndsWithItsLastWholeRecord) {
  umtest::TempDir dir;
  std::string bytes = umtest::ReadFile(kLittle);
  bytes.resize(4 * kRecordBytes + 1000);  // the last data record is cut short
  umtest::WriteFile(dir.File("cut.405"), bytes);
  JplEphemeris* e = OpenEphemeris(dir.File("cut.405").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, e);
  // Two whole data records: the usable span ends there, whatever the header says.
  EXPECT_EQ(e->start + 2 * e->span, e->end);
  double out[6];
  ASSERT_EQ(0, EphemerisQuery(e, 2460300.0, kMars, kEarth, out, 0));   // record 3
  EXPECT_EQ(-5, EphemerisQuery(e, 2460320.0, kMars, kEarth, out, 0));  // record 4
  for (double v : out) EXPECT_EQ(0.0, v);
  EXPECT_EQ(0, EphemerisQuery(e, 2460300.0, kMars, kEarth, out, 0));
  CloseEphemeris(e);
}

TEST(EphemerisFiles, InsaneHeadersAreRefusedWithAReason) {
  umtest::TempDir dir;
  // Byte offsets of start, end and span in the header record.
  constexpr size_t kStartAt = 2652, kEndAt = 2660, kSpanAt = 2668;
  const struct {
    size_t offset;
    double value;
  } patches[] = {{kSpanAt, HUGE_VAL},     {kSpanAt, 1e-300},  {kSpanAt, 0.0},
                 {kSpanAt, std::nan("")}, {kStartAt, 1e300},  {kEndAt, 1e300},
                 {kEndAt, HUGE_VAL},      {kEndAt, 2400000.5}};
  for (const auto& p : patches) {
    std::string bytes = umtest::ReadFile(kLittle);
    std::memcpy(&bytes[p.offset], &p.value, sizeof p.value);
    umtest::WriteFile(dir.File("bad.405"), bytes);
    Status why;
    EXPECT_EQ(nullptr, OpenEphemeris(dir.File("bad.405").c_str(), nullptr, nullptr, &why))
        << p.offset << " " << p.value;
    EXPECT_EQ("the header's start, end or record span is not sane", why.cause) << p.offset;
  }
  Status why;
  EXPECT_EQ(nullptr, OpenEphemeris(dir.Path().c_str(), nullptr, nullptr, &why));
  EXPECT_EQ("Is a directory", why.cause);
  EXPECT_EQ(StatusCode::kCannotOpen, why.code);
  EXPECT_EQ(dir.Path() + ": Is a directory", why.Text());
  std::string bytes = umtest::ReadFile(kLittle);
  bytes.resize(2 * kRecordBytes + 10);
  umtest::WriteFile(dir.File("header_only.405"), bytes);
  EXPECT_EQ(nullptr, OpenEphemeris(dir.File("header_only.405").c_str(), nullptr, nullptr, &why));
  EXPECT_EQ("holds no whole data record", why.cause);
}

// One interpolation for the nine planets gives the numbers of nine queries, bit
// for bit, in both byte orders, across record boundaries and at the file's ends.
TEST(EphemerisFiles, PlanetsFromOnePassEqualNineQueries) {
  for (const std::string& path : {kLittle, kBig}) {
    JplEphemeris* e = OpenEphemeris(path.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, e);
    for (double jd : {e->start, e->start + 0.3, e->start + e->span, e->start + 31.999,
                      e->start + 47.25, e->end - 1e-6, e->end}) {
      double planets[9][3];
      ASSERT_EQ(0, PlanetsHeliocentric(e, jd, planets)) << jd;
      for (int body = kMercury; body <= kPluto; ++body) {
        double out[6];
        ASSERT_EQ(0, EphemerisQuery(e, jd, body, kSun, out, 0));
        for (int j = 0; j < 3; ++j) EXPECT_EQ(out[j], planets[body - 1][j]) << jd << " " << body;
      }
    }
    double planets[9][3];
    EXPECT_EQ(-5, PlanetsHeliocentric(e, e->end + 1.0, planets));
    CloseEphemeris(e);
  }
}

TEST(EphemerisFiles, TheConstantCountIsTheHeaders) {
  // The count follows start, end and span in the header record (byte 2676).
  const std::string bytes = umtest::ReadFile(kLittle);
  int32_t in_file = 0;
  std::memcpy(&in_file, &bytes[2676], sizeof in_file);
  const EphemerisHandle e(OpenEphemeris(kLittle.c_str(), nullptr, nullptr));
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(in_file, e->ncon);
  EXPECT_GT(in_file, 100);
}

}  // namespace

namespace {

// The layout of DE430 and later (more than 400 constants, 15 series), written
// from the DE405 excerpt by tools/relayout_de.py in both byte orders: every
// constant read (the asteroid masses past the 400th), the two new series read
// past, and every body, nutation and libration the old file's to the bit.
TEST(EphemerisFiles, TheLayoutOfDe430AndLaterReadsAsTheOldOne) {
  if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  umtest::TempDir dir;
  static char old_names[kMaxEphemerisConstants][6], new_names[kMaxEphemerisConstants][6];
  static double old_values[kMaxEphemerisConstants], new_values[kMaxEphemerisConstants];
  JplEphemeris* old = OpenEphemeris(kLittle.c_str(), old_names, old_values);
  ASSERT_NE(nullptr, old);
  for (const char* order : {"little", "big"}) {
    SCOPED_TRACE(order);
    const std::string file = dir.File(std::string("de_") + order + ".440");
    const std::string command = "python3 '" + umtest::TestData("../tools/relayout_de.py") + "' '" +
                                kLittle + "' '" + file + "' --byte-order " + order + " > /dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));
    Status why;
    JplEphemeris* e = OpenEphemeris(file.c_str(), new_names, new_values, &why);
    ASSERT_NE(nullptr, e) << why.cause;
    EXPECT_EQ(420, e->ncon);
    EXPECT_EQ(1242, e->record_doubles);
    EXPECT_EQ(1019, e->triples[13][0]);  // the mantle, after the DE405 layout's 1018 doubles
    EXPECT_EQ(13, e->triples[14][1]);    // TT - TDB
    for (const char* name : {"MA0001", "MA0002", "MA0004", "GMS   ", "CLIGHT", "FIL001"}) {
      const double was = FindEphemerisConstant(old->ncon, old_names, old_values, name);
      const double now = FindEphemerisConstant(e->ncon, new_names, new_values, name);
      if (std::string(name) == "FIL001") {
        EXPECT_EQ(1.0, now);
      } else {
        EXPECT_EQ(was, now) << name;
      }
    }
    // The masses past the 400th constant.
    int ma0001 = -1;
    for (int k = 0; k < e->ncon; ++k)
      if (std::strncmp(new_names[k], "MA0001", 6) == 0) ma0001 = k;
    EXPECT_GE(ma0001, 400);
    for (double jd = kStart; jd <= kEnd; jd += 2.71) {
      for (int target = 1; target <= 15; ++target) {
        double a[6], b[6];
        const int centre = target <= 13 ? kEarth : 0;
        ASSERT_EQ(EphemerisQuery(old, jd, target, centre, a, 1),
                  EphemerisQuery(e, jd, target, centre, b, 1));
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "body " << target << " at JD " << jd;
      }
    }
    CloseEphemeris(e);
  }
  CloseEphemeris(old);
}

}  // namespace
