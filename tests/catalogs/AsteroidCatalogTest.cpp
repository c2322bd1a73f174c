#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "catalogs/AsteroidCatalogReader.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/MpcorbLine.h"
#include "catalogs/OrbitUpdate.h"
#include "catalogs/UncertaintySource.h"
#include "events/UMRunData.h"
#include "support/PlainViews.h"
#include "support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr double kDeg = 0.017453292519943295;
const std::string kExcerpt = umtest::TestData("data/catalogs/astorb_excerpt.dat");
const std::string kExcerptCrLf = umtest::TestData("data/catalogs/astorb_excerpt_crlf.dat");

// The excerpt's first line (Ceres) with some columns replaced.
std::string CeresLine(std::initializer_list<std::pair<int, std::string>> patches = {}) {
  std::string all = umtest::ReadFile(kExcerpt);
  std::string line = all.substr(0, all.find('\n') + 1);
  for (const auto& [offset, text] : patches) line.replace(offset, text.size(), text);
  return line;
}

class AsteroidReader : public ::testing::Test {
 protected:
  ProjectParameters& Params() { return views.parameters; }
  // Runs the reader on `content`; returns what it printed.
  std::string Read(const std::string& content, int* result = nullptr) {
    umtest::WriteFile(dir.File("astorb.dat"), content);
    AsteroidCatalogReader reader(&views.astorb, dir.File("astorb.dat").c_str());
    CaptureStdout();
    int r = reader.Run(&store);
    if (result) *result = r;
    return GetCapturedStdout();
  }
  AsteroidTable* Table() { return store.Asteroids(0); }
  void AddUpdate(int number, double epoch, double m, double major, double minor) {
    OrbitUpdate u;
    u.Number = number;
    u.Epoch = epoch;
    u.MDeg = m;
    u.WDeg = 1.0, u.ODeg = 2.0, u.IDeg = 3.0, u.E = 0.1, u.A = 2.5;
    u.Major = major;
    u.Minor = minor;
    store.Updates()->Add(u);
  }
  umtest::TempDir dir;
  umtest::PlainViews views;
  UMRunData store;
};

// Values of the source (tests/data/catalogs/asteroids_excerpt.json), to the
// precision of the astorb columns: angles 1e-6 deg, E and A 1e-8.
struct SourceRow {
  int index, id;
  const char* name;
  double h, g, diameter, m, w, o, i, e, a;
};
const SourceRow kSource[] = {
    {0, 1, "Ceres             ", 3.33, 0.12, 939.4, 334.3271698971151, 73.53162522557164,
     80.2664361119415, 10.58679512153367, 0.07863575691875528, 2.766619044655007},
    {10, 433, "Eros              ", 10.31, 0.46, 16.84, 358.8212586092838, 178.9325148860407,
     304.2910556026917, 10.82795835269297, 0.2227328427416296, 1.4581505451557},
};

TEST_F(AsteroidReader, ReadsTheConvertedExcerpt) {
  int result = -1;
  EXPECT_EQ(
      "INFO: UMAstOrbReader: Start reading asteroid orbits file. 13 records.\n"
      "\n"
      "INFO: UMAstOrbReader: Asteroid orbits file has been read. 13 records.\n"
      "INFO: UpdatesNumber = 0\n",
      Read(umtest::ReadFile(kExcerpt), &result));
  EXPECT_EQ(0, result);
  ASSERT_EQ(13, Table()->Count());
  for (const SourceRow& s : kSource) {
    const AsteroidRecord* r = Table()->Item(s.index);
    EXPECT_EQ(s.id, r->ID);
    EXPECT_EQ(s.name, r->Name);
    EXPECT_EQ(59800.0, r->ObservationEpoch);  // 2022 August 9, 0h
    EXPECT_NEAR(s.h, r->Brightness, 1e-12);
    EXPECT_NEAR(s.g, r->Slope, 1e-12);
    EXPECT_NEAR(s.diameter, r->Diameter, 0.051);
    EXPECT_NEAR(s.m * kDeg, r->MRad, 5e-7 * kDeg);
    EXPECT_NEAR(s.w * kDeg, r->WRad, 5e-7 * kDeg);
    EXPECT_NEAR(s.o * kDeg, r->ORad, 5e-7 * kDeg);
    EXPECT_NEAR(s.i * kDeg, r->IRad, 5e-7 * kDeg);
    EXPECT_NEAR(s.e, r->E, 5e-9);
    EXPECT_NEAR(s.a, r->A, 5e-9);
    EXPECT_NEAR(0.1 / 3600 * kDeg, r->EphemerisUncertainty, 1e-18);  // the converter's default
  }
  // 699 Hela has no diameter in the source: it comes from H = 11.44.
  EXPECT_EQ(699, Table()->Item(11)->ID);
  EXPECT_NEAR(std::pow(10.0, 3.52 - 0.2 * 11.44), Table()->Item(11)->Diameter, 1e-9);
}

