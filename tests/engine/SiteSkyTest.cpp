// What a site sees of the star, the Sun and the Moon (SkyOfSite) against ERFA:
// the same geometric directions through ERFA's own Earth (IAU 2006/2000A,
// eraC2t06a), its WGS84 site (eraGd2gc) and its horizon on the geodetic
// latitude (eraHd2ae); and the observed places of eraAtco13 without refraction,
// which add the annual aberration the sky here leaves out.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "astro/Constants.h"
#include "engine/EphemerisGeometry.h"
#include "engine/ShadowGeometry.h"
#include "ephem/JplEphemeris.h"
#include "support/TestSupport.h"

namespace {

constexpr double kDeg = M_PI / 180.0;
// TT - UTC in 2022-2024, and the program's ET - UT with UT1 = UTC.
constexpr double kTtMinusUtcS = 32.184 + 37.0;

struct Site {
  const char* name;
  double lon_deg, lat_deg, height_m;
};
struct Instant {
  int year, month, day, hour, minute;
  double second;
};

// ERFA's geometric horizon place of an ITRS vector seen from the site.
void ErfaHorizon(double itrs[3], const Site& site, double* alt, double* az) {
  double theta, phi;
  eraC2s(itrs, &theta, &phi);
  eraHd2ae(site.lon_deg * kDeg - theta, phi, site.lat_deg * kDeg, az, alt);
}

double AzimuthDifference(double a, double b, double alt) {
  return std::fabs(std::remainder(a - b, 2.0 * M_PI)) * std::cos(alt);
}

class SiteSkyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ephemeris_ = OpenEphemerisHandle(umtest::TestData("data/ephem/de405_2022_2024.405").c_str(),
                                     nullptr, nullptr);
    ASSERT_NE(nullptr, ephemeris_);
  }
  EphemerisHandle ephemeris_;
};

