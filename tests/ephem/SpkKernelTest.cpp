// SPK kernels: one written from the DE405 excerpt by tools/de_to_spk.py gives
// the DE file's bodies, agrees with an independent reader (Debian's
// python3-jplephem), and damaged kernels are refused with what is wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ephem/JplEphemeris.h"
#include "ephem/SpkKernel.h"
#include "support/TestSupport.h"

namespace {

const std::string kDe = umtest::TestData("data/ephem/de405_2022_2024.405");

class Spk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    path = dir.File("de405.bsp");
    const std::string command = "python3 '" + umtest::TestData("../tools/de_to_spk.py") + "' '" +
                                kDe + "' '" + path + "' > /dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));
  }
  umtest::TempDir dir;
  std::string path;
};

// Through OpenEphemeris, the kernel is told apart by its first bytes and gives
// every body of the DE file (km: the two carry other AUs).
TEST_F(Spk, GivesTheBodiesOfTheDeFileItWasWrittenFrom) {
  static char names[kMaxEphemerisConstants][6];
  static double values[kMaxEphemerisConstants];
  Status why;
  JplEphemeris* spk = OpenEphemeris(path.c_str(), names, values, &why);
  ASSERT_NE(nullptr, spk) << why.cause;
  JplEphemeris* de = OpenEphemeris(kDe.c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, de);
  EXPECT_EQ(de->start, spk->start);
  EXPECT_EQ(de->end, spk->end);
  EXPECT_EQ(149597870.7, spk->au);  // DE440's constants for what the kernel lacks
  EXPECT_EQ(0.295912208284119560e-03, FindEphemerisConstant(spk->ncon, names, values, "GMS   "));
  double worst = 0, worst_v = 0;
  for (double jd = de->start; jd <= de->end; jd += 3.17) {
    for (int target = 1; target <= 13; ++target) {
      if (target == kSolarSystemBarycentre) continue;
      double a[6], b[6];
      ASSERT_EQ(0, EphemerisQuery(de, jd, target, kSolarSystemBarycentre, a, 1));
      ASSERT_EQ(0, EphemerisQuery(spk, jd, target, kSolarSystemBarycentre, b, 1));
      for (int j = 0; j < 3; ++j) {
        worst = std::max(worst, std::fabs(a[j] * de->au - b[j] * spk->au));
        worst_v = std::max(worst_v, std::fabs(a[j + 3] * de->au - b[j + 3] * spk->au) / 86400);
      }
    }
  }
  // The Earth from the barycentre and the Moon uses the mass ratio: DE440's
  // against DE405's moves it. Measured 0.00049 km and 1.33e-9 km/s.
  RecordProperty("worst_km", std::to_string(worst));
  EXPECT_LT(worst, 0.001) << "km";
  EXPECT_LT(worst_v, 2.7e-9) << "km/s";
  // The same kernel big-endian ("BIG-IEEE"): the same numbers to the bit.
  const std::string big = dir.File("de405_be.bsp");
  ASSERT_EQ(0, std::system(("python3 '" + umtest::TestData("../tools/de_to_spk.py") + "' '" + kDe +
                            "' '" + big + "' --byte-order big > /dev/null")
                               .c_str()));
  JplEphemeris* spk_be = OpenEphemeris(big.c_str(), nullptr, nullptr, &why);
  ASSERT_NE(nullptr, spk_be) << why.cause;
  for (double jd = de->start; jd <= de->end; jd += 7.3) {
    double a[6], b[6];
    ASSERT_EQ(0, EphemerisQuery(spk, jd, kMoon, kEarth, a, 1));
    ASSERT_EQ(0, EphemerisQuery(spk_be, jd, kMoon, kEarth, b, 1));
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << jd;
  }
  CloseEphemeris(spk_be);
  // No nutations in a kernel: the query says so (the frames take IAU 2000B).
  double out[6];
  EXPECT_EQ(-2, EphemerisQuery(spk, 2460290.5, kNutations, 0, out, 0));
  CloseEphemeris(spk);
  CloseEphemeris(de);
}

