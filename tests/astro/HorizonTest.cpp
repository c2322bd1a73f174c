// The observer's horizon against ERFA's eraHd2ae, which takes the geodetic
// latitude as the zenith's.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>

#include "astro/Constants.h"
#include "astro/Horizon.h"

namespace {

TEST(Horizon, AltitudeAndAzimuthOnTheGeodeticVerticalAsErfa) {
  // Places from -60 to +70 deg, directions north and south of the zenith, east
  // and west of the meridian, near the horizon and the pole.
  const double latitudes_deg[] = {-60.0, -33.87, -5.0, 0.0, 12.5, 37.99, 49.99, 70.0};
  const double longitudes_deg[] = {-111.65, -1.13, 36.23, 151.21};
  const double declinations_deg[] = {-75.0, -30.0, -3.5, 7.4, 45.0, 85.0};
  const double hour_angles_deg[] = {-170.0, -60.0, -1.0, 0.0, 20.0, 95.0, 180.0};
  double worst_alt = 0, worst_az = 0;
  int cases = 0;
  for (double lat : latitudes_deg)
    for (double lon : longitudes_deg)
      for (double dec : declinations_deg)
        for (double ha : hour_angles_deg) {
          const double lat_r = lat * kDegToRad, lon_r = lon * kDegToRad;
          // The direction's Earth-fixed longitude is the place's less the hour angle.
          const Vec3 fixed(Polar((lon - ha) * kDegToRad, dec * kDegToRad, 3.7));
          double az, el;
          eraHd2ae(ha * kDegToRad, dec * kDegToRad, lat_r, &az, &el);
          const HorizonPlace got = HorizonPlaceOf(fixed, lon_r, lat_r);
          worst_alt = std::fmax(worst_alt, std::fabs(got.altitude_rad - el));
          // Azimuth is undefined at the zenith: compared along the horizon's circle.
          const double daz = std::remainder(got.azimuth_rad - az, 2.0 * M_PI) * std::cos(el);
          worst_az = std::fmax(worst_az, std::fabs(daz));
          EXPECT_GE(got.azimuth_rad, 0.0);
          EXPECT_LT(got.azimuth_rad, 2.0 * M_PI);
          ++cases;
        }
  // Rounding only: measured 3.3e-16 rad in altitude, 8.8e-16 in azimuth (1344 cases).
  EXPECT_LT(worst_alt, 1e-15) << cases << " cases";
  EXPECT_LT(worst_az, 2e-15) << cases << " cases";
}

TEST(Horizon, TheZenithIsTheEllipsoidsNormalNotTheRadius) {
  // At 38 deg the radius leans 0.19 deg to the equator: a direction along the
  // geodetic normal is at 90 deg, the radius's direction 0.19 deg below it.
  const double lat = 37.9922 * kDegToRad, lon = -1.1307 * kDegToRad;
  EXPECT_NEAR(90.0, HorizonPlaceOf(GeodeticZenith(lon, lat), lon, lat).altitude_rad * kRadToDeg,
              1e-12);
  const double e2 = kWgs84EccentricitySquared;
  const double geocentric = std::atan((1.0 - e2) * std::tan(lat));
  const Vec3 radius(Polar(lon, geocentric));
  const HorizonPlace r = HorizonPlaceOf(radius, lon, lat);
  // (lat - geocentric) = 0.1910 deg at Murcia.
  EXPECT_NEAR(90.0 - (lat - geocentric) * kRadToDeg, r.altitude_rad * kRadToDeg, 1e-9);
  EXPECT_NEAR(180.0, r.azimuth_rad * kRadToDeg, 1e-9);  // it leans south
}

}  // namespace
