#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "base/LittleEndian.h"
#include "catalogs/StarCatalogReader.h"
#include "events/UMRunData.h"
#include "starindex/StarStore.h"
#include "support/PlainViews.h"
#include "support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr double kDeg = 0.017453292519943295;
constexpr double kMas = kDeg / 3600.0 / 1000.0;

std::string Record(int32_t ra, float pm_ra, int32_t dec, float pm_dec, int16_t parallax, int16_t mv,
                   uint8_t catalogue, int32_t number) {
  unsigned char b[kStarRecordBytes];
  PutLittleEndian(b + 0, ra);
  PutLittleEndian(b + 4, pm_ra);
  PutLittleEndian(b + 8, dec);
  PutLittleEndian(b + 12, pm_dec);
  PutLittleEndian(b + 16, parallax);
  PutLittleEndian(b + 18, mv);
  PutLittleEndian<int16_t>(b + 20, static_cast<int16_t>(mv + 50));
  b[22] = catalogue;
  PutLittleEndian(b + 23, number);
  return std::string(reinterpret_cast<char*>(b), sizeof b);
}

class StarReader : public ::testing::Test {
 protected:
  ProjectParameters& Params() { return views.parameters; }
  std::string Read(const std::string& content, int* result = nullptr) {
    umtest::WriteFile(dir.File("Tycho2.dat"), content);
    StarCatalogReader reader(&views.tycho, dir.File("Tycho2.dat").c_str());
    CaptureStdout();
    int r = reader.Run(&store);
    if (result) *result = r;
    return GetCapturedStdout();
  }
  StarStore* Stars() { return store.Stars(0); }
  umtest::TempDir dir;
  umtest::PlainViews views;
  UMRunData store;
};

TEST_F(StarReader, ExcerptReadsBackTheSourceStars) {
  std::string out = Read(umtest::ReadFile(umtest::TestData("data/catalogs/tycho2_excerpt.dat")));
  EXPECT_EQ(
      "INFO: UMTychoReader: Start reading star catalog file. 300 records.\n"
      "\n"
      "INFO: UMTychoReader: Star catalog file has been read. 300 records.\n",
      out);
  ASSERT_EQ(300, Stars()->Count());
  // The source lines, parsed here on their own: RA hhmmss.ss, Dec sddmmss.s, pmRA
  // (great circle) and pmDec in mas/yr, parallax in mas, V magnitude.
  std::ifstream source(umtest::TestData("data/catalogs/stars_excerpt.txt"));
  int n = 0;
  for (std::string line; std::getline(source, line);) {
    if (line.empty() || line[0] == '#') continue;
    const StarRecord* s = Stars()->Item(n++);
    ASSERT_NE(nullptr, s);
    double ra = (std::stoi(line.substr(0, 2)) * 15.0 + std::stoi(line.substr(2, 2)) / 4.0 +
                 std::stod(line.substr(4, 5)) / 240.0) *
                kDeg;
    double dec = (std::stoi(line.substr(11, 2)) + std::stoi(line.substr(13, 2)) / 60.0 +
                  std::stod(line.substr(15, 4)) / 3600.0) *
                 kDeg * (line[10] == '-' ? -1 : 1);
    double pm_ra = std::stod(line.substr(20, 9)) * kMas;
    double pm_dec = std::stod(line.substr(29, 9)) * kMas;
    double parallax = std::stod(line.substr(38, 7)) * kMas;
    double v = std::stod(line.substr(45, 6));
    EXPECT_EQ(n, LegacyNumber(s->Id));
    EXPECT_EQ(0, s->Id.Catalogue);
    // Positions are stored in 1e-7 degree; motions as floats; parallax in 0.1 mas.
    EXPECT_NEAR(ra, s->RA(), 0.51e-7 * kDeg) << line;
    EXPECT_NEAR(dec, s->Dec(), 0.51e-7 * kDeg) << line;
    EXPECT_NEAR(pm_ra, static_cast<double>(s->PmRaCoordRadYr) * std::cos(dec),
                1e-6 * std::fabs(pm_ra) + 1e-15)
        << line;
    EXPECT_NEAR(pm_dec, s->PmDecRadYr, 1e-6 * std::fabs(pm_dec) + 1e-15) << line;
    EXPECT_NEAR(parallax, s->ParallaxRad, 0.051 * kMas) << line;
    EXPECT_EQ(std::lround(v * 100), s->Mv) << line;
  }
  EXPECT_EQ(300, n);
}

TEST_F(StarReader, PartialRecordAtTheEndOnlyWarnsAboutTheLength) {
  std::string file = Record(0, 0, 0, 0, 0, 500, 1, 1) + Record(1, 0, 1, 0, 0, 600, 1, 2) + "12345";
  std::string out = Read(file);
  EXPECT_EQ(
      "WARNING: UMTychoReader: Wrong file length\n"
      "INFO: UMTychoReader: Start reading star catalog file. 2 records.\n"
      "\n"
      "INFO: UMTychoReader: Star catalog file has been read. 2 records.\n",
      out);
  EXPECT_EQ(2, Stars()->Count());
}