// jplephem reads the same kernel: each body's chain to the barycentre agrees
// with SpkKernel's. Measured 1.2e-7 km at most (jplephem splits the date in two
// doubles, SpkKernel takes TDB seconds).
TEST_F(Spk, AgreesWithJplephem) {
  if (std::system("/usr/bin/python3 -c 'import jplephem' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no python3-jplephem";
  const double jds[] = {2459761.3, 2460000.75, 2460290.3, 2460527.9};
  const std::string script =
      "import sys\n"
      "from jplephem.spk import SPK\n"
      "k = SPK.open(sys.argv[1])\n"
      "chains = {1: [(0, 1)], 5: [(0, 5)], 10: [(0, 10)], 3: [(0, 3)], 301: [(0, 3), (3, 301)],"
      " 399: [(0, 3), (3, 399)]}\n"
      "for jd in map(float, sys.argv[2:]):\n"
      "    for body, chain in sorted(chains.items()):\n"
      "        p = sum(k[c, t].compute(jd) for c, t in chain)\n"
      "        print(body, jd, '%.9f %.9f %.9f' % tuple(p))\n";
  umtest::WriteFile(dir.File("jpl.py"), script);
  std::string command = "/usr/bin/python3 '" + dir.File("jpl.py") + "' '" + path + "'";
  for (double jd : jds) {
    char text[32];
    std::snprintf(text, sizeof text, " %.6f", jd);
    command += text;
  }
  command += " > '" + dir.File("jpl.txt") + "'";
  ASSERT_EQ(0, std::system(command.c_str()));
  SpkKernel kernel;
  ASSERT_TRUE(kernel.Open(path)) << kernel.Error();
  std::istringstream lines(umtest::ReadFile(dir.File("jpl.txt")));
  int body = 0, count = 0;
  double jd = 0, worst = 0;
  double p[3];
  while (lines >> body >> jd >> p[0] >> p[1] >> p[2]) {
    double state[6];
    ASSERT_TRUE(kernel.Barycentric(body, (jd - 2451545.0) * 86400.0, state));
    for (int j = 0; j < 3; ++j) worst = std::max(worst, std::fabs(state[j] - p[j]));
    ++count;
  }
  EXPECT_EQ(24, count);
  EXPECT_LT(worst, 2.4e-7) << "km";
}

// Damaged kernels: the file record, the summary chain, a segment's addresses
// and its directory each refused with what is wrong.
TEST_F(Spk, DamagedKernelsAreRefusedWithTheirFault) {
  const std::string good = umtest::ReadFile(path);
  auto patched = [&](size_t offset, const std::string& bytes) {
    std::string b = good;
    b.replace(offset, bytes.size(), bytes);
    return b;
  };
  auto int_bytes = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto double_bytes = [](double v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
  const struct {
    std::string content, expected;
  } cases[] = {
      {good.substr(0, 500), "file record: shorter than a DAF record"},
      {patched(8, int_bytes(3)), "file record: ND 3 and NI 6, an SPK has 2 and 6"},
      {patched(76, int_bytes(9999)), "summary record 9999: outside the file"},
      {patched(1024 + 16, double_bytes(40)), "summary record 2: damaged"},
      // The first segment's end address (the sixth integer of its summary).
      {patched(1024 + 24 + 16 + 20, int_bytes(99999999)),
       "segment 1 (body 1 from 0): its data lie outside the file"},
      {patched(1024 + 24 + 16 + 8, int_bytes(17)),
       "segment 1 (body 1 from 0): frame 17, not J2000 (1)"},
  };
  for (const auto& c : cases) {
    umtest::WriteFile(dir.File("bad.bsp"), c.content);
    Status why;
    EXPECT_EQ(nullptr, OpenEphemeris(dir.File("bad.bsp").c_str(), nullptr, nullptr, &why));
    EXPECT_NE(std::string::npos, why.cause.find(c.expected)) << why.cause;
  }
  // The directory at the end of a segment: its record size damaged.
  int32_t end_word = 0;
  std::memcpy(&end_word, good.data() + 1024 + 24 + 16 + 20, 4);
  umtest::WriteFile(dir.File("bad.bsp"), patched((end_word - 2) * 8, double_bytes(7.5)));
  Status why;
  EXPECT_EQ(nullptr, OpenEphemeris(dir.File("bad.bsp").c_str(), nullptr, nullptr, &why));
  EXPECT_NE(std::string::npos, why.cause.find("its directory (INIT, INTLEN, RSIZE, N) is damaged"))
      << why.cause;
}

}  // namespace
