// The Earth's orientation of the program against ERFA's IAU 1976/1980 models
// (eraPnm80 for N * P, eraGst94 for the sidereal time): shared by the unit test
// on the committed excerpt and the validation test on the generated DE405.
#pragma once

#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "astro/Constants.h"
#include "engine/EphemerisGeometry.h"
#include "ephem/JplEphemeris.h"

namespace umtest {

// The nutation of the DE file and ERFA's IAU 1980 series differ by about a
// milliarcsecond, and ERFA's equation of the equinoxes adds small terms: measured
// at most 0.0025 arcsec (1960 to 2059), allowed 0.005.
constexpr double kMaxAngle = 0.005 / kArcsecPerRadian;

// Largest angle between the axes of two rotations.
inline double AngleBetween(const Mat3& a, const Mat3& b) {
  double worst = 0;
  for (int axis = 0; axis < 3; ++axis) {
    Vec3 e(axis == 0, axis == 1, axis == 2);
    Vec3 u = Transpose(a) * e, v = Transpose(b) * e;
    worst = std::max(worst, Norm(Cross(u, v)));
  }
  return worst;
}

inline int CompareWithErfa(const std::string& path, const double* instants, int count) {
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

}  // namespace umtest
