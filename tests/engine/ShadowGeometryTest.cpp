// The star's place as an event stores it, from plain values (no ephemeris, no
// project), against ERFA's proper motion and parallax (eraPmpx).
#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "astro/Constants.h"
#include "astro/Vec3.h"
#include "engine/ShadowGeometry.h"

namespace {

struct StarCase {
  const char* name;
  double ra_deg, dec_deg;
  double pm_ra_mas_yr;  // of the RA coordinate (no cos Dec factor)
  double pm_dec_mas_yr;
  double parallax_mas;
  double tolerance_mas;  // about twice the measured difference from eraPmpx
};

// Barnard's star (the largest proper motion), a near star at high declination,
// one across RA 0, a distant star without a parallax, one near the south pole.
// The program moves the angles linearly, ERFA the star in space: they part by
// the square of the motion (61 Cyg A: 160" in 24 years, measured 35.7 mas;
// Barnard's star 2.02 mas, the others 0.31, 0.036 and under 0.001 mas).
const StarCase kStars[] = {
    {"Barnard's star", 269.452, 4.693, -798.6 / std::cos(4.693 * M_PI / 180), 10328.1, 548.3, 4.0},
    {"61 Cyg A", 316.725, 38.750, 4164.2 / std::cos(38.750 * M_PI / 180), 3249.99, 285.99, 72.0},
    {"across RA 0", 359.9999, -12.0, 300.0, -150.0, 40.0, 0.08},
    {"no parallax", 83.82, -5.39, 1.2, -0.7, 0.0, 0.002},
    {"near the south pole", 17.0, -88.5, 2000.0, 50.0, 20.0, 0.6},
};

TEST(StarPlaceFromEarth, MatchesErfaProperMotionAndParallax) {
  // The Earth's barycentric place (AU, J2000 equator) of mid-December 2023, given
  // as a plain vector: nothing is read from an ephemeris.
  const Vec3 earth(-0.1806, 0.8868, 0.3844);
  const double t_et = 60293.5;  // MJD
  const double years = (t_et - kMjdJ2000) / kDaysPerJulianYear;
  double worst = 0.0;
  for (const StarCase& c : kStars) {
    StarCatalogPlace star;
    star.ra_rad = c.ra_deg * M_PI / 180.0;
    star.dec_rad = c.dec_deg * M_PI / 180.0;
    star.pm_ra_rad_per_year = c.pm_ra_mas_yr / kMasPerRadian;
    star.pm_dec_rad_per_year = c.pm_dec_mas_yr / kMasPerRadian;
    star.parallax_rad = static_cast<float>(c.parallax_mas / kMasPerRadian);
    double ra = 0, dec = 0;
    StarPlaceFromEarth(earth, star, t_et, &ra, &dec);

    double pob[3] = {earth.x(), earth.y(), earth.z()};  // ERFA takes it non-const
    double pco[3];
    eraPmpx(star.ra_rad, star.dec_rad, star.pm_ra_rad_per_year, star.pm_dec_rad_per_year,
            c.parallax_mas / 1000.0, 0.0, years, pob, pco);
    const Vec3 ours(Polar(ra, dec));
    const double mas = Norm(ours - Vec3(pco[0], pco[1], pco[2])) * kMasPerRadian;
    worst = std::fmax(worst, mas);
    EXPECT_LT(mas, c.tolerance_mas) << c.name;
  }
  std::printf("worst difference from eraPmpx: %.2f mas\n", worst);
}

TEST(StarPlaceFromEarth, AStarWithoutParallaxIgnoresTheEarth) {
  StarCatalogPlace star;
  star.ra_rad = 1.0;
  star.dec_rad = 0.3;
  star.pm_ra_rad_per_year = 1e-7;
  double ra1, dec1, ra2, dec2;
  StarPlaceFromEarth(Vec3(1.0, 0.0, 0.0), star, 60000.0, &ra1, &dec1);
  StarPlaceAt(star, 60000.0, &ra2, &dec2);
  EXPECT_EQ(ra2, ra1);
  EXPECT_EQ(dec2, dec1);
}

}  // namespace

// An axis through (or within a few km of) the geocentre: the difference of
// squares of AxisDistance rounds to a few km^2 either side of zero at these
// distances, and a negative one once gave NaN, which the scans took for "off
// the Earth" and so cut a central event in two at its closest approach.
TEST(AxisDistance, AnAxisThroughTheGeocentreIsAtTheCentre) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  double worst_km = 0.0;
  int cases = 0;
  for (const double distance_au : {0.3, 1.0, 2.2, 3.5}) {
    for (const double offset_km : {0.0, 1e-3, 0.5, 2.0, 5.0, 50.0}) {
      for (int trial = 0; trial < 200; ++trial) {
        const Vec3 s0(unit(random), unit(random), unit(random));
        const Vec3 s = s0 / Norm(s0);
        Vec3 across = Cross(s, Vec3(unit(random), unit(random), unit(random)));
        across = across / Norm(across);
        // The asteroid on the axis, on the star's side or behind the Earth.
        const Vec3 a =
            (distance_au * kAuKm * (trial % 2 == 0 ? 1.0 : -1.0)) * s + offset_km * across;
        const double d = AxisDistance(a, s);
        ASSERT_TRUE(std::isfinite(d)) << distance_au << " AU, " << offset_km << " km";
        worst_km = std::max(worst_km, std::fabs(d - offset_km));
        ++cases;
      }
    }
  }
  // Measured: 13.0 km at most (at 3.5 AU, where |a|^2 is 2.7e17 km^2): enough
  // to tell the Earth's disc and its edge, which is all the scans ask.
  EXPECT_LT(worst_km, 26.0) << "worst " << worst_km;
  EXPECT_EQ(4800, cases);
}
