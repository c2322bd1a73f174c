#include <erfa.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>

#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "astro/Frames.h"
#include "engine/EphemerisGeometry.h"
#include "ephem/EphemerisFrames.h"
#include "ephem/JplEphemeris.h"
#include "support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

Mat3 FromErfa(double r[3][3]) {
  Mat3 m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] = r[i][j];
  return m;
}

void ExpectMatNear(const Mat3& expected, const Mat3& actual, double tolerance, const char* what) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(expected(i, j), actual(i, j), tolerance) << what << " (" << i << "," << j << ")";
}

TEST(Precession, IdentityAtEqualEpochsAndObliquityAtJ2000) {
  Mat3 identity;
  for (int i = 0; i < 3; ++i) identity.m[i][i] = 1.0;
  ExpectMatNear(identity, EclipticPrecession(0.0, 0.0), 1e-15, "P(0,0)");
  ExpectMatNear(identity, EclipticPrecession(0.37, 0.37), 1e-15, "P(T,T)");
  ExpectMatNear(RotX(-kJ2000ObliquityDeg * kDegToRad), EquatorFromEcliptic(0.0), 0.0, "E(0)");
  // 23.43929111 degrees is ERFA's 84381.448 arcsec rounded: 2e-11 rad apart.
  for (double t : {-1.0, -0.4, 0.24, 0.6}) {
    EXPECT_NEAR(eraObl80(kJdMinusMjd, kMjdJ2000 + t * kDaysPerCentury), MeanObliquity(t), 3e-11);
  }
}

TEST(Precession, AgreesWithErfaIau1976) {
  // ERFA gives the IAU 1976 precession in equatorial form (zeta, z, theta); taken
  // into the ecliptics of both epochs it must equal the ecliptic form. The two
  // series are truncated differently: 1e-9 rad (0.2 mas) over +-0.6 century.
  constexpr double kTolerance = 1e-9;
  for (double t : {-0.6, -0.25, 0.1, 0.239, 0.6}) {
    double rp[3][3];
    eraPmat76(kJdMinusMjd, kMjdJ2000 + t * kDaysPerCentury, rp);
    Mat3 reference = RotX(MeanObliquity(t)) * FromErfa(rp) * RotX(-MeanObliquity(0.0));
    ExpectMatNear(reference, EclipticPrecession(0.0, t), kTolerance, "J2000 to date");
    ExpectMatNear(Transpose(reference), EclipticPrecession(t, 0.0), kTolerance, "date to J2000");
  }
}

class EphemerisFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    e = OpenEphemeris(umtest::TestData("data/ephem/de405_2023_le.405").c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, e);
  }
  void TearDown() override { CloseEphemeris(e); }
  JplEphemeris* e = nullptr;
  const double mjd = 60288.0;
};

TEST_F(EphemerisFrames, BodiesComeFromTheEphemerisAtTheMjdAsEphemerisTime) {
  double out[6];
  ASSERT_EQ(0, EphemerisQuery(e, mjd + 2400000.5, kSun, kEarth, out, 0));
  Vec3 sun = SunGeocentric(e, mjd);
  EXPECT_EQ(out[0], sun.x());
  EXPECT_EQ(out[2], sun.z());
  ASSERT_EQ(0, EphemerisQuery(e, mjd + 2400000.5, kMoon, kEarth, out, 0));
  EXPECT_EQ(out[1], MoonGeocentric(e, mjd).y());
  ASSERT_EQ(0, EphemerisQuery(e, mjd + 2400000.5, kEarth, kSolarSystemBarycentre, out, 0));
  EXPECT_EQ(out[0], EarthBarycentric(e, mjd).x());
  // The Sun follows the ecliptic of date, which has turned by some 11 arcsec from
  // the J2000 ecliptic by 2023.
  Vec3 ecliptic;
  ASSERT_TRUE(SunGeocentricEclipticAt(e, mjd, &ecliptic).ok());
  EXPECT_LT(std::fabs(ecliptic.Lat()), 15.0 / kArcsecPerRadian);
  EXPECT_NEAR(sun.Radius(), ecliptic.Radius(), 1e-15);
}

