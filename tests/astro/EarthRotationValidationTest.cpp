// The Earth's orientation over the whole generated DE405 (1960 to 2059) against
// ERFA; needs data/ from tools/make-data.sh.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "astro/EarthRotation.h"
#include "astro/ErfaEarthRotation.h"
#include "support/TestSupport.h"

namespace {

using umtest::AngleBetween;
using umtest::CompareWithErfa;

TEST(EarthRotation, AgreesWithErfaFrom1960To2059) {
  const std::string path = umtest::GeneratedData("unxp2000.405");
  if (path.empty()) GTEST_SKIP() << "data/unxp2000.405 not generated (tools/make-data.sh)";
  const double instants[] = {37000.5, 40000.25, 44000.9, 48000.1, 51544.5,
                             55000.6, 60288.37, 66000.3, 70000.0, 73400.45};
  EXPECT_EQ(10, CompareWithErfa(path, instants, 10));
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
