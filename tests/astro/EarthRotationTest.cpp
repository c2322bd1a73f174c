// The Earth's orientation (precession, nutation and apparent sidereal time) against
// ERFA's IAU 1976/1980 models: eraPnm80 for N * P and eraGst94 for the sidereal time.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "astro/EarthRotation.h"
#include "astro/ErfaEarthRotation.h"
#include "engine/EphemerisGeometry.h"
#include "support/TestSupport.h"

namespace {

using umtest::AngleBetween;
using umtest::CompareWithErfa;

TEST(EarthRotation, AgreesWithErfaIn2022To2024) {
  const double instants[] = {59800.3, 60000.75, 60288.37, 60300.0, 60450.123};
  EXPECT_EQ(5, CompareWithErfa(umtest::TestData("data/ephem/de405_2022_2024.405"), instants, 5));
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

}  // namespace