TEST_F(StarReader, FieldConversions) {
  Read(Record(-1800000000, 1.5f, -900000000, -0.25f, 7684, 1234, 130, 77) +
       Record(1799999999, 0, 900000000, 0, -20, -150, 2, 78));
  ASSERT_EQ(2, Stars()->Count());
  const StarRecord* a = Stars()->Item(0);
  EXPECT_EQ(0.0, a->RA());
  EXPECT_DOUBLE_EQ(-M_PI / 2, a->Dec());
  EXPECT_FLOAT_EQ(static_cast<float>(1.5 / 3600 * kDeg), a->PmRaCoordRadYr);
  EXPECT_FLOAT_EQ(static_cast<float>(-0.25 / 3600 * kDeg), a->PmDecRadYr);
  EXPECT_FLOAT_EQ(static_cast<float>(0.7684 / 3600 * kDeg), a->ParallaxRad);  // Proxima's
  EXPECT_EQ(1234, a->Mv);
  EXPECT_EQ(130, a->Id.Catalogue);
  EXPECT_EQ(77, LegacyNumber(a->Id));
  const StarRecord* b = Stars()->Item(1);
  EXPECT_LT(b->RA(), 2 * M_PI);
  EXPECT_NEAR(2 * M_PI, b->RA(), 1e-8);
  EXPECT_EQ(-150, b->Mv);
}

TEST_F(StarReader, MaxMvKeepsStarsAtTheLimit) {
  Params().MaxMv = 10.0;
  std::string out = Read(Record(0, 0, 0, 0, 0, 1000, 1, 1) + Record(0, 0, 0, 0, 0, 1001, 1, 2));
  ASSERT_EQ(1, Stars()->Count());
  EXPECT_EQ(1, LegacyNumber(Stars()->Item(0)->Id));
  EXPECT_NE(std::string::npos, out.find("has been read. 2 records.\n"));  // read, not kept
}

TEST_F(StarReader, OneStarFromTheConfiguration) {
  Params().IfOneStar = 7;
  Params().RA_Hour = 5, Params().RA_Min = 30, Params().RA_Sec = 15.25;
  Params().Dec_Deg = 0, Params().Dec_Min = -12, Params().Dec_Sec = 30.0;
  Params().pmRA = 0.125, Params().pmDec = -0.5;
  Params().OneStarCatalog = 2;
  Params().OneStarMv = 8.29;
  Params().OneStarParallax = 0.01;
  int result = -1;
  EXPECT_EQ("RA = 5 30 15.250 pmRA = 0.1250000000 Dec = 0 -12 30.000 pmDec = -0.5000000000\n",
            Read("", &result));
  EXPECT_EQ(0, result);
  ASSERT_EQ(1, Stars()->Count());
  const StarRecord* s = Stars()->Item(0);
  EXPECT_EQ(7, LegacyNumber(s->Id));
  EXPECT_EQ(828, s->Mv);  // 8.29 * 100 is just below 829
  EXPECT_EQ(2, s->Id.Catalogue);
  // Held, as the catalog's own stars, to 1e-7 degree.
  EXPECT_NEAR((5 + 30 / 60.0 + 15.25 / 3600) * 15 * kDeg, s->RA(), 0.51e-7 * kDeg);
  EXPECT_NEAR(-(12 / 60.0 + 30 / 3600.0) * kDeg, s->Dec(), 0.51e-7 * kDeg);
  EXPECT_FLOAT_EQ(static_cast<float>(0.01 / 3600 * kDeg), s->ParallaxRad);
}

TEST_F(StarReader, OneStarIntoAFullStoreFails) {
  store.Stars(0);  // a store already made with no room
  Params().IfOneStar = 1;
  int result = -1;
  EXPECT_EQ("WARNING: UMTychoReader: Too many stars\n", Read("", &result));
  EXPECT_EQ(6, result);
}

TEST_F(StarReader, MissingFileOrDirectoryIsAnErrorNamingThePath) {
  for (const std::string& path : {dir.File("none.dat"), dir.Path()}) {
    StarCatalogReader reader(&views.tycho, path.c_str());
    CaptureStdout();
    EXPECT_EQ(1, reader.Run(&store));
    const char* why = path == dir.Path() ? "Is a directory" : "No such file or directory";
    EXPECT_EQ(
        "ERROR: UMTychoReader: Can't open star catalog file.\n"
        "ERROR: UMTychoReader:  File `" +
            path + "`: " + why + "\n",
        GetCapturedStdout());
  }
}

TEST(CatalogueName, ByLowByte) {
  EXPECT_STREQ("UNKNOWN", CatalogueName(0));
  EXPECT_STREQ("TYC", CatalogueName(1));
  EXPECT_STREQ("HIP", CatalogueName(2));
  EXPECT_STREQ("UCAC2", CatalogueName(130));
  EXPECT_STREQ("HIP", CatalogueName(258));
  EXPECT_STREQ("TYC", CatalogueName(255));
}

}  // namespace