TEST_F(AsteroidReader, CrLfRecordsOf269BytesReadTheSame) {
  Read(umtest::ReadFile(kExcerptCrLf));
  ASSERT_EQ(13, Table()->Count());
  UMRunData other;
  {
    umtest::WriteFile(dir.File("lf.dat"), umtest::ReadFile(kExcerpt));
    AsteroidCatalogReader reader(&views.astorb, dir.File("lf.dat").c_str());
    CaptureStdout();
    reader.Run(&other);
    GetCapturedStdout();
  }
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(other.Asteroids(0)->Item(i)->Name, Table()->Item(i)->Name);
    EXPECT_EQ(other.Asteroids(0)->Item(i)->A, Table()->Item(i)->A);
  }
}

// Records are lines, whatever their length: a longer line shifts no later
// record, a last line without its line end is read, and a stray short line is
// one record that lacks its data (it once shifted every record after it).
TEST_F(AsteroidReader, RecordsAreLinesWhateverTheirLength) {
  const std::string excerpt = umtest::ReadFile(kExcerpt);
  const size_t second = excerpt.find('\n') + 1;
  std::string longer = excerpt;
  longer.insert(second - 1, std::string(500, ' '));  // the first line 500 blanks longer
  longer.pop_back();                                 // the last line without its line end
  Read(longer);
  ASSERT_EQ(13, Table()->Count());
  std::string out = Read(excerpt + "xyz");
  EXPECT_EQ(0u, out.find("INFO: UMAstOrbReader: Start reading asteroid orbits file. 14 records.\n"))
      << out;
  EXPECT_NE(std::string::npos, out.find("Not enough data\n Line 14")) << out;
  EXPECT_EQ(std::string::npos, out.find("Wrong asteroids number"));
  EXPECT_EQ(13, Table()->Count());
}

TEST_F(AsteroidReader, FieldWarningsAndMissingData) {
  // Line 1: no number (silent), no slope; line 2: no mean anomaly (not stored:
  // one line says so, not one a field); line 3: no diameter (silent) and H = 15;
  // line 4: neither diameter nor H.
  std::string content =
      CeresLine({{0, "      "}, {48, "  x  "}}) + CeresLine({{115, "          "}}) +
      CeresLine({{59, "     "}, {42, "15.00"}}) + CeresLine({{59, "     "}, {42, "     "}});
  std::string out = Read(content);
  EXPECT_EQ(
      "INFO: UMAstOrbReader: Start reading asteroid orbits file. 4 records.\n"
      "WARNING: UMAstOrbReader: Slope Line 1\n"
      "WARNING: UMAstOrbReader: Not enough data\n Line 2\n"
      "WARNING: UMAstOrbReader: Brigtness Line 4\n"
      "WARNING: UMAstOrbReader: No diameter and brightness\n"
      "\n"
      "INFO: UMAstOrbReader: Asteroid orbits file has been read. 4 records.\n"
      "INFO: UpdatesNumber = 0\n"
      // The full force model looks for Ceres, Pallas and Vesta: Ceres's lines
      // are Ceres (line 2 lacks its mean anomaly and is passed over).
      "WARNING: UMAstOrbReader:  Asteroid 2 is not in the catalog: the orbits leave out its "
      "pull.\n"
      "WARNING: UMAstOrbReader:  Asteroid 4 is not in the catalog: the orbits leave out its "
      "pull.\n",
      out);
  ASSERT_EQ(3, Table()->Count());
  EXPECT_EQ(0, Table()->Item(0)->ID);
  EXPECT_EQ(0.0, Table()->Item(0)->Slope);
  EXPECT_NEAR(3.311311, Table()->Item(1)->Diameter, 1e-6);  // 10^0.52
  EXPECT_EQ(0.0, Table()->Item(2)->Diameter);
  EXPECT_EQ(0.0, Table()->Item(2)->Brightness);
}