// The frames say a failure and print nothing; the engine's stages print the
// run's line for a failure of the ephemeris they were given and go on with the
// zeros. Without one (the events commands' optional --ephemeris) its places are
// left out: nothing is printed.
TEST_F(EphemerisFrames, AFailedQueryIsAStatusTheStagesReport) {
  const struct {
    const char* what;
    JplEphemeris* ephemeris;
    double mjd;
    StatusCode code;
    const char* reported;
  } cases[] = {
      {"before the file", e, 50000.0, StatusCode::kEphemeris, "JPL_ERR\n"},
      {"after the file", e, 70000.0, StatusCode::kEphemeris, "JPL_ERR\n"},
      {"no ephemeris", nullptr, mjd, StatusCode::kNoEphemeris, ""},
  };
  for (const auto& c : cases) {
    CaptureStdout();
    Vec3 v(1, 1, 1);
    const Status status = SunGeocentricAt(c.ephemeris, c.mjd, &v);
    EXPECT_EQ("", GetCapturedStdout()) << c.what;
    EXPECT_EQ(c.code, status.code) << c.what;
    EXPECT_FALSE(status.cause.empty()) << c.what;
    EXPECT_EQ(0.0, Norm(v)) << c.what;
    CaptureStdout();
    v = MoonGeocentric(c.ephemeris, c.mjd);
    EXPECT_EQ(c.reported, GetCapturedStdout()) << c.what;
    EXPECT_EQ(0.0, Norm(v)) << c.what;
    CaptureStdout();
    v = SunGeocentric(c.ephemeris, c.mjd);
    EXPECT_EQ(c.reported, GetCapturedStdout()) << c.what;
    EXPECT_EQ(0.0, Norm(v)) << c.what;
    CaptureStdout();
    v = EarthBarycentric(c.ephemeris, c.mjd);
    EXPECT_EQ(c.reported, GetCapturedStdout()) << c.what;
    EXPECT_EQ(0.0, Norm(v)) << c.what;
  }
  // Without an ephemeris the Earth turns without nutation, silently, as it always
  // has; a query that fails is reported.
  CaptureStdout();
  EarthRotation(nullptr, mjd, 69.2);
  EXPECT_EQ("", GetCapturedStdout());
  CaptureStdout();
  EarthRotation(e, 50000.0, 69.2);
  EXPECT_EQ("JPL_ERR\n", GetCapturedStdout());
}

TEST_F(EphemerisFrames, ParallaxShiftMatchesTheDisplacedDirection) {
  // Independent check: the star seen from the Earth is the catalogue direction minus
  // the Earth's barycentric position times the parallax. The linearised shift
  // differs from that by terms of the order of p^2 (2e-11 rad for 1 arcsec),
  // divided by cos^2(dec) in right ascension.
  const double p = 1.0 / kArcsecPerRadian;
  Vec3 earth = EarthBarycentric(e, mjd);
  for (double ra : {0.3, 2.0, 4.5}) {
    for (double dec : {-1.2, -0.1, 0.0, 0.7, 1.45}) {
      double ddec = 0, dra = 0;
      StarParallaxShift(e, ra, dec, mjd, static_cast<float>(p), &ddec, &dra);
      Vec3 seen = Vec3(Polar(ra, dec)) - p * earth;
      double exact_dra = std::remainder(seen.Lon() - ra, 2.0 * M_PI);
      const double second_order = 4.0 * p * p / (std::cos(dec) * std::cos(dec));
      EXPECT_NEAR(seen.Lat() - dec, ddec, second_order) << ra << " " << dec;
      EXPECT_NEAR(exact_dra, dra, second_order) << ra << " " << dec;
      EXPECT_GT(std::fabs(ddec) + std::fabs(dra), 0.1 * p);
    }
  }
}

