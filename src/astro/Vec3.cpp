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

Vec3 operator+(const Vec3& a, const Vec3& b) {
  return Vec3(a.x() + b.x(), a.y() + b.y(), a.z() + b.z());
}
Vec3 operator-(const Vec3& a, const Vec3& b) {
  return Vec3(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}
Vec3 operator-(const Vec3& a) { return Vec3(-a.x(), -a.y(), -a.z()); }
Vec3 operator*(double s, const Vec3& a) { return Vec3(s * a.x(), s * a.y(), s * a.z()); }
Vec3 operator/(const Vec3& a, double s) { return (1.0 / s) * a; }
double Dot(const Vec3& a, const Vec3& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }
double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
              a.x() * b.y() - a.y() * b.x());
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
Vec3 operator*(const Mat3& a, const Vec3& v) {
  return Vec3(a.m[0][0] * v.x() + a.m[0][1] * v.y() + a.m[0][2] * v.z(),
              a.m[1][0] * v.x() + a.m[1][1] * v.y() + a.m[1][2] * v.z(),
              a.m[2][0] * v.x() + a.m[2][1] * v.y() + a.m[2][2] * v.z());
}
Mat3 operator*(const Mat3& a, const Mat3& b) {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  return r;
}