TEST_F(SiteSkyTest, AltitudesOnTheGeodeticVerticalAndTheMoonFromTheSiteAsErfa) {
  const Site sites[] = {
      {"South Georgia", -36.5, -60.0, 10.0},     {"Sydney", 151.2093, -33.8688, 40.0},
      {"Quito", -78.4678, -0.1807, 2850.0},      {"Murcia", -1.1307, 37.9922, 60.0},
      {"Flagstaff", -111.6513, 35.1983, 2100.0}, {"Kharkiv", 36.2304, 49.9935, 150.0},
      {"Tromso", 18.9553, 69.6492, 0.0},         {"Longyearbyen", 15.6, 70.0, 0.0}};
  const Instant instants[] = {{2023, 12, 12, 1, 15, 4.0},  // (319) Leona and Betelgeuse
                              {2022, 7, 15, 12, 0, 0.0},
                              {2024, 3, 2, 19, 30, 30.0}};
  // Stars north and south: Betelgeuse as the event holds it, Polaris, Canopus,
  // Vega, Antares, and one on the equator.
  const double stars[][2] = {
      {(5 + 55 / 60.0 + 10.350 / 3600.0) * 15.0, 7 + 24 / 60.0 + 25.696 / 3600.0},
      {37.95, 89.26},
      {95.99, -52.70},
      {279.23, 38.78},
      {247.35, -26.43},
      {180.0, 0.0}};
  double worst_star = 0, worst_star_az = 0, worst_sun = 0, worst_moon = 0, worst_moon_star = 0;
  double worst_star_observed = 0, worst_sun_observed = 0, largest_parallax = 0;
  double largest_moon_star_shift = 0;
  int cases = 0;
  for (const Instant& at : instants) {
    double utc1, utc2;
    ASSERT_EQ(
        0, eraDtf2d("UTC", at.year, at.month, at.day, at.hour, at.minute, at.second, &utc1, &utc2));
    const double t_ut = (utc1 - kJdMinusMjd) + utc2;  // UT1 = UTC
    const double t_et = t_ut + kTtMinusUtcS / 86400.0;
    double rc2t[3][3];
    eraC2t06a(kJdMinusMjd, t_et, kJdMinusMjd, t_ut, 0.0, 0.0, rc2t);
    const Mat3 earth = EarthRotation(ephemeris_.get(), t_ut, kTtMinusUtcS);
    const Vec3 sun = SunGeocentric(ephemeris_.get(), t_et);
    const Vec3 moon = MoonGeocentric(ephemeris_.get(), t_et);
    double moon_m[3] = {moon.x() * kAuKm * 1e3, moon.y() * kAuKm * 1e3, moon.z() * kAuKm * 1e3};
    // A star beside the Moon: 0.4 deg north of its geocentric place.
    double moon_ra, moon_dec;
    eraC2s(moon_m, &moon_ra, &moon_dec);
    double star_list[7][2];
    for (int k = 0; k < 6; ++k) star_list[k][0] = stars[k][0], star_list[k][1] = stars[k][1];
    star_list[6][0] = moon_ra / kDeg, star_list[6][1] = moon_dec / kDeg + 0.4;
    for (const Site& site : sites) {
      double site_m[3];
      ASSERT_EQ(0, eraGd2gc(1, site.lon_deg * kDeg, site.lat_deg * kDeg, site.height_m, site_m));
      double moon_itrs[3], moon_topo[3];
      eraRxp(rc2t, moon_m, moon_itrs);
      eraPmp(moon_itrs, site_m, moon_topo);
      double moon_alt, moon_az;
      ErfaHorizon(moon_topo, site, &moon_alt, &moon_az);
      double sun_m[3] = {sun.x(), sun.y(), sun.z()}, sun_itrs[3], sun_alt, sun_az;
      eraRxp(rc2t, sun_m, sun_itrs);
      ErfaHorizon(sun_itrs, site, &sun_alt, &sun_az);
      for (const auto& star_deg : star_list) {
        const double ra = star_deg[0] * kDeg, dec = star_deg[1] * kDeg;
        const SiteSky sky = SkyOfSite(earth, site.lon_deg * kDeg, site.lat_deg * kDeg,
                                      site.height_m / 1000.0, Vec3(Polar(ra, dec)), sun, moon);
        double star_gcrs[3], star_itrs[3], star_alt, star_az;
        eraS2c(ra, dec, star_gcrs);
        eraRxp(rc2t, star_gcrs, star_itrs);
        ErfaHorizon(star_itrs, site, &star_alt, &star_az);
        const std::string where = std::string(site.name) + " at " + std::to_string(t_ut) +
                                  ", star " + std::to_string(star_deg[0]) + " " +
                                  std::to_string(star_deg[1]);
        worst_star = std::fmax(worst_star, std::fabs(sky.star_alt_rad - star_alt));
        worst_star_az =
            std::fmax(worst_star_az, AzimuthDifference(sky.star_azimuth_rad, star_az, star_alt));
        worst_sun = std::fmax(worst_sun, std::fabs(sky.sun_alt_rad - sun_alt));
        worst_moon = std::fmax(worst_moon, std::fabs(sky.moon_alt_rad - moon_alt));
        const double moon_star = eraSepp(moon_topo, star_itrs);
        worst_moon_star = std::fmax(worst_moon_star, std::fabs(sky.moon_star_rad - moon_star));
        largest_parallax = std::fmax(largest_parallax,
                                     std::fabs(moon_alt - (M_PI / 2 - eraSepp(moon_itrs, site_m))));
        largest_moon_star_shift = std::fmax(largest_moon_star_shift,
                                            std::fabs(moon_star - eraSepp(moon_itrs, star_itrs)));
        // The observed place of eraAtco13, no refraction (pressure 0).
        double aob, zob, hob, dob, rob, eo;
        ASSERT_EQ(0, eraAtco13(ra, dec, 0, 0, 0, 0, utc1, utc2, 0.0, site.lon_deg * kDeg,
                               site.lat_deg * kDeg, site.height_m, 0, 0, 0, 0, 0, 0.55, &aob, &zob,
                               &hob, &dob, &rob, &eo))
            << where;
        const double observed = std::fabs(sky.star_alt_rad - (M_PI / 2 - zob));
        EXPECT_LT(observed, 0.01 * kDeg) << where;
        worst_star_observed = std::fmax(worst_star_observed, observed);
        ++cases;
      }
      double sun_ra, sun_dec, aob, zob, hob, dob, rob, eo;
      eraC2s(sun_m, &sun_ra, &sun_dec);
      ASSERT_EQ(0, eraAtco13(sun_ra, sun_dec, 0, 0, 0, 0, utc1, utc2, 0.0, site.lon_deg * kDeg,
                             site.lat_deg * kDeg, site.height_m, 0, 0, 0, 0, 0, 0.55, &aob, &zob,
                             &hob, &dob, &rob, &eo));
      const SiteSky sky = SkyOfSite(earth, site.lon_deg * kDeg, site.lat_deg * kDeg,
                                    site.height_m / 1000.0, Vec3(1, 0, 0), sun, moon);
      const double observed = std::fabs(sky.sun_alt_rad - (M_PI / 2 - zob));
      EXPECT_LT(observed, 0.01 * kDeg) << site.name << " at " << t_ut;
      worst_sun_observed = std::fmax(worst_sun_observed, observed);
    }
  }
  EXPECT_EQ(3 * 8 * 7, cases);
  // The same geometry through ERFA's Earth: the models differ by the frame bias
  // and the IAU 1976/1980 precession and nutation against 2006/2000A. Measured
  // (deg): star altitude 1.27e-5, azimuth 1.27e-5 (on the sky), Sun 1.11e-5,
  // Moon 0.92e-5, the Moon from the star 1.9e-7.
  EXPECT_LT(worst_star / kDeg, 2.5e-5);
  EXPECT_LT(worst_star_az / kDeg, 2.5e-5);
  EXPECT_LT(worst_sun / kDeg, 2.5e-5);
  EXPECT_LT(worst_moon / kDeg, 2.5e-5);
  EXPECT_LT(worst_moon_star / kDeg, 4e-7);
  // The observed places add the annual aberration (20.5 arcsec at most) and the
  // diurnal one: measured 0.0057 deg for the stars and for the Sun.
  EXPECT_LT(worst_star_observed / kDeg, 0.01);
  EXPECT_LT(worst_sun_observed / kDeg, 0.01);
  // The Moon seen from the site: its altitude moves by up to 1.07 deg and its
  // distance from the star beside it by up to 1.00 deg (measured); the
  // geocentre's Moon would miss by that much.
  EXPECT_GT(largest_parallax / kDeg, 0.9);
  EXPECT_GT(largest_moon_star_shift / kDeg, 0.8);
}

