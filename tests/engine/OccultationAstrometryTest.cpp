// The astrometric place of an observed occultation against ERFA: the event's
// stored path and star, the offset laid on the plane of date by ERFA's own
// precession-nutation (IAU 2006/2000A), the Sun's bending of both lights by
// eraLd with the Earth of eraEpv00. The real event of (38) Leda of the
// calculation fixture.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/OccultationAstrometry.h"
#include "ephem/JplEphemeris.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "support/EventFiles.h"
#include "support/TestSupport.h"

namespace {

constexpr double kMas = M_PI / (180.0 * 3600.0 * 1000.0);
constexpr double kAuKmTest = 149597870.0;  // the program's km per AU for its paths

struct Unit3 {
  double v[3];
};

Unit3 Normalised(const double a[3]) {
  const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  return {{a[0] / n, a[1] / n, a[2] / n}};
}

// ERFA's place of the asteroid for an offset (x east, y north, km) on the
// plane of date at t_ut.
void ErfaPlace(const OccultationEvent& e, double t_ut, double x, double y, double* ra,
               double* dec) {
  const double tt = t_ut + e.DeltaT / 86400.0;
  double npb[3][3];
  eraPnm06a(2400000.5, tt, npb);
  double s[3], s_date[3];
  eraS2c(e.StarRA, e.StarDec, s);
  eraRxp(npb, s, s_date);
  double z[3] = {0, 0, 1};
  double across[3], east[3], north[3], m;
  eraPxp(z, s_date, across);
  eraPn(across, &m, east);
  eraPxp(s_date, east, north);
  double dv_date[3], dv[3];
  for (int k = 0; k < 3; ++k) dv_date[k] = x * east[k] + y * north[k];
  eraTrxp(npb, dv_date, dv);
  double p[3];
  umtest::StoredPlaceAu(e, t_ut, p);
  double observed_au[3];
  for (int k = 0; k < 3; ++k) observed_au[k] = p[k] + dv[k] / kAuKmTest;
  Unit3 u = Normalised(observed_au);
  double pvh[2][3], pvb[2][3];
  eraEpv00(2400000.5, tt, pvh, pvb);
  double em, sun_to_earth[3];
  eraPn(pvh[0], &em, sun_to_earth);
  double star_bent[3], asteroid_bent[3], helio[3];
  eraLd(1.0, s, s, sun_to_earth, em, 1e-9, star_bent);
  for (int k = 0; k < 3; ++k) helio[k] = observed_au[k] + pvh[0][k];
  Unit3 q = Normalised(helio);
  eraLd(1.0, u.v, q.v, sun_to_earth, em, 1e-9, asteroid_bent);
  double moved[3];
  for (int k = 0; k < 3; ++k)
    moved[k] = u.v[k] + (star_bent[k] - s[k]) - (asteroid_bent[k] - u.v[k]);
  eraC2s(moved, ra, dec);
  *ra = eraAnp(*ra);
}

class OccultationAstrometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    event_ = umtest::LoadRealEvent(&store_, 38);
    ASSERT_NE(nullptr, event_);
    ephemeris_ = OpenEphemerisHandle(umtest::TestData("data/ephem/de405_2022_2024.405").c_str(),
                                     nullptr, nullptr);
    ASSERT_TRUE(ephemeris_);
  }
  UMRunData store_;
  const OccultationEvent* event_ = nullptr;
  EphemerisHandle ephemeris_;
};

