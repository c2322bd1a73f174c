// The loop an observed occultation closes, on a synthetic truth: (113)
// Amalthea of the generated catalog with a made-up covariance, a "true" orbit
// drawn from it, the shadow's offset the truth puts on the nominal prediction
// of its 2023 December 2 event (computed here, by the program's integration
// and ERFA's plane of date, apart from the correction's code), the
// `--astrometry` command's corrected orbit, and the run's own prediction of
// the asteroid's event of December 7, another star, with it.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "astro/Vec3.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "support/EventFiles.h"
#include "support/TestSupport.h"

namespace {

constexpr double kDeg = M_PI / 180.0;
constexpr double kK2 = 0.01720209895 * 0.01720209895;
constexpr double kAuKmTest = 149597870.0;

// Amalthea's line of astorb.dat (epoch MJD 59800): M, peri, node, i (deg), e, a (AU).
const double kEpoch = 59800.0, kM = 98.909265, kPeri = 78.737837, kNode = 123.444692,
             kIncl = 5.042865, kE = 0.08609352, kA = 2.37603691;

// The made-up covariance: 1-sigma of e, q (AU), tp (days), node, peri, i (deg)
// and two correlations (e with q, node with peri).
const double kSigma[6] = {3e-8, 2e-8, 1.5e-4, 2e-5, 2e-5, 1e-5};
constexpr double kCorrEQ = 0.3, kCorrNodePeri = -0.6;

struct Elements {
  double m, peri, node, incl, e, a;  // deg, deg, deg, deg, -, AU
};

double Tp(const Elements& el) {  // MJD
  return kEpoch - el.m * kDeg / std::sqrt(kK2 / (el.a * el.a * el.a));
}

// The nominal orbit moved by dx in (e, q, tp, node, peri, i): M follows tp and
// the mean motion, as the small-body database's elements hang together.
Elements Moved(const double dx[6]) {
  const Elements nominal{kM, kPeri, kNode, kIncl, kE, kA};
  const double e = kE + dx[0], q = kA * (1.0 - kE) + dx[1], tp = Tp(nominal) + dx[2];
  const double a = q / (1.0 - e);
  const double m = std::sqrt(kK2 / (a * a * a)) * (kEpoch - tp) / kDeg;
  return {m, kPeri + dx[4], kNode + dx[3], kIncl + dx[5], e, a};
}

void Covariance(double c[6][6]) {
  for (int r = 0; r < 6; ++r)
    for (int s = 0; s < 6; ++s) c[r][s] = r == s ? kSigma[r] * kSigma[r] : 0.0;
  c[0][1] = c[1][0] = kCorrEQ * kSigma[0] * kSigma[1];
  c[3][4] = c[4][3] = kCorrNodePeri * kSigma[3] * kSigma[4];
}

// The small-body database's JSON of the nominal orbit with the covariance.
std::string NominalJson() {
  const Elements el{kM, kPeri, kNode, kIncl, kE, kA};
  double c[6][6];
  Covariance(c);
  char text[4096];
  std::string data;
  for (int r = 0; r < 6; ++r) {
    data += r == 0 ? "[" : ",[";
    for (int s = 0; s < 6; ++s) {
      char cell[40];
      std::snprintf(cell, sizeof cell, "%s\"%.17g\"", s == 0 ? "" : ",", c[r][s]);
      data += cell;
    }
    data += "]";
  }
  const double jd = kEpoch + 2400000.5;
  std::snprintf(text, sizeof text,
                "{\"object\":{\"des\":\"113\"},\"orbit\":{\"epoch\":\"%.1f\",\"elements\":["
                "{\"name\":\"e\",\"value\":\"%.17g\"},{\"name\":\"a\",\"value\":\"%.17g\"},"
                "{\"name\":\"q\",\"value\":\"%.17g\"},{\"name\":\"i\",\"value\":\"%.17g\"},"
                "{\"name\":\"om\",\"value\":\"%.17g\"},{\"name\":\"w\",\"value\":\"%.17g\"},"
                "{\"name\":\"ma\",\"value\":\"%.17g\"},{\"name\":\"tp\",\"value\":\"%.17g\"}],"
                "\"covariance\":{\"epoch\":\"%.1f\",\"labels\":[\"e\",\"q\",\"tp\",\"node\","
                "\"peri\",\"i\"],\"data\":[%s]}}}\n",
                jd, el.e, el.a, el.a * (1.0 - el.e), el.incl, el.node, el.peri, el.m,
                Tp(el) + 2400000.5, jd, data.c_str());
  return text;
}

class AstrometryLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    astorb_ = umtest::GeneratedData("astorb.dat");
    stars_ = umtest::GeneratedData("stars.cat");
    jpl_ = umtest::GeneratedData("unxp2000.405");
    if (astorb_.empty() || stars_.empty() || jpl_.empty())
      GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
    // The catalog of one line: Amalthea's.
    const std::string all = umtest::ReadFile(astorb_);
    const size_t at = all.find("\n   113 Amalthea ");
    ASSERT_NE(std::string::npos, at);
    umtest::WriteFile(work.File("astorb.dat"), all.substr(at + 1, all.find('\n', at + 1) - at));
    umtest::WriteFile(work.File("umbracast.config"), "# the settings are the project's\n");
    umtest::WriteFile(work.File("nominal.json"), NominalJson());
    ephemeris_ = OpenEphemeris(jpl_.c_str(), names_, values_);
    ASSERT_NE(nullptr, ephemeris_);
    model_ = EphemerisModel(ForceModel::kFull, ephemeris_, ephemeris_->ncon, names_, values_);
  }
  void TearDown() override {
    if (ephemeris_ != nullptr) CloseEphemeris(ephemeris_);
  }
  // The run's events of Amalthea of December 1 to 8 with the updates file.
  std::vector<OccultationEvent> Predict(const std::string& updates, const std::string& output) {
    umtest::WriteFile(work.File("project.config"),
                      "string AstOrbFilePath astorb.dat\nstring StarCatalogFilePath " + stars_ +
                          "\nstring JPLEphemFilePath " + jpl_ + "\nstring OutputEventsFilePath " +
                          output + "\nstring UpdatesFilePath " + updates +
                          "\nint StartYear 2023\nint StartMonth 12\nint StartDay 1\n"
                          "int EndYear 2023\nint EndMonth 12\nint EndDay 8\n");
    const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
    EXPECT_EQ(0, run.status) << run.out << run.err;
    UMRunData store;
    EXPECT_TRUE(umtest::LoadEvents(work.File(output), &store));
    std::vector<OccultationEvent> events;
    for (int i = 0; i < store.Events()->Count(); ++i)
      if (store.Events()->Item(i)->AsteroidID == 113) events.push_back(*store.Events()->Item(i));
    return events;
  }
  static const OccultationEvent* OnDay(const std::vector<OccultationEvent>& events, int day) {
    for (const OccultationEvent& e : events) {
      const double mid = 0.5 * (e.BeginOccTime + e.EndOccTime);
      if (std::floor(mid) == 60278.0 + day) return &e;  // MJD 60280 is December 2
    }
    return nullptr;
  }
  // The true orbit's place (AU) at t_ut, integrated by the program.
  Vec3 TruePlace(const Elements& el, double t_ut, double dt_s) {
    const OrbitalElements o{kEpoch, el.m * kDeg, el.peri * kDeg, el.node * kDeg, el.incl * kDeg,
                            el.e,   el.a};
    UMAstOrbCalc orbit(nullptr, ephemeris_, model_, 113, o, dt_s, 0.0, 0.0);
    Vec3 p;
    EXPECT_EQ(0, orbit.ProcessAsteroid(t_ut, &p));
    return p;
  }
  // Where the truth stands against the event's path at t_ut on its plane of
  // date (ERFA's precession-nutation): east and north, km.
  void PlaneOffset(const OccultationEvent& e, const Vec3& truth, double t_ut, double* x,
                   double* y) {
    double p[3];
    umtest::StoredPlaceAu(e, t_ut, p);
    double npb[3][3];
    eraPnm06a(2400000.5, t_ut + e.DeltaT / 86400.0, npb);
    double s[3], s_date[3], d[3], d_date[3];
    eraS2c(e.StarRA, e.StarDec, s);
    eraRxp(npb, s, s_date);
    for (int k = 0; k < 3; ++k)
      d[k] = ((k == 0 ? truth.x() : k == 1 ? truth.y() : truth.z()) - p[k]) * kAuKmTest;
    eraRxp(npb, d, d_date);
    double z[3] = {0, 0, 1}, across[3], east[3], north[3], m;
    eraPxp(z, s_date, across);
    eraPn(across, &m, east);
    eraPxp(s_date, east, north);
    *x = eraPdp(d_date, east);
    *y = eraPdp(d_date, north);
  }
  // The offset split along and across the event's motion on the plane: the
  // motion of the path against a point that stands still.
  void AlongAcross(const OccultationEvent& e, double t_ut, double x, double y, double* along,
                   double* across) {
    const double h = 60.0 / 86400.0;
    double p[3], x0, y0, x1, y1;
    umtest::StoredPlaceAu(e, t_ut, p);
    const Vec3 still(p[0], p[1], p[2]);
    PlaneOffset(e, still, t_ut - h, &x0, &y0);
    PlaneOffset(e, still, t_ut + h, &x1, &y1);
    const double mx = x0 - x1, my = y0 - y1, n = std::hypot(mx, my);
    *along = (x * mx + y * my) / n;
    *across = (-x * my + y * mx) / n;
  }
  // The whole second nearest the middle of the event (its closest approach)
  // and its ISO text.
  static double InstantOf(const OccultationEvent& e, std::string* text) {
    const double t = std::round(0.5 * (e.BeginOccTime + e.EndOccTime) * 86400.0) / 86400.0;
    int iy, im, id, ihmsf[4];
    double fd;
    char sign;
    eraJd2cal(2400000.5, t, &iy, &im, &id, &fd);
    eraD2tf(0, fd, &sign, ihmsf);
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d", iy, im, id, ihmsf[0],
                  ihmsf[1], ihmsf[2]);
    *text = when;
    return t;
  }
  static std::string Fixed(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
  }
  umtest::TempDir work;
  std::string astorb_, stars_, jpl_;
  char names_[kMaxEphemerisConstants][6] = {};
  double values_[kMaxEphemerisConstants] = {};
  JplEphemeris* ephemeris_ = nullptr;
  OrbitModel model_;
};