// (319) Leona before Betelgeuse seen from Murcia, 2023-12-12 01:15:04 UT: the
// star 58.35 deg up as eraAtco13 has it (the geocentric radius as the zenith
// gave 58.53, with the stretched star direction too 58.55).
TEST_F(SiteSkyTest, BetelgeuseFromMurciaAsErfaObservesIt) {
  double utc1, utc2;
  ASSERT_EQ(0, eraDtf2d("UTC", 2023, 12, 12, 1, 15, 4.0, &utc1, &utc2));
  const double t_ut = (utc1 - kJdMinusMjd) + utc2;
  const double ra = (5 + 55 / 60.0 + 10.350 / 3600.0) * 15.0 * kDeg;
  const double dec = (7 + 24 / 60.0 + 25.696 / 3600.0) * kDeg;
  const double lon = -1.1307 * kDeg, lat = 37.9922 * kDeg;
  const double t_et = t_ut + kTtMinusUtcS / 86400.0;
  const SiteSky sky = SkyOfSite(EarthRotation(ephemeris_.get(), t_ut, kTtMinusUtcS), lon, lat, 0.0,
                                Vec3(Polar(ra, dec)), SunGeocentric(ephemeris_.get(), t_et),
                                MoonGeocentric(ephemeris_.get(), t_et));
  double aob, zob, hob, dob, rob, eo;
  ASSERT_EQ(0, eraAtco13(ra, dec, 0, 0, 0, 0, utc1, utc2, 0.0, lon, lat, 0.0, 0, 0, 0, 0, 0, 0.55,
                         &aob, &zob, &hob, &dob, &rob, &eo));
  EXPECT_NEAR(58.352, 90.0 - zob / kDeg, 0.001);
  // The aberration apart: measured 0.0016 deg in altitude and 0.0055 deg in
  // azimuth on the sky (0.0106 deg of azimuth at 58 deg).
  EXPECT_NEAR(90.0 - zob / kDeg, sky.star_alt_rad / kDeg, 0.003);
  EXPECT_LT(AzimuthDifference(aob, sky.star_azimuth_rad, sky.star_alt_rad) / kDeg, 0.01);
}

}  // namespace
