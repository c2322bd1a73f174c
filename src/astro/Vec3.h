// 3-vectors with lazily cached spherical coordinates, and 3x3 matrices built
// from passive elementary rotations.
#pragma once

#include <cmath>
#include <cstdint>

/// Spherical coordinates: longitude and latitude in radians, and the radius.
struct Polar {
  Polar(double lon_rad, double lat_rad, double r = 1.0) : lon(lon_rad), lat(lat_rad), radius(r) {}
  double lon;
  double lat;
  double radius;
};

class Vec3 {
 public:
  Vec3() = default;
  Vec3(double x, double y, double z) : x_(x), y_(y), z_(z) {}
  /// From spherical coordinates, which are kept exactly as given.
  explicit Vec3(const Polar& p);

  double x() const { return x_; }
  double y() const { return y_; }
  double z() const { return z_; }
  /// Cartesian component 0, 1 or 2.
  double operator[](int i) const { return i == 0 ? x_ : i == 1 ? y_ : z_; }

  /// Polar component 0 longitude in [0, 2 pi), 1 latitude, 2 radius; computed on
  /// first use after a change.
  double PolarComponent(int i) const;
  double Lon() const { return PolarComponent(0); }
  double Lat() const { return PolarComponent(1); }
  double Radius() const { return PolarComponent(2); }

  Vec3& operator+=(const Vec3& b);

 private:
  void UpdatePolar() const;

  double x_ = 0.0, y_ = 0.0, z_ = 0.0;
  mutable double lon_ = 0.0, lat_ = 0.0, radius_ = 0.0;
  mutable int32_t polar_valid_ = 0;
};

// The arithmetic is inline: the inner loops of the orbit forces and the scans
// call it millions of times a second.
inline Vec3 operator+(const Vec3& a, const Vec3& b) {
  return Vec3(a.x() + b.x(), a.y() + b.y(), a.z() + b.z());
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
  return Vec3(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}
inline Vec3 operator-(const Vec3& a) { return Vec3(-a.x(), -a.y(), -a.z()); }
inline Vec3 operator*(double s, const Vec3& a) { return Vec3(s * a.x(), s * a.y(), s * a.z()); }
inline Vec3 operator/(const Vec3& a, double s) { return (1.0 / s) * a; }
inline double Dot(const Vec3& a, const Vec3& b) {
  return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}
inline double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
              a.x() * b.y() - a.y() * b.x());
}

/// Row-major 3x3 matrix; all zeros when built without arguments.
struct Mat3 {
  double m[3][3] = {};
  double operator()(int row, int col) const { return m[row][col]; }
};

/// Passive rotations: the components of a fixed vector in axes turned by +a.
Mat3 RotX(double a);
Mat3 RotY(double a);
Mat3 RotZ(double a);
Mat3 Transpose(const Mat3& a);
inline Vec3 operator*(const Mat3& a, const Vec3& v) {
  return Vec3(a.m[0][0] * v.x() + a.m[0][1] * v.y() + a.m[0][2] * v.z(),
              a.m[1][0] * v.x() + a.m[1][1] * v.y() + a.m[1][2] * v.z(),
              a.m[2][0] * v.x() + a.m[2][1] * v.y() + a.m[2][2] * v.z());
}
Mat3 operator*(const Mat3& a, const Mat3& b);