// East moves the place to greater RA, north to greater Dec, by the offset over
// the distance; the whole place agrees with ERFA's within 0.01 mas.
TEST_F(OccultationAstrometryTest, ThePlaceIsTheOffsetOverTheDistanceAsErfaHasIt) {
  const OccultationEvent& e = *event_;
  const double t = 0.5 * (e.BeginOccTime + e.EndOccTime);
  struct Case {
    const char* name;
    double x, y;
  };
  const Case cases[] = {{"none", 0, 0},
                        {"east", 30, 0},
                        {"north", 0, 20},
                        {"south-west", -12.5, -7.0},
                        {"large", 400, -250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadowOffset offset;
    offset.t_ut = t;
    offset.x_km = c.x, offset.y_km = c.y;
    offset.cov_xx = 4.0, offset.cov_yy = 9.0, offset.cov_xy = 1.2;
    OccultationPlace place;
    ASSERT_TRUE(AstrometryOfEvent(ephemeris_.get(), e, offset, &place).ok());
    double ra, dec;
    ErfaPlace(e, t, c.x, c.y, &ra, &dec);
    const double off_mas = eraSeps(ra, dec, place.ra_rad, place.dec_rad) / kMas;
    // Measured: 0.0003 mas for offsets of 30 km, 0.0046 mas for the large one
    // (the program's precession and nutation turn the plane of date by some
    // 1e-8 rad against ERFA's); 0.01 allowed.
    EXPECT_LT(off_mas, 0.01) << "ERFA " << ra << " " << dec;
    // The offset over the distance, beside the Sun's bending: its length (the
    // plane of date's axes are turned by 0.08 degree against J2000's, 0.5 mas
    // of the large offset's 394).
    const double km_per_mas = place.distance_au * kAuKmTest * kMas;
    const double east = place.offset_east_mas - place.deflection_east_mas;
    const double north = place.offset_north_mas - place.deflection_north_mas;
    // Measured: below 1e-6 mas; 2e-6 allowed.
    EXPECT_NEAR(std::hypot(c.x, c.y) / km_per_mas, std::hypot(east, north), 2e-6);
    std::printf("%s: %.5f mas from ERFA's place, the length %.6f mas off\n", c.name, off_mas,
                std::hypot(east, north) - std::hypot(c.x, c.y) / km_per_mas);
    if (c.x > 0) {
      EXPECT_GT(std::remainder(place.ra_rad - place.predicted_ra_rad, 2 * M_PI), 0.0);
    }
    if (c.y > 0) {
      EXPECT_GT(place.dec_rad - place.predicted_dec_rad, 0.0);
    }
  }
}

// The sigma: the offset's covariance over the distance and the star's sigma
// on both axes; without the star's sigma, the offset's alone, and said so.
TEST_F(OccultationAstrometryTest, TheSigmaIsTheOffsetsOverTheDistanceWithTheStars) {
  OccultationEvent e = *event_;
  const double t = 0.5 * (e.BeginOccTime + e.EndOccTime);
  ShadowOffset offset;
  offset.t_ut = t;
  offset.cov_xx = 4.0, offset.cov_yy = 9.0, offset.cov_xy = 0.2 * 2.0 * 3.0;
  struct Case {
    double star_sigma_mas;
    bool known;
  };
  for (const Case& c : {Case{std::nan(""), false}, Case{3.0, true}}) {
    SCOPED_TRACE(c.star_sigma_mas);
    e.StarSigmaMas = c.star_sigma_mas;
    OccultationPlace place;
    ASSERT_TRUE(AstrometryOfEvent(ephemeris_.get(), e, offset, &place).ok());
    EXPECT_EQ(c.known, place.star_sigma_known);
    const double km_per_mas = place.distance_au * kAuKmTest * kMas;
    const double star = c.known ? c.star_sigma_mas : 0.0;
    const double sx = std::hypot(2.0 / km_per_mas, star), sy = std::hypot(3.0 / km_per_mas, star);
    // Measured: within 0.2% (the plane's axes turned by 0.1 degree against
    // J2000's); 1% allowed.
    EXPECT_NEAR(sx, place.sigma_ra_mas, 0.01 * sx);
    EXPECT_NEAR(sy, place.sigma_dec_mas, 0.01 * sy);
    const double corr = 1.2 / (km_per_mas * km_per_mas) / (sx * sy);
    EXPECT_NEAR(corr, place.correlation, 0.01);
  }
}

// An instant outside the event, a negative variance or a correlation beyond 1
// is refused, with no place.
TEST_F(OccultationAstrometryTest, AnOffsetThatIsNoMeasurementIsRefused) {
  const OccultationEvent& e = *event_;
  struct Case {
    const char* name;
    double dt_days, cov_xx, cov_xy;
  };
  const double span = e.EndOccTime - e.BeginOccTime;
  const Case cases[] = {{"before the event", -0.01 - span, 1, 0},
                        {"after the event", 0.01 + span, 1, 0},
                        {"negative variance", 0, -1, 0},
                        {"correlation beyond 1", 0, 1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadowOffset offset;
    offset.t_ut = 0.5 * (e.BeginOccTime + e.EndOccTime) + c.dt_days;
    offset.x_km = 1.0;
    offset.cov_xx = c.cov_xx, offset.cov_yy = 1.0, offset.cov_xy = c.cov_xy;
    OccultationPlace place;
    place.ra_rad = 123.0;
    EXPECT_FALSE(AstrometryOfEvent(ephemeris_.get(), e, offset, &place).ok());
    EXPECT_EQ(123.0, place.ra_rad);
  }
}

}  // namespace