// A tiny gzip of blank lines once filled the disk with the log (40 warnings a
// line): a refused line costs one line, and past 100 such lines only their count.
TEST_F(AsteroidReader, ALogOfBadLinesIsBounded) {
  std::string content = CeresLine({});
  for (int k = 0; k < 5000; ++k) content += "\n";
  const std::string out = Read(content);
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_LT(lines, 230u) << "two lines for each of the first 100, then a count";
  EXPECT_NE(std::string::npos, out.find("WARNING: UMAstOrbReader: Not enough data\n Line 2\n"));
  EXPECT_NE(std::string::npos, out.find("WARNING: UMAstOrbReader: Not enough data\n Line 101\n"));
  EXPECT_EQ(std::string::npos, out.find("Line 102\n"));
  EXPECT_NE(std::string::npos,
            out.find("WARNING: UMAstOrbReader:  4900 more lines with unreadable fields, not "
                     "listed (the first 100 are).\n"))
      << out.substr(out.size() > 600 ? out.size() - 600 : 0);
  EXPECT_EQ(1, Table()->Count());
}

TEST_F(AsteroidReader, UpdatesApplyWithinTheExpiryPeriod) {
  Params().UpdatesExpirePeriod = 730;     // catalog epoch 59800: limit 59070
  AddUpdate(1, 59069.0, 10.0, 0.5, 0.2);  // a day too old
  AddUpdate(1, 59070.0, 20.0, 0.0, 0.0);  // exactly at the limit, no ellipse
  AddUpdate(2, 59500.0, 30.0, 0.2, 0.7);
  AddUpdate(2, 59400.0, 40.0, 0.2, 0.7);  // older than the other update of 2
  AddUpdate(0, 59800.0, 50.0, 0.0, 0.0);  // unnumbered asteroids never take updates
  std::string content = umtest::ReadFile(kExcerpt).substr(0, 3 * 268);
  std::string out = Read(content);
  EXPECT_NE(std::string::npos,
            out.find("INFO: Updates for asteroid 1 Ceres             : M = 20.000000 W = 1.000000 "
                     "O = 2.000000 I = 3.000000 E = 0.100000 A = 2.500000 Epoch = 59070.000000\n"));
  EXPECT_NE(std::string::npos,
            out.find("INFO: Updates for asteroid 2 Pallas            : M = 30.000000"));
  EXPECT_NE(std::string::npos, out.find("INFO: UpdatesNumber = 2\n"));
  ASSERT_EQ(3, Table()->Count());
  EXPECT_EQ(59070.0, Table()->Item(0)->ObservationEpoch);
  EXPECT_NEAR(20.0 * kDeg, Table()->Item(0)->MRad, 1e-15);
  EXPECT_NEAR(0.1 / 3600 * kDeg, Table()->Item(0)->EphemerisUncertainty, 1e-18);  // kept
  EXPECT_NEAR(0.7 / 3600 * kDeg, Table()->Item(1)->EphemerisUncertainty, 1e-18);  // larger axis
  EXPECT_EQ(59800.0, Table()->Item(2)->ObservationEpoch);
}

TEST_F(AsteroidReader, ConfiguredOrbitGoesToItsAsteroidOnly) {
  Params().IfOneAsteroid = 2;
  Params().ObservationEpoch = 60000.0;
  Params().OrbitM = 1.5, Params().OrbitW = 2.5, Params().OrbitO = 3.5, Params().OrbitI = 4.5;
  Params().OrbitE = 0.05, Params().OrbitA = 2.2;
  AddUpdate(2, 59800.0, 30.0, 0.2, 0.7);  // the configured orbit wins over an update
  std::string out = Read(umtest::ReadFile(kExcerpt).substr(0, 3 * 268));
  EXPECT_NE(std::string::npos,
            out.find("INFO: Get orbit elements for asteroid 2 Pallas            : M = 1.500000 "
                     "W = 2.500000 O = 3.500000 I = 4.500000 E = 0.050000 A = 2.200000 "
                     "Epoch = 60000.000000\n"));
  EXPECT_EQ(59800.0, Table()->Item(0)->ObservationEpoch);
  EXPECT_EQ(60000.0, Table()->Item(1)->ObservationEpoch);
  EXPECT_NEAR(1.5 * kDeg, Table()->Item(1)->MRad, 1e-15);
  EXPECT_NEAR(0.7 / 3600 * kDeg, Table()->Item(1)->EphemerisUncertainty, 1e-18);
  EXPECT_EQ(59800.0, Table()->Item(2)->ObservationEpoch);
}