// The truth: a draw of the covariance (its Cholesky factor times a fixed
// standard normal vector, 2.8 sigma in all).
Elements Truth() {
  double c[6][6], l[6][6] = {};
  Covariance(c);
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = c[i][j];
      for (int k = 0; k < j; ++k) sum -= l[i][k] * l[j][k];
      l[i][j] = i == j ? std::sqrt(sum) : sum / l[j][j];
    }
  }
  const double z[6] = {1.3, -0.9, 1.6, -1.1, 0.8, 1.2};
  double dx[6] = {};
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k <= i; ++k) dx[i] += l[i][k] * z[k];
  return Moved(dx);
}

TEST_F(AstrometryLoop, TheCorrectedOrbitPredictsTheNextEventWithinItsNewSigma) {
  const std::vector<OccultationEvent> nominal = Predict("nominal.json", "nominal.bin");
  const OccultationEvent* first = OnDay(nominal, 2);
  const OccultationEvent* second = OnDay(nominal, 7);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(5, first->UncertaintySource);  // covariance
  const Elements truth = Truth();
  // The measured offset: the truth on the first event's plane at the
  // command's instant (the whole second nearest the closest approach, which
  // the time given names).
  std::string when;
  const double t1 = InstantOf(*first, &when);
  double x1, y1;
  PlaneOffset(*first, TruePlace(truth, t1, first->DeltaT), t1, &x1, &y1);
  const std::string xs = Fixed(x1), ys = Fixed(y1);
  const umtest::RunResult command = umtest::RunUmbracast(
      work.Path(),
      {"--astrometry", "nominal.bin", "113", "2023-12-02", "--offset", xs, ys, "2", "2", "0",
       "--time", when, "--orbit", "nominal.json", "--output", "obs", "--ephemeris", jpl_});
  ASSERT_EQ(0, command.status) << command.out << command.err;
  EXPECT_NE(std::string::npos, command.out.find("Kalman step")) << command.out;
  const std::vector<OccultationEvent> corrected = Predict("obs-orbit.json", "corrected.bin");
  const OccultationEvent* next = OnDay(corrected, 7);
  ASSERT_NE(nullptr, next);
  EXPECT_EQ(5, next->UncertaintySource);  // covariance, the updated one
  // The second event: the truth against the nominal and the corrected paths.
  const double t2 = 0.5 * (next->BeginOccTime + next->EndOccTime);
  const Vec3 true2 = TruePlace(truth, t2, next->DeltaT);
  double xn, yn, xc, yc;
  PlaneOffset(*second, true2, t2, &xn, &yn);
  PlaneOffset(*next, true2, t2, &xc, &yc);
  double along_n, across_n, along_c, across_c;
  AlongAcross(*second, t2, xn, yn, &along_n, &across_n);
  AlongAcross(*next, t2, xc, yc, &along_c, &across_c);
  std::printf(
      "first event's offset %.2f %.2f km; second event: nominal off the truth %.2f km along "
      "(sigma %.2f), %.2f across (sigma %.2f); corrected %.2f along (sigma %.2f), %.2f across "
      "(sigma %.2f)\n",
      x1, y1, along_n, second->AlongTrackSigmaKm, across_n, second->PathUncertainty, along_c,
      next->AlongTrackSigmaKm, across_c, next->PathUncertainty);
  // Closer to the truth than the nominal orbit, with a smaller sigma, and
  // within it (2 sigma either way). Measured: the nominal 440 km off the
  // truth (420 along, sigma 269; 134 across, sigma 72), the corrected 53 km
  // (27 along, sigma 75; 46 across, sigma 47).
  EXPECT_LT(std::hypot(along_c, across_c), 0.5 * std::hypot(along_n, across_n));
  EXPECT_LT(next->AlongTrackSigmaKm, 0.5 * second->AlongTrackSigmaKm);
  EXPECT_LT(std::fabs(along_c), 2.0 * next->AlongTrackSigmaKm);
  EXPECT_LT(std::fabs(across_c), 2.0 * next->PathUncertainty);
  // The first event again: the corrected orbit passes by the measured centre
  // within the observation's sigma, the offset's 2 km and the star's (some
  // 70 mas of the converted catalog, 80 km at Amalthea: the Kalman step weighs
  // the orbit's covariance against it).
  const OccultationEvent* again = OnDay(corrected, 2);
  ASSERT_NE(nullptr, again);
  double xa, ya, p[3];
  PlaneOffset(*again, TruePlace(truth, t1, again->DeltaT), t1, &xa, &ya);
  umtest::StoredPlaceAu(*first, t1, p);
  const double km_per_mas =
      std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) * kAuKmTest * M_PI / 648000000.0;
  const double observation_km = std::hypot(2.0, first->StarSigmaMas * km_per_mas);
  // Measured: 54 km, the observation's sigma 80 km.
  EXPECT_LT(std::hypot(xa, ya), observation_km) << xa << " " << ya;
  EXPECT_LT(std::hypot(xa, ya), 0.25 * std::hypot(x1, y1));
  std::printf(
      "first event with the corrected orbit: %.2f %.2f km off the truth (the "
      "observation's sigma %.1f km)\n",
      xa, ya, observation_km);
}

}  // namespace

