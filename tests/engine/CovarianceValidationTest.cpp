// An orbit's covariance moved to an event, against a Monte Carlo: orbits drawn
// from the covariance, each integrated by the program to the event, their
// places on the sky split across and along the shadow's motion. (319) Leona on
// Betelgeuse, 2023 December 12, with a covariance of JPL's small-body database
// as its API gives it (tests/data/catalogs/sbdb_leona.json) holding the error
// in one element at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "astro/Vec3.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "support/EventFiles.h"
#include "support/TestSupport.h"

namespace {

constexpr double kAuKm = 149597870.7;
constexpr double kDeg = M_PI / 180.0;
constexpr double kK2 = 0.01720209895 * 0.01720209895;

// Leona's orbit of the catalog line and of the JSON (J2000 ecliptic, epoch MJD
// 59800): e, q, tp (MJD), node, peri, i (deg), M (deg).
const double kE = 0.21601502, kA = 3.41197225, kNode = 184.876971, kPeri = 227.506277,
             kIncl = 10.565146, kM = 304.729596, kEpoch = 59800.0;

// The fixture with its covariance's diagonal replaced (the labels' order: e,
// q, tp, node, peri, i).
std::string LeonaJson(const double diagonal[6]) {
  std::string text = umtest::ReadFile(umtest::TestData("data/catalogs/sbdb_leona.json"));
  const size_t from = text.find("\"data\":[[");
  const size_t to = text.find("]],\"epoch\"", from);
  std::string data = "\"data\":[";
  for (int r = 0; r < 6; ++r) {
    data += r == 0 ? "[" : ",[";
    for (int c = 0; c < 6; ++c) {
      char cell[40];
      std::snprintf(cell, sizeof cell, "%s\"%.6e\"", c == 0 ? "" : ",", r == c ? diagonal[r] : 0.0);
      data += cell;
    }
    data += "]";
  }
  return text.replace(from, to + 2 - from, data + "]");
}

class CovarianceMonteCarlo : public ::testing::Test {
 protected:
  void SetUp() override {
    const umtest::RunResult r = umtest::ConvertStellariumExcerpt(work.Path());
    ASSERT_EQ(0, r.status) << r.err;
    umtest::WriteFile(work.File("unxp2000.405"),
                      umtest::ReadFile(umtest::TestData("data/ephem/de405_2022_2024.405")));
    umtest::WriteFile(work.File("astorb.dat"),
                      umtest::ReadFile(umtest::TestData("data/catalogs/astorb_leona.dat")));
    umtest::WriteFile(work.File("umbracast.config"), "# the settings are the project's\n");
    ephemeris_ = OpenEphemeris(work.File("unxp2000.405").c_str(), names_, values_);
    ASSERT_NE(nullptr, ephemeris_);
    model_ = EphemerisModel(ForceModel::kPlanets, ephemeris_, ephemeris_->ncon, names_, values_);
  }
  void TearDown() override {
    if (ephemeris_ != nullptr) CloseEphemeris(ephemeris_);
  }
  // The run's stored event of Leona with the covariance of `diagonal`.
  OccultationEvent Run(const double diagonal[6]) { return RunText(LeonaJson(diagonal)); }
  // The same with the updates file `json`; what the run printed in *out.
  OccultationEvent RunText(const std::string& json, umtest::RunResult* out = nullptr) {
    umtest::WriteFile(work.File("leona.json"), json);
    umtest::WriteFile(work.File("project.config"),
                      "string AstOrbFilePath astorb.dat\nstring StarCatalogFilePath stars.cat\n"
                      "string JPLEphemFilePath unxp2000.405\nstring OutputEventsFilePath "
                      "results.bin\nstring UpdatesFilePath leona.json\nint ForceModel 0\n"
                      "int StartYear 2023\nint StartMonth 12\nint StartDay 11\n"
                      "int EndYear 2023\nint EndMonth 12\nint EndDay 13\n");
    const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
    if (out != nullptr) {
      *out = run;
      if (run.status != 0) return {};
    }
    EXPECT_EQ(0, run.status) << run.out << run.err;
    UMRunData store;
    EXPECT_TRUE(umtest::LoadEvents(work.File("results.bin"), &store));
    const OccultationEvent* e = umtest::FindAsteroidEvent(&store, 319);
    if (e == nullptr) {
      ADD_FAILURE() << run.out;
      return {};
    }
    return *e;
  }
  // Leona's place (geocentric, J2000 equator, AU) at t_ut with its elements
  // moved: e, q (AU), tp (days), node, peri, i (deg), integrated by the program.
  Vec3 Place(const double moved[6], double t_ut, double dt_s) {
    const double q = kA * (1.0 - kE) + moved[1], e = kE + moved[0];
    const double a = q / (1.0 - e);
    // M = n (t - tp): the epoch's mean anomaly moves with tp and with n.
    const double n0 = std::sqrt(kK2 / (kA * kA * kA)), n = std::sqrt(kK2 / (a * a * a));
    const double tp0 = kEpoch - kM * kDeg / n0;
    const double m = n * (kEpoch - (tp0 + moved[2]));
    const OrbitalElements el{
        kEpoch, m, (kPeri + moved[4]) * kDeg, (kNode + moved[3]) * kDeg, (kIncl + moved[5]) * kDeg,
        e,      a};
    UMAstOrbCalc orbit(nullptr, ephemeris_, model_, 319, el, dt_s, 0.0, 0.0);
    Vec3 p;
    EXPECT_EQ(0, orbit.ProcessAsteroid(t_ut, &p));
    return p;
  }
  umtest::TempDir work;
  char names_[kMaxEphemerisConstants][6] = {};
  double values_[kMaxEphemerisConstants] = {};
  JplEphemeris* ephemeris_ = nullptr;
  OrbitModel model_;
};

// The error in the time of perihelion alone lies almost wholly along the
// track, the inclination's mostly across it; the node's as the geometry has it.
// The linear map of the run and 300 orbits drawn from the covariance agree
// within 8% across and along (1000 draws).
TEST_F(CovarianceMonteCarlo, TheEventsSigmaIsTheSpreadOfOrbitsDrawnFromTheCovariance) {
  struct Case {
    const char* name;
    int element;
    double sigma;  // its unit: days or degrees
  };
  const Case cases[] = {{"tp", 2, 0.002}, {"i", 5, 2e-4}, {"node", 3, 2e-4}};
  std::mt19937_64 random(20231212);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double diagonal[6] = {1e-16, 1e-16, 1e-16, 1e-16, 1e-16, 1e-16};
    diagonal[c.element] = c.sigma * c.sigma;
    const OccultationEvent e = Run(diagonal);
    if (HasFailure()) return;
    EXPECT_EQ(5, e.UncertaintySource);  // covariance
    const double tm = (e.BeginOccTime + e.EndOccTime) / 2.0, h = 60.0 / 86400.0;
    auto stored = [&](double t) {
      double p[3];
      umtest::StoredPlaceAu(e, t, p);
      return Vec3(p[0], p[1], p[2]);
    };
    const double ra = e.StarRA, dec = e.StarDec;
    const Vec3 s(std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec));
    const Vec3 east(-std::sin(ra), std::cos(ra), 0.0);
    const Vec3 north(-std::sin(dec) * std::cos(ra), -std::sin(dec) * std::sin(ra), std::cos(dec));
    const Vec3 motion = stored(tm + h) - stored(tm - h);
    const double pa = std::atan2(Dot(motion, east), Dot(motion, north));
    const double distance_km = Dot(stored(tm), s) * kAuKm;
    // Unit directions along and across the motion, as (east, north).
    const double along_e = std::sin(pa), along_n = std::cos(pa);
    const double across_e = std::cos(pa), across_n = -std::sin(pa);
    const double zero[6] = {};
    const Vec3 nominal = Place(zero, tm, e.DeltaT);
    std::normal_distribution<double> normal(0.0, c.sigma);
    const int n = 1000;
    double sum_across2 = 0, sum_along2 = 0;
    for (int k = 0; k < n; ++k) {
      double moved[6] = {};
      moved[c.element] = normal(random);
      const Vec3 d = (Place(moved, tm, e.DeltaT) - nominal) / Norm(nominal);
      const double de = Dot(d, east), dn = Dot(d, north);
      sum_across2 += std::pow(de * across_e + dn * across_n, 2);
      sum_along2 += std::pow(de * along_e + dn * along_n, 2);
    }
    const double star_km = distance_km * e.StarSigmaMas * 1e-3 * M_PI / (180.0 * 3600.0);
    const double across_km = std::hypot(distance_km * std::sqrt(sum_across2 / n), star_km);
    const double along_km = std::hypot(distance_km * std::sqrt(sum_along2 / n), star_km);
    // Measured: 2.1% (tp), 3.4% (i) and 3.9% (node) at most, across and along
    // alike (1000 draws spread about 2%); 8% allowed.
    EXPECT_NEAR(across_km, e.PathUncertainty, 0.08 * across_km)
        << "Monte Carlo " << across_km << " km, run " << e.PathUncertainty << " km";
    EXPECT_NEAR(along_km, e.AlongTrackSigmaKm, 0.08 * along_km)
        << "Monte Carlo " << along_km << " km, run " << e.AlongTrackSigmaKm << " km";
    if (c.element == 2) {
      EXPECT_LT(e.PathUncertainty, 0.2 * e.AlongTrackSigmaKm);
    }
    if (c.element == 5) {
      EXPECT_GT(e.PathUncertainty, 2.0 * e.AlongTrackSigmaKm);
    }
    std::printf("%s: across %.1f km (Monte Carlo %.1f), along %.1f km (Monte Carlo %.1f)\n", c.name,
                e.PathUncertainty, across_km, e.AlongTrackSigmaKm, along_km);
  }
}