TEST_F(AsteroidReader, OneAsteroidModeReadsItsRecord) {
  Params().AsteroidNumber = 11;
  std::string out = Read(umtest::ReadFile(kExcerpt));
  EXPECT_EQ(
      "INFO: UMAstOrbReader: Start reading one asteroid.\n"
      "INFO: UMAstOrbReader: One asteroid has been read.\n"
      "INFO: UpdatesNumber = 0\n",
      out);
  ASSERT_EQ(1, Table()->Count());
  EXPECT_EQ(433, Table()->Item(0)->ID);
}

TEST_F(AsteroidReader, OneAsteroidBeyondTheFileIsAReadError) {
  Params().AsteroidNumber = 14;
  int result = 0;
  EXPECT_EQ(
      "INFO: UMAstOrbReader: Start reading one asteroid.\n"
      "ERROR: UMAstOrbReader: Read error.\n"
      "ERROR: UMAstOrbReader:  File `" +
          dir.File("astorb.dat") +
          "`: AsteroidNumber 14: the file holds 13 records\n"
          "INFO: UMAstOrbReader: One asteroid has been read.\n"
          "INFO: UpdatesNumber = 0\n",
      Read(umtest::ReadFile(kExcerpt), &result));
  EXPECT_EQ(3, result);
  EXPECT_EQ(0, Table()->Count());
}

struct RangeCase {
  int start, end, count;
  bool warns;
};

