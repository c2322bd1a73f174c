// The Earth's orientation (precession, nutation and apparent sidereal time) against
// ERFA's IAU 1976/1980 models: eraPnm80 for N * P and eraGst94 for the sidereal time.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "astro/Calendar.h"
#include "astro/EarthRotation.h"
#include "astro/Frames.h"
#include "ephem/JplEphemeris.h"
#include "support/TestSupport.h"

namespace {

// 0.1 arcsecond: the nutation of the DE file and ERFA's IAU 1980 series differ by
// about a milliarcsecond, ERFA's equation of the equinoxes adds 3 mas of terms.
constexpr double kMaxAngle = 0.1 / kArcsecPerRadian;

// Largest angle between the axes of two rotations.
double AngleBetween(const Mat3& a, const Mat3& b) {
  double worst = 0;
  for (int axis = 0; axis < 3; ++axis) {
    Vec3 e(axis == 0, axis == 1, axis == 2);
    Vec3 u = Transpose(a) * e, v = Transpose(b) * e;
    worst = std::max(worst, Norm(Cross(u, v)));
  }
  return worst;
}

int CompareWithErfa(const std::string& path, const double* instants, int count) {
  JplEphemeris* e = OpenEphemeris(path.c_str(), nullptr, nullptr);
  EXPECT_NE(nullptr, e) << path;
  if (!e) return 0;
  int checked = 0;
  for (int i = 0; i < count; ++i) {
    const double t_ut = instants[i], dt = 69.2;
    const double t_et = t_ut + dt / 86400;
    if (t_et + kJdMinusMjd < e->start || t_et + kJdMinusMjd > e->end) continue;
    double rnp[3][3];
    eraPnm80(kJdMinusMjd, t_et, rnp);
    eraRz(eraGst94(kJdMinusMjd, t_ut), rnp);
    Mat3 reference;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) reference.m[r][c] = rnp[r][c];
    const double angle = AngleBetween(reference, EarthRotation(e, t_ut, dt));
    EXPECT_LT(angle, kMaxAngle) << "MJD " << t_ut << ": " << angle * kArcsecPerRadian << " arcsec";
    ::testing::Test::RecordProperty("arcsec_" + std::to_string(static_cast<int>(t_ut)),
                                    std::to_string(angle * kArcsecPerRadian));
    ++checked;
  }
  CloseEphemeris(e);
  return checked;
}

TEST(EarthRotation, AgreesWithErfaIn2022To2024) {
  const double instants[] = {59800.3, 60000.75, 60288.37, 60300.0, 60450.123};
  EXPECT_EQ(5, CompareWithErfa(umtest::TestData("data/ephem/de405_2022_2024.405"), instants, 5));
}

TEST(EarthRotation, AgreesWithErfaFrom1960To2059) {
  const std::string path = umtest::GeneratedData("unxp2000.405");
  if (path.empty()) GTEST_SKIP() << "data/unxp2000.405 not generated (tools/make-data.sh)";
  const double instants[] = {37000.5, 40000.25, 44000.9, 48000.1, 51544.5,
                             55000.6, 60288.37, 66000.3, 70000.0, 73400.45};
  EXPECT_EQ(10, CompareWithErfa(path, instants, 10));
}

TEST(EarthRotation, WithoutNutationSeriesItIsPrecessionAndMeanSiderealTime) {
  // No ephemeris: N is the identity and GAST = GMST.
  const double t_ut = 60288.37;
  const Mat3 r = EarthRotation(nullptr, t_ut, 69.2);
  const Mat3 expected = RotZ(GreenwichSiderealTime(t_ut)) * PrecessionMatrix(t_ut + 69.2 / 86400);
  EXPECT_LT(AngleBetween(expected, r), 1e-15);
  // In 2023 precession alone turns the frame by some 20 arcminutes from J2000.
  const double turned = AngleBetween(RotZ(GreenwichSiderealTime(t_ut)), r);
  EXPECT_GT(turned * kArcsecPerRadian / 60, 15.0);
  EXPECT_LT(turned * kArcsecPerRadian / 60, 25.0);
}

TEST(EarthRotation, PrecessionMatrixAgreesWithErfa) {
  for (double t_et : {37000.5, 51544.5, 60288.4, 73400.0}) {
    double rp[3][3];
    eraPmat76(kJdMinusMjd, t_et, rp);
    Mat3 reference;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) reference.m[r][c] = rp[r][c];
    EXPECT_LT(AngleBetween(reference, PrecessionMatrix(t_et)), 1e-12) << t_et;
  }
}

TEST(EarthRotation, AtJ2000OnlyNutationSeparatesItFromMeanSiderealTime) {
  const std::string path = umtest::GeneratedData("unxp2000.405");
  if (path.empty()) GTEST_SKIP() << "data/unxp2000.405 not generated (tools/make-data.sh)";
  JplEphemeris* e = OpenEphemeris(path.c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, e);
  const double t_ut = kMjdJ2000;  // precession from J2000 to J2000 is the identity
  double dpsi, deps;
  ASSERT_TRUE(EphemerisNutation(e, t_ut, &dpsi, &deps));
  const Mat3 r = EarthRotation(e, t_ut, 0.0);
  const Mat3 nutation_only =
      RotZ(ApparentSiderealTime(t_ut, t_ut, dpsi, deps)) * NutationMatrix(t_ut, dpsi, deps);
  EXPECT_LT(AngleBetween(nutation_only, r), 1e-12);
  const double apart = AngleBetween(RotZ(GreenwichSiderealTime(t_ut)), r) * kArcsecPerRadian;
  EXPECT_GT(apart, 1.0);
  EXPECT_LT(apart, 20.0);  // the nutation's size, arcseconds
  CloseEphemeris(e);
}

}  // namespace