namespace {

// Without a covariance: the mean anomaly and the orbit's plane shifted so
// that the catalog's orbit passes through the observed place, flagged in the
// file and in what the command prints, with its stated 0.5 arcsec; the
// run's prediction of the same event with it meets the truth there.
TEST_F(AstrometryLoop, WithoutACovarianceAFlaggedShiftHoldsAtTheEvent) {
  umtest::WriteFile(work.File("none.txt"), "");
  const std::vector<OccultationEvent> catalog = Predict("none.txt", "catalog.bin");
  const OccultationEvent* first = OnDay(catalog, 2);
  ASSERT_NE(nullptr, first);
  const Elements truth = Truth();
  std::string when;
  const double t1 = InstantOf(*first, &when);
  double x1, y1;
  PlaneOffset(*first, TruePlace(truth, t1, first->DeltaT), t1, &x1, &y1);
  const umtest::RunResult command =
      umtest::RunUmbracast(work.Path(), {"--astrometry", "catalog.bin", "113", "2023-12-02",
                                         "--offset", Fixed(x1), Fixed(y1), "2", "2", "--time", when,
                                         "--output", "flagged", "--ephemeris", jpl_});
  ASSERT_EQ(0, command.status) << command.out << command.err;
  EXPECT_NE(std::string::npos, command.out.find("Orbit correction FLAGGED: no covariance"));
  const std::string file = umtest::ReadFile(work.File("flagged-orbit.txt"));
  EXPECT_EQ(0u, file.find("# FLAGGED: no covariance.")) << file;
  const std::vector<OccultationEvent> shifted = Predict("flagged-orbit.txt", "shifted.bin");
  const OccultationEvent* again = OnDay(shifted, 2);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(2, again->UncertaintySource);  // an orbit update
  double xa, ya, p[3];
  PlaneOffset(*again, TruePlace(truth, t1, again->DeltaT), t1, &xa, &ya);
  // Measured: 0.19 km (the Sun's bending of the light, 0.2 mas, which the
  // astrometric place has and the truth here has not); 0.4 km allowed, of an
  // offset of 440 km.
  EXPECT_LT(std::hypot(xa, ya), 0.4) << xa << " " << ya;
  umtest::StoredPlaceAu(*again, t1, p);
  const double km_per_mas =
      std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) * kAuKmTest * M_PI / 648000000.0;
  // The stated 0.5 arcsec as the path's sigma, with the star's beside it.
  const double stated_km = std::hypot(500.0, again->StarSigmaMas) * km_per_mas;
  // Measured: 0.017% apart (the distance here is the geocentre's, the run's
  // along the star); 0.04% allowed.
  EXPECT_NEAR(stated_km, again->PathUncertainty, 4e-4 * stated_km);
  std::printf("path sigma %.3f km, the stated one %.3f km\n", again->PathUncertainty, stated_km);
  std::printf("offset %.1f %.1f km; the shifted orbit %.3f %.3f km off the truth at the event\n",
              x1, y1, xa, ya);
}

}  // namespace