class AsteroidRange : public AsteroidReader, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(AsteroidRange, ReadsTheRecordsOfTheRange) {
  const RangeCase& c = GetParam();
  Params().StartAsteroidNumber = c.start;
  Params().EndAsteroidNumber = c.end;
  std::string out = Read(umtest::ReadFile(kExcerpt));
  EXPECT_EQ(c.count, Table()->Count());
  EXPECT_EQ(c.warns, out.find("Wrong asteroids number") != std::string::npos) << out;
  if (c.count > 0) {
    EXPECT_EQ(c.count, Table()->Capacity());
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, AsteroidRange,
                         ::testing::Values(RangeCase{1, 2147483647, 13, false},
                                           RangeCase{2, 2147483647, 12, false},
                                           RangeCase{11, 11, 1, false}, RangeCase{5, 3, 0, false},
                                           RangeCase{14, 20, 0, false}));

TEST_F(AsteroidReader, MissingFileOrDirectoryIsAnErrorNamingThePath) {
  const struct {
    std::string path;
    const char* why;
  } cases[] = {{dir.File("none.dat"), "No such file or directory"}, {dir.Path(), "Is a directory"}};
  for (const auto& c : cases) {
    AsteroidCatalogReader reader(&views.astorb, c.path.c_str());
    CaptureStdout();
    EXPECT_EQ(1, reader.Run(&store));
    EXPECT_EQ(
        "ERROR: UMAstOrbReader: Can't open asteroid orbits file.\n"
        "ERROR: UMAstOrbReader:  File `" +
            c.path + "`: " + c.why + "\n",
        GetCapturedStdout());
  }
}

TEST(AstOrbFile, FieldsBeforeAnyRecordAndShortLines) {
  umtest::TempDir dir;
  umtest::WriteFile(dir.File("a.dat"), "     7 Iris\n");
  AstOrbFile file(dir.File("a.dat").c_str());
  int32_t v = 0;
  double d = 0;
  char text[19];
  EXPECT_EQ(1, file.ParseInt(&v, 0, 6));
  EXPECT_EQ(1, file.CopyText(text, 7, 18));
  EXPECT_EQ(1, file.Seek(0));  // records not counted yet
  int count = 0;
  EXPECT_EQ(1, file.MeasureRecords(&count));  // not open
  ASSERT_EQ(0, file.Open());
  EXPECT_EQ(0, file.MeasureRecords(&count));
  EXPECT_EQ(1, count);
  ASSERT_EQ(0, file.Seek(0));
  ASSERT_EQ(0, file.ReadRecord());
  EXPECT_EQ(0, file.ParseInt(&v, 0, 6));
  EXPECT_EQ(7, v);
  EXPECT_EQ(2, file.ParseInt(nullptr, 0, 6));
  EXPECT_EQ(3, file.ParseDouble(&d, 42, 5));  // beyond the short line
  EXPECT_EQ(0, file.CopyText(text, 7, 18));
  EXPECT_STREQ("Iris", text);
}

// The sample record of Lowell's own description of astorb.dat (Ceres, 1996):
// every column where the reader takes it, the current uncertainty written as
// 2.3E-02.
TEST_F(AsteroidReader, ReadsLowellsSampleRecord) {
  int result = -1;
  Read(umtest::ReadFile(umtest::TestData("data/catalogs/astorb_lowell_ceres.dat")), &result);
  ASSERT_EQ(0, result);
  ASSERT_EQ(1, Table()->Count());
  const AsteroidRecord* a = Table()->Item(0);
  EXPECT_EQ(1, a->ID);
  EXPECT_EQ("Ceres", TrimmedName(*a));
  EXPECT_DOUBLE_EQ(3.34, a->Brightness);
  EXPECT_DOUBLE_EQ(0.12, a->Slope);
  EXPECT_DOUBLE_EQ(913.0, a->Diameter);
  EXPECT_EQ(50200.0, a->ObservationEpoch);  // 1996 April 27
  EXPECT_NEAR(80.477333 * kDeg, a->MRad, 1e-12);
  EXPECT_NEAR(71.802404 * kDeg, a->WRad, 1e-12);
  EXPECT_NEAR(80.659857 * kDeg, a->ORad, 1e-12);
  EXPECT_NEAR(10.600303 * kDeg, a->IRad, 1e-12);
  EXPECT_DOUBLE_EQ(0.07604100, a->E);
  EXPECT_DOUBLE_EQ(2.76788714, a->A);
  EXPECT_NEAR(0.023 / 3600 * kDeg, a->EphemerisUncertainty, 1e-15);
  EXPECT_EQ(kUncertaintyCatalog, a->UncertaintySource);
  // Its rate of change 1.4E-04"/day from its date, 1996 April 16.
  EXPECT_NEAR(1.4e-4 / 3600 * kDeg, a->UncertaintyRateRadPerDay, 1e-18);
  EXPECT_EQ(50189.0, a->UncertaintyDateMjd);
}

// MPCORB.DAT as the MPC publishes it: real lines quoted from the file (Ceres and
// Pallas of 2024 with the file's header, and Ceres of 2014 after a blank line),
// its packed numbers and epochs, told apart from astorb.dat by its content.
TEST_F(AsteroidReader, MpcorbLinesAreReadAsTheirColumnsSay) {
  const std::string excerpt =
      umtest::ReadFile(umtest::TestData("data/catalogs/mpcorb_excerpt.dat"));
  int result = -1;
  Read(excerpt, &result);
  ASSERT_EQ(0, result);
  ASSERT_EQ(3, Table()->Count());
  const AsteroidRecord* ceres = Table()->Item(0);
  EXPECT_EQ(1, ceres->ID);
  EXPECT_EQ("Ceres", TrimmedName(*ceres));
  EXPECT_EQ(60400.0, ceres->ObservationEpoch);  // K243V: 2024 March 31
  EXPECT_NEAR(102.95074 * kDeg, ceres->MRad, 1e-12);
  EXPECT_NEAR(73.36090 * kDeg, ceres->WRad, 1e-12);
  EXPECT_NEAR(80.25352 * kDeg, ceres->ORad, 1e-12);
  EXPECT_NEAR(10.58760 * kDeg, ceres->IRad, 1e-12);
  EXPECT_DOUBLE_EQ(0.0790273, ceres->E);
  EXPECT_DOUBLE_EQ(2.7670775, ceres->A);
  EXPECT_DOUBLE_EQ(3.34, ceres->Brightness);
  EXPECT_DOUBLE_EQ(0.15, ceres->Slope);
  EXPECT_NEAR(std::pow(10.0, 3.52 - 0.2 * 3.34), ceres->Diameter, 1e-9);  // from H
  EXPECT_EQ(kUncertaintyFromU, ceres->UncertaintySource);
  EXPECT_NEAR(0.1 / 3600 * kDeg, ceres->EphemerisUncertainty, 1e-15);  // U 0
  EXPECT_EQ(2, Table()->Item(1)->ID);
  EXPECT_EQ(56600.0, Table()->Item(2)->ObservationEpoch);  // K13B4: 2013 November 4
  // The same file compressed: the same orbits.
  const std::string gz = dir.File("MPCORB.DAT.gz");
  gzFile f = gzopen(gz.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  gzwrite(f, excerpt.data(), static_cast<unsigned>(excerpt.size()));
  gzclose(f);
  UMRunData again;
  AsteroidCatalogReader reader(&views.astorb, gz.c_str());
  CaptureStdout();
  ASSERT_EQ(0, reader.Run(&again));
  GetCapturedStdout();
  ASSERT_EQ(3, again.Asteroids(0)->Count());
  EXPECT_EQ(ceres->MRad, again.Asteroids(0)->Item(0)->MRad);
  EXPECT_EQ(Table()->Item(2)->A, again.Asteroids(0)->Item(2)->A);
}

// The packed forms and U, from the MPC's descriptions.
TEST(MpcorbLine, PackedNumbersEpochsAndU) {
  const std::pair<const char*, long> numbers[] = {{"00001", 1},
                                                  {"99999", 99999},
                                                  {"A0000", 100000},
                                                  {"a7943", 367943},
                                                  {"z9999", 619999},
                                                  {"~0000", 620000},
                                                  {"~000z", 620061},
                                                  {"K14A00A", -1},
                                                  {"0001x", -1},
                                                  {"~1ar2", 1000000},  // the first of seven digits
                                                  {"~zzzz", 620000 + 62L * 62 * 62 * 62 - 1}};
  for (const auto& [packed, number] : numbers)
    EXPECT_EQ(number, UnpackedMpcNumber(packed)) << packed;
  int y = 0, m = 0, d = 0;
  ASSERT_TRUE(UnpackedMpcEpoch("K243V", &y, &m, &d));
  EXPECT_EQ(2024 * 10000 + 3 * 100 + 31, y * 10000 + m * 100 + d);
  ASSERT_TRUE(UnpackedMpcEpoch("J9611", &y, &m, &d));
  EXPECT_EQ(1996 * 10000 + 1 * 100 + 1, y * 10000 + m * 100 + d);
  for (const char* bad : {"K24DV", "L2431", "K2430", "K24", "K2A31"})
    EXPECT_FALSE(UnpackedMpcEpoch(bad, &y, &m, &d)) << bad;
  EXPECT_DOUBLE_EQ(0.1, SkyUncertaintyOfU('0'));
  EXPECT_NEAR(64800.0, SkyUncertaintyOfU('9'), 1e-6);
  EXPECT_NEAR(std::pow(648000.0, 5.0 / 9.0) / 10, SkyUncertaintyOfU('5'), 1e-9);
  EXPECT_EQ(SkyUncertaintyOfU('9'), SkyUncertaintyOfU(' '));
}

// Numbers from 1,000,000 on (the packed ~ form) keep all their digits: once
// cut to six, ~1ar2 became (100000), a real asteroid's number.
TEST_F(AsteroidReader, AnMpcorbNumberOfSevenDigitsIsKept) {
  std::string excerpt = umtest::ReadFile(umtest::TestData("data/catalogs/mpcorb_excerpt.dat"));
  excerpt.replace(excerpt.find("00002 "), 5, "~1ar2");
  int result = -1;
  Read(excerpt, &result);
  ASSERT_EQ(0, result);
  ASSERT_EQ(3, Table()->Count());
  EXPECT_EQ(1000000, Table()->Item(1)->ID);
  EXPECT_EQ("Pallas", TrimmedName(*Table()->Item(1)));
}

// A damaged MPCORB field is an error naming the file, its line and the column.
TEST_F(AsteroidReader, ADamagedMpcorbLineNamesItsColumn) {
  std::string excerpt = umtest::ReadFile(umtest::TestData("data/catalogs/mpcorb_excerpt.dat"));
  const size_t pallas = excerpt.find("00002 ");
  struct Case {
    size_t column;  // 1-based in the line
    std::string text, expected;
  } cases[] = {
      {21, "K24?V", "line 11: column Epoch (21-25): 'K24?V' is not a packed date"},
      {74, "x", "line 11: column e (71-79): '0.2x03399' is not a number"},
      {71, "0x1p-2   ", "line 11: column e (71-79): '0x1p-2   ' is not a number"},
      // Once read as an asteroid without a number, an #Obs of 1e300 as a count.
      {1, "0000x", "line 11: column Number (1-7): '0000x  ' is not a packed number"},
      {1, "000022", "line 11: column Number (1-7): '000022 ' is neither a packed number nor"},
      {118, "1e300", "line 11: column #Obs (118-122): '1e300' is not a count of observations"},
      {118, "-5   ", "line 11: column #Obs (118-122): '-5   ' is not a count of observations"},
  };
  for (const Case& c : cases) {
    std::string damaged = excerpt;
    damaged.replace(pallas + c.column - 1, c.text.size(), c.text);
    umtest::WriteFile(dir.File("MPCORB.DAT"), damaged);
    UMRunData fresh;  // each case's own table
    AsteroidCatalogReader reader(&views.astorb, dir.File("MPCORB.DAT").c_str());
    CaptureStdout();
    const int result = reader.Run(&fresh);
    const std::string said = GetCapturedStdout();
    EXPECT_NE(0, result) << c.expected;
    EXPECT_NE(std::string::npos, said.find(c.expected)) << said;
  }
}

// Values no asteroid has, in the columns of Lowell's astorb.dat: a diameter
// or an H is taken as unknown with a warning (the orbit is still good); an
// orbit's size, an uncertainty or its rate refuse the line. The real-ish
// catalog's 3806 lines hold H -1.21 to 11.99, diameters 7.1 to 939.4 km, a
// 1.46 to 656 AU, CEU 0.10 and rate 0.00: all within.
TEST_F(AsteroidReader, ValuesNoAsteroidHasAreRefusedByTheirColumn) {
  struct Case {
    int offset;  // from 0
    std::string text;
    bool refused;
    std::string said;  // the line printed after "File `...astorb.dat`: "
  };
  const Case cases[] = {
      {59, "1e300", false,
       "line 1: column Diameter (60-64): 1e+300 km is not a diameter (above 0, below 10000); "
       "taken as unknown."},
      {59, "  -50", false,
       "line 1: column Diameter (60-64): -50 km is not a diameter (above 0, below 10000); taken as "
       "unknown."},
      {59, "    0", false,
       "line 1: column Diameter (60-64): 0 km is not a diameter (above 0, below 10000); taken as "
       "unknown."},
      {42, "-1e99", false,
       "line 1: column H (43-47): -1e+99 is not an absolute magnitude (-10 to 40); taken as "
       "unknown."},
      {169, "1e300       ", true, "line 1: semimajor axis 1e+300 AU is not below 10000"},
      {191, "1.0e300", true,
       "line 1: column CEU (192-198): 1e+300 arcsec is not an ephemeris uncertainty (0 to below "
       "1e6)"},
      {191, "  -1.00", true,
       "line 1: column CEU (192-198): -1 arcsec is not an ephemeris uncertainty (0 to below 1e6)"},
      {199, " 1000.00", true,
       "line 1: column CEU rate (200-207): 1000 arcsec/day is not an uncertainty's rate (0 to "
       "below 100)"},
      // The bounds' own values that are an asteroid's.
      {59, " 9999", false, ""},
      {42, "40.00", false, ""},
      {191, "9999.99", false, ""},
      {199, "   99.99", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    umtest::WriteFile(dir.File("astorb.dat"), CeresLine({{c.offset, c.text}}));
    UMRunData fresh;  // each case's own table
    AsteroidCatalogReader reader(&views.astorb, dir.File("astorb.dat").c_str());
    CaptureStdout();
    const int result = reader.Run(&fresh);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(c.refused ? 3 : 0, result);
    if (c.said.empty()) {
      EXPECT_EQ(std::string::npos, out.find("astorb.dat`: line")) << out;
    } else {
      const std::string line = std::string(c.refused ? "ERROR" : "WARNING") +
                               ": UMAstOrbReader:  File `" + dir.File("astorb.dat") +
                               "`: " + c.said + "\n";
      EXPECT_NE(std::string::npos, out.find(line)) << out;
    }
    if (c.refused) continue;
    ASSERT_EQ(1, fresh.Asteroids(0)->Count());
    const AsteroidRecord& ceres = *fresh.Asteroids(0)->Item(0);
    if (c.offset == 59 && !c.said.empty()) {  // unknown: from H 3.33
      EXPECT_NEAR(std::pow(10.0, 3.52 - 0.2 * 3.33), ceres.Diameter, 1e-9);
    }
    if (c.offset == 42 && !c.said.empty()) {
      EXPECT_EQ(0.0, ceres.Brightness);
    }
  }
}

// A compressed catalog that is not gzip to its last byte says what is wrong
// with it, never that it holds no record; members one after another are one file.
TEST_F(AsteroidReader, ADamagedOrPaddedGzipCatalogSaysSo) {
  const std::string plain = umtest::ReadFile(kExcerpt);
  auto compressed = [&](const std::string& text) {
    const std::string gz = dir.File("member.gz");
    gzFile f = gzopen(gz.c_str(), "wb");
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
    return umtest::ReadFile(gz);
  };
  const std::string whole = compressed(plain);
  const size_t half = plain.find('\n', plain.size() / 2) + 1;
  std::string flipped = whole;
  flipped[whole.size() / 2] = static_cast<char>(flipped[whole.size() / 2] ^ 0x55);
  struct Case {
    const char* name;
    std::string bytes;
    std::string said;  // "" when read
  };
  const Case cases[] = {
      {"whole", whole, ""},
      {"two members", compressed(plain.substr(0, half)) + compressed(plain.substr(half)), ""},
      {"trailing garbage", whole + "garbage",
       "data after the gzip stream (at byte " + std::to_string(whole.size() + 1) + ")"},
      {"trailing zeros", whole + std::string(512, '\0'),
       "data after the gzip stream (at byte " + std::to_string(whole.size() + 1) + ")"},
      {"a byte changed", flipped, "damaged gzip stream (near byte"},
      {"cut short", whole.substr(0, whole.size() - 20),
       "the compressed file is cut short or damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("astorb.dat.gz");
    umtest::WriteFile(path, c.bytes);
    UMRunData fresh;
    AsteroidCatalogReader reader(&views.astorb, path.c_str());
    CaptureStdout();
    const int result = reader.Run(&fresh);
    const std::string out = GetCapturedStdout();
    if (c.said.empty()) {
      EXPECT_EQ(0, result) << out;
      EXPECT_GT(fresh.Asteroids(0)->Count(), 10);
      continue;
    }
    EXPECT_NE(0, result);
    EXPECT_NE(std::string::npos, out.find("ERROR: UMAstOrbReader:  File `" + path + "`: " + c.said))
        << out;
    EXPECT_EQ(std::string::npos, out.find("holds no record")) << out;
  }
}

// An update with a covariance labels the record's sigmas "covariance"; what
// stands behind it (the update's ellipse, else the catalog's figure) is the
// source of an event that falls back on it, and of the configured orbit's,
// which takes no covariance.
TEST_F(AsteroidReader, ACovarianceKeepsTheSourceOfItsFallback) {
  struct Case {
    const char* name;
    double major, minor;  // the update's ellipse, arcsec (0: none)
    int configured;       // IfOneAsteroid
    uint8_t source, fallback;
    double sigma_arcsec, minor_arcsec;  // NaN: a circle
  };
  const Case cases[] = {
      // The excerpt's line counts no observations: its figure is a placeholder
      // (the configured orbit's was once labelled "catalog").
      {"no ellipse", 0.0, 0.0, 0, kUncertaintyCovariance, kUncertaintyPlaceholder, 0.1, NAN},
      {"an ellipse", 0.2, 0.7, 0, kUncertaintyCovariance, kUncertaintyUpdate, 0.7, 0.2},
      {"configured, no ellipse", 0.0, 0.0, 1, kUncertaintyPlaceholder, 0, 0.1, NAN},
      {"configured, an ellipse", 0.2, 0.7, 1, kUncertaintyUpdate, 0, 0.7, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UMRunData fresh;
    OrbitUpdate u;
    u.Number = 1, u.Epoch = 59800.0, u.MDeg = 10.0, u.WDeg = 1.0, u.ODeg = 2.0, u.IDeg = 3.0;
    u.E = 0.1, u.A = 2.5, u.Major = c.major, u.Minor = c.minor;
    u.Covariance = std::make_shared<OrbitCovariance>();
    fresh.Updates()->Add(u);
    Params().IfOneAsteroid = c.configured;
    Params().ObservationEpoch = 60000.0;
    Params().OrbitE = 0.05, Params().OrbitA = 2.2;
    umtest::WriteFile(dir.File("astorb.dat"), CeresLine({}));
    AsteroidCatalogReader reader(&views.astorb, dir.File("astorb.dat").c_str());
    CaptureStdout();
    ASSERT_EQ(0, reader.Run(&fresh));
    GetCapturedStdout();
    const AsteroidRecord& ceres = *fresh.Asteroids(0)->Item(0);
    EXPECT_EQ(c.source, ceres.UncertaintySource);
    EXPECT_EQ(c.configured == 0, ceres.Covariance != nullptr);
    EXPECT_EQ(c.fallback, ceres.FallbackUncertaintySource);
    EXPECT_NEAR(c.sigma_arcsec / 3600 * kDeg, ceres.EphemerisUncertainty, 1e-18);
    if (std::isnan(c.minor_arcsec)) {
      EXPECT_TRUE(std::isnan(ceres.UncertaintyMinorRad));
    } else {
      EXPECT_NEAR(c.minor_arcsec / 3600 * kDeg, ceres.UncertaintyMinorRad, 1e-18);
    }
  }
}

}  // namespace