TEST(AsteroidMagnitude, OppositionSymmetryAndPhaseDimming) {
  const double h = 7.0, g = 0.15;
  // Opposition: the Sun behind the observer; no phase term at all.
  Vec3 sun(-1.0, 0.0, 0.0), asteroid(1.5, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(h + 5.0 * std::log10(1.5 * 2.5), AsteroidMagnitude(h, g, sun, asteroid));
  // The same triangle from the Sun: heliocentric Earth and asteroid.
  Vec3 earth_h(1.0, 0.0, 0.0), asteroid_h(2.5, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(AsteroidMagnitude(h, g, sun, asteroid),
                   AsteroidMagnitude(h, g, earth_h, asteroid_h));
  // 30 degrees of phase, 1 AU from both, worked by hand: u = tan 15 deg.
  const double u = std::tan(M_PI / 12);
  const double expected = h - 2.5 * std::log10((1 - g) * std::exp(-3.33 * std::pow(u, 0.63)) +
                                               g * std::exp(-1.87 * std::pow(u, 1.22)));
  Vec3 a(std::cos(M_PI / 6), std::sin(M_PI / 6), 0.0);  // asteroid, 1 AU away
  Vec3 sun2 = a + RotZ(M_PI / 6) * (-a);  // Sun 1 AU from it, 30 degrees off the observer
  EXPECT_NEAR(expected, AsteroidMagnitude(h, g, sun2, a), 1e-12);
  EXPECT_GT(AsteroidMagnitude(h, g, sun2, a), h);
}

// Geodetic longitude and latitude to geocentric km on the ellipsoid, exactly.
Vec3 OnEllipsoid(double lon, double lat) {
  const double f = 1.0 - kPolarAxisFactor, e2 = f * (2.0 - f);
  const double n = kEarthRadiusKm / std::sqrt(1.0 - e2 * std::sin(lat) * std::sin(lat));
  return Vec3(n * std::cos(lat) * std::cos(lon), n * std::cos(lat) * std::sin(lon),
              n * (1.0 - e2) * std::sin(lat));
}

TEST(ShadowGroundPoints, EdgesLandOnTheEllipsoidAlongTheStarDirection) {
  const double t1 = 60288.3;
  const Vec3 star = Vec3(Polar(1.1, 0.45));  // stretched frame
  // Two points of the fundamental plane (perpendicular to the star direction).
  auto in_plane = [&](const Vec3& v) { return v - Dot(v, star) * star; };
  const Vec3 v1 = in_plane(Vec3(-2100.0, 3300.0, 1500.0));
  const Vec3 v2 = in_plane(Vec3(-1900.0, 3250.0, 1480.0));
  const double c = 40.0;
  double lon1 = DBL_MAX, lat1 = DBL_MAX, lon2 = DBL_MAX, lat2 = DBL_MAX;
  ShadowGroundPoints(nullptr, t1, v1, v2, star, c, &lon1, &lat1, &lon2, &lat2, 69.2);
  ASSERT_NE(DBL_MAX, lat1);
  ASSERT_NE(DBL_MAX, lat2);
  // Undo the Earth's orientation (precession and sidereal time here, no ephemeris
  // being open), and express the ground point in the stretched frame: it must lie
  // on the line through the edge point along the star direction.
  const Mat3 to_sky = Transpose(EarthRotation(nullptr, t1, 69.2));
  const Vec3 n = Cross(v2 - v1, star) / Norm(Cross(v2 - v1, star));
  const struct {
    double lon, lat;
    Vec3 edge;
  } edges[] = {{lon1, lat1, v1 + c * n}, {lon2, lat2, v1 - c * n}};
  for (const auto& edge : edges) {
    Vec3 g = to_sky * OnEllipsoid(edge.lon, edge.lat);
    Vec3 stretched(g.x(), g.y(), g.z() / kPolarAxisFactor);
    Vec3 off_line = stretched - edge.edge - Dot(stretched - edge.edge, star) * star;
    // The first-order latitude correction: measured 0.038 and 0.039 km.
    EXPECT_LT(Norm(off_line), 0.08) << "km off the shadow line";
  }
  // The two edges are 2c apart across the track: measured 79.816 km for 80 (the
  // latitude correction's error across the track).
  EXPECT_NEAR(2 * c, Norm(OnEllipsoid(lon1, lat1) - OnEllipsoid(lon2, lat2)), 0.4);
}

TEST(ShadowGroundPoints, SubStarPointAndTheEarthsLimb) {
  const double t1 = 60288.3;
  const Vec3 star(1.0, 0.0, 0.0);  // on the equator at right ascension 0
  double lon1 = DBL_MAX, lat1 = DBL_MAX, lon2 = DBL_MAX, lat2 = DBL_MAX;
  ShadowGroundPoints(nullptr, t1, Vec3(0, 0, 0), Vec3(0, 10.0, 0), star, 0.0, &lon1, &lat1, &lon2,
                     &lat2, 69.2);
  // The point under the star: the star's direction in the Earth frame.
  const Vec3 under = EarthRotation(nullptr, t1, 69.2) * star;
  EXPECT_NEAR(FloorMod(under.Lon() + M_PI, 2 * M_PI) - M_PI, lon1, 1e-12);
  EXPECT_NEAR(GeodeticLatitude(under.Lat()), lat1, 1e-12);
  EXPECT_EQ(lon1, lon2);
  // An edge exactly one Earth radius from the centre misses the Earth.
  lon1 = lat1 = lon2 = lat2 = DBL_MAX;
  ShadowGroundPoints(nullptr, t1, Vec3(0, 0, kEarthRadiusKm), Vec3(0, 10.0, kEarthRadiusKm), star,
                     0.0, &lon1, &lat1, &lon2, &lat2, 69.2);
  EXPECT_EQ(DBL_MAX, lon1);
  EXPECT_EQ(DBL_MAX, lat2);
}

}  // namespace

namespace {

// A star's apparent place of date against astronomy-engine's (its own
// precession, nutation and aberration; tests/data/ephem/
// astronomy_engine_apparent_stars.csv, tools/reference/stars.js), for four
// stars (one near the pole, one near RA 0h) in 1995, 2023 and 2040.
TEST(ApparentPlace, AgreesWithAstronomyEngine) {
  std::istringstream in(
      umtest::ReadFile(umtest::TestData("data/ephem/astronomy_engine_apparent_stars.csv")));
  int rows = 0;
  double worst_mas = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    char name[32];
    double ra, dec, tt_mjd, ra_ref, dec_ref;
    ASSERT_EQ(6, std::sscanf(line.c_str(), "%31[^,],%lf,%lf,%lf,%lf,%lf", name, &ra, &dec, &tt_mjd,
                             &ra_ref, &dec_ref))
        << line;
    double ra_of_date, dec_of_date;
    ApparentPlaceOfDate(ra * kDegToRad, dec * kDegToRad, tt_mjd, &ra_of_date, &dec_of_date);
    const double sep_mas =
        eraSeps(ra_of_date, dec_of_date, ra_ref * kDegToRad, dec_ref * kDegToRad) * kMasPerRadian;
    worst_mas = std::max(worst_mas, sep_mas);
    // Measured: 157 mas at most (Polaris; 42 to 92 mas elsewhere):
    // astronomy-engine's own precession and nutation rotate a star 86 mas away
    // from ERFA's IAU 2006/2000A already (Polaris, 2023), and its J2000 frame
    // is the mean equator where ERFA's input is the ICRS (23 mas of bias). The
    // printed places of date round to 150 mas in RA and 10 mas in Dec.
    EXPECT_LT(sep_mas, 320.0) << line;
    ++rows;
  }
  EXPECT_EQ(12, rows);
  EXPECT_GT(worst_mas, 0.0);
}

TEST(CombinedMagnitude, TwoSourcesTogether) {
  EXPECT_NEAR(-0.7526, CombinedMagnitude(0.0, 0.0), 1e-4);   // twice the light
  EXPECT_NEAR(9.9957, CombinedMagnitude(10.0, 16.0), 1e-4);  // the faint one barely counts
  EXPECT_DOUBLE_EQ(CombinedMagnitude(12.0, 14.0), CombinedMagnitude(14.0, 12.0));
}

}  // namespace