// The fixture's own covariance gives Leona's path its 1-sigma, labelled
// covariance; a matrix that is none (a correlation of 5e5, an asymmetric one,
// a variance of 1e300) stops the run with the file, the object and the field
// named, never a path sigma of its own.
TEST_F(CovarianceMonteCarlo, AMatrixThatIsNoCovarianceNeverGivesAPathSigma) {
  const std::string leona = umtest::ReadFile(umtest::TestData("data/catalogs/sbdb_leona.json"));
  umtest::RunResult run;
  const OccultationEvent valid = RunText(leona, &run);
  ASSERT_EQ(0, run.status) << run.out;
  EXPECT_EQ(5, valid.UncertaintySource);  // covariance
  // Measured: 449.1 km across, 3311.3 km along (the test above holds such
  // figures against orbits drawn from the covariance); 2 and 10 km allowed for
  // the platform's arithmetic. The damaged matrices once gave 36 km.
  EXPECT_NEAR(449.1, valid.PathUncertainty, 2.0);
  EXPECT_NEAR(3311.3, valid.AlongTrackSigmaKm, 10.0);
  struct Case {
    const char* name;
    const char* from;  // in the fixture's covariance
    const char* to;
    const char* error;
  };
  const Case cases[] = {
      {"corr(tp, i) = 5e5", "[\"0\",\"0\",\"4.0E-6\",\"0\",\"0\",\"0\"]",
       "[\"0\",\"0\",\"4.0E-6\",\"0\",\"0\",\"1.0E-3\"]",
       "object 1: orbit.covariance.data: row 3, column 6 (0.001) is not row 6, column 3 (0): the "
       "matrix is not symmetric"},
      {"a variance of 1e300", "\"4.0E-6\"", "\"1.0E300\"",
       "object 1: orbit.covariance.data: the sigma of 'tp' 1e+150 days is not below 2302.01 days"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = leona;
    text.replace(text.find(c.from), std::string(c.from).size(), c.to);
    RunText(text, &run);
    EXPECT_NE(0, run.status);
    EXPECT_NE(std::string::npos,
              run.out.find("ERROR: UMModuleUpdatesDataReader: Not the small-body database's JSON "
                           "of an orbit:  File `leona.json`: " +
                           std::string(c.error) + ".\n"))
        << run.out;
  }
  // Both cells of the correlation of 5e5: symmetric, and refused as a correlation.
  std::string both = leona;
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"[\"0\",\"0\",\"4.0E-6\",\"0\",\"0\",\"0\"]",
                                            "[\"0\",\"0\",\"4.0E-6\",\"0\",\"0\",\"1.0E-3\"]"},
        {"[\"0\",\"0\",\"0\",\"0\",\"0\",\"1.0E-12\"]",
         "[\"0\",\"0\",\"1.0E-3\",\"0\",\"0\",\"1.0E-12\"]"}})
    both.replace(both.find(from), from.size(), to);
  RunText(both, &run);
  EXPECT_NE(0, run.status);
  EXPECT_NE(std::string::npos,
            run.out.find("File `leona.json`: object 1: orbit.covariance.data: the correlation of "
                         "'tp' and 'i' 500000 is outside -1 to 1.\n"))
      << run.out;
}

}  // namespace
