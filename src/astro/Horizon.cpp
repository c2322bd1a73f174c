#include "astro/Horizon.h"

#include <cmath>

Vec3 GeodeticZenith(double lon_rad, double lat_rad) {
  return Vec3(std::cos(lat_rad) * std::cos(lon_rad), std::cos(lat_rad) * std::sin(lon_rad),
              std::sin(lat_rad));
}

HorizonPlace HorizonPlaceOf(const Vec3& v, double lon_rad, double lat_rad) {
  const double sl = std::sin(lon_rad), cl = std::cos(lon_rad);
  const double sb = std::sin(lat_rad), cb = std::cos(lat_rad);
  // The direction in the place's east, north and up.
  const double east = -sl * v.x() + cl * v.y();
  const double north = -sb * cl * v.x() - sb * sl * v.y() + cb * v.z();
  const double up = cb * cl * v.x() + cb * sl * v.y() + sb * v.z();
  HorizonPlace out;
  out.altitude_rad = std::atan2(up, std::hypot(east, north));
  double azimuth = std::atan2(east, north);
  if (azimuth < 0.0) azimuth += 2.0 * M_PI;
  // A tiny negative east rounds -0 + 2 pi to 2 pi.
  if (azimuth >= 2.0 * M_PI) azimuth -= 2.0 * M_PI;
  out.azimuth_rad = azimuth;
  return out;
}
