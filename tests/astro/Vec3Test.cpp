#include <gtest/gtest.h>

#include <cmath>

#include "astro/Vec3.h"

namespace {

constexpr double kEps = 1e-15;

void ExpectVec(double x, double y, double z, const Vec3& v) {
  EXPECT_NEAR(x, v.x(), kEps);
  EXPECT_NEAR(y, v.y(), kEps);
  EXPECT_NEAR(z, v.z(), kEps);
}

TEST(Vec3, PolarOfSpecialVectors) {
  Vec3 zero;
  EXPECT_EQ(0.0, zero.Lon());
  EXPECT_EQ(0.0, zero.Lat());
  EXPECT_EQ(0.0, zero.Radius());
  Vec3 pole(0, 0, 2);
  EXPECT_EQ(0.0, pole.Lon());
  EXPECT_DOUBLE_EQ(M_PI / 2, pole.Lat());
  EXPECT_DOUBLE_EQ(2.0, pole.Radius());
  Vec3 south_west(-1, -1, -std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(1.25 * M_PI, south_west.Lon());
  EXPECT_DOUBLE_EQ(-M_PI / 4, south_west.Lat());
  EXPECT_DOUBLE_EQ(2.0, south_west.PolarComponent(2));
}

TEST(Vec3, PolarConstructionIsKeptUntilTheVectorChanges) {
  Vec3 v(Polar(-0.1, 0.2, 3.0));
  EXPECT_EQ(-0.1, v.Lon());
  EXPECT_EQ(0.2, v.Lat());
  EXPECT_EQ(3.0, v.Radius());
  EXPECT_NEAR(3.0 * std::cos(0.2) * std::cos(-0.1), v.x(), kEps);
  v += Vec3(0, 0, 0);
  EXPECT_NEAR(2.0 * M_PI - 0.1, v.Lon(), 1e-14);
  Vec3 w = 1.0 * Vec3(Polar(-0.1, 0.2));
  EXPECT_NEAR(2.0 * M_PI - 0.1, w.Lon(), 1e-14);
  EXPECT_NEAR(1.0, w.Radius(), 1e-15);
}

TEST(Vec3, ArithmeticAndProducts) {
  Vec3 a(1, 2, 3), b(-4, 5, 0.5);
  ExpectVec(-3, 7, 3.5, a + b);
  ExpectVec(5, -3, 2.5, a - b);
  ExpectVec(-1, -2, -3, -a);
  ExpectVec(2, 4, 6, 2.0 * a);
  ExpectVec(0.25, 0.5, 0.75, a / 4.0);
  EXPECT_DOUBLE_EQ(7.5, Dot(a, b));
  EXPECT_DOUBLE_EQ(std::sqrt(14.0), Norm(a));
  Vec3 c = Cross(a, b);
  ExpectVec(2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4, c);
  EXPECT_NEAR(0.0, Dot(c, a), 1e-12);
  EXPECT_NEAR(0.0, Dot(c, b), 1e-12);
  EXPECT_EQ(1.0, a[0]);
  EXPECT_EQ(3.0, a[2]);
}

TEST(Mat3, PassiveRotations) {
  ExpectVec(0, -1, 0, RotZ(M_PI / 2) * Vec3(1, 0, 0));
  ExpectVec(0, 0, -1, RotX(M_PI / 2) * Vec3(0, 1, 0));
  ExpectVec(-1, 0, 0, RotY(M_PI / 2) * Vec3(0, 0, 1));
  // Equatorial north pole in ecliptic coordinates leans toward ecliptic longitude 90 deg.
  const double eps = 23.43929111 * M_PI / 180;
  Vec3 pole = RotX(eps) * Vec3(0, 0, 1);
  EXPECT_NEAR(M_PI / 2, pole.Lon(), 1e-15);
  EXPECT_NEAR(M_PI / 2 - eps, pole.Lat(), 1e-15);
  Vec3 back = Transpose(RotX(eps)) * pole;
  ExpectVec(0, 0, 1, back);
  Vec3 also_back = RotX(-eps) * pole;
  ExpectVec(0, 0, 1, also_back);
}

TEST(Mat3, ProductComposesRotations) {
  Mat3 m = RotZ(0.3) * RotX(-0.7) * RotY(1.1);
  Vec3 v(0.2, -1.5, 0.9);
  Vec3 direct = RotZ(0.3) * (RotX(-0.7) * (RotY(1.1) * v));
  Vec3 composed = m * v;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(direct[i], composed[i], 1e-15);
  Mat3 identity = Transpose(m) * m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(i == j ? 1.0 : 0.0, identity(i, j), 1e-15);
  EXPECT_EQ(0.0, Mat3()(1, 2));
}

}  // namespace
