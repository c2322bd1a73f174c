// The observer's horizon: the zenith of a place is the normal of the reference
// ellipsoid at its geodetic latitude (the plumb line, to the deflection of the
// vertical), not its geocentric radius, which leans up to 0.19 deg towards the
// equator at mid latitudes.
#pragma once

#include "astro/Vec3.h"

/// The unit zenith, Earth-fixed, of a place at east longitude lon and geodetic
/// latitude lat (rad).
Vec3 GeodeticZenith(double lon_rad, double lat_rad);

/// A direction on the sky of a place: altitude above its horizon and azimuth
/// from north through east, [0, 2 pi), rad.
struct HorizonPlace {
  double altitude_rad = 0;
  double azimuth_rad = 0;
};

/// The horizon place of a direction (any length, Earth-fixed) seen from east
/// longitude lon and geodetic latitude lat (rad).
HorizonPlace HorizonPlaceOf(const Vec3& earth_fixed_direction, double lon_rad, double lat_rad);
