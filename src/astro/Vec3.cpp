#include "astro/Vec3.h"

#include <cmath>

Vec3::Vec3(const Polar& p)
    : x_(p.radius * std::cos(p.lat) * std::cos(p.lon)),
      y_(p.radius * std::cos(p.lat) * std::sin(p.lon)),
      z_(p.radius * std::sin(p.lat)),
      lon_(p.lon),
      lat_(p.lat),
      radius_(p.radius),
      polar_valid_(1) {}

void Vec3::UpdatePolar() const {
  double rho2 = x_ * x_ + y_ * y_;
  radius_ = std::sqrt(rho2 + z_ * z_);
  lon_ = (x_ == 0.0 && y_ == 0.0) ? 0.0 : std::atan2(y_, x_);
  if (lon_ < 0.0) lon_ += 2.0 * M_PI;
  double rho = std::sqrt(rho2);
  lat_ = (z_ == 0.0 && rho == 0.0) ? 0.0 : std::atan2(z_, rho);
  polar_valid_ = 1;
}

double Vec3::PolarComponent(int i) const {
  if (!polar_valid_) UpdatePolar();
  return i == 0 ? lon_ : i == 1 ? lat_ : radius_;
}

Vec3& Vec3::operator+=(const Vec3& b) {
  *this = Vec3(x_ + b.x_, y_ + b.y_, z_ + b.z_);
  return *this;
}

Mat3 RotX(double a) {
  double c = std::cos(a), s = std::sin(a);
  return Mat3{{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}
Mat3 RotY(double a) {
  double c = std::cos(a), s = std::sin(a);
  return Mat3{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}
Mat3 RotZ(double a) {
  double c = std::cos(a), s = std::sin(a);
  return Mat3{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}
Mat3 Transpose(const Mat3& a) {
  Mat3 t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.m[i][j] = a.m[j][i];
  return t;
}
Mat3 operator*(const Mat3& a, const Mat3& b) {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  return r;
}
