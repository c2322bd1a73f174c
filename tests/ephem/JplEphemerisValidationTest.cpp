// Geocentric Sun, Moon, Mars and Jupiter from DE405, converted from Debian's
// casacore table, against the independent analytic theories of astronomy-engine
// (tests/data/ephem/astronomy_engine_geocentric.csv, made by tools/reference/planets.js).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ephem/JplEphemeris.h"
#include "support/TestSupport.h"

namespace {

constexpr double kArcsecPerRadian = 206264.80624709636;

// astronomy-engine's truncated theories differ from DE405 by up to (seen over the
// 48 rows): Sun 1.1 arcsec and 1.4e-5 in distance, Moon 1.7 arcsec and 3.1e-5,
// Mars 5.7 arcsec and 1.7e-5, Jupiter 12.9 arcsec and 3.2e-5. The limits sit about
// twice above that. A reader fault shows far beyond them: the Earth taken for the
// Earth-Moon barycentre moves the Sun by 6 arcsec, a wrong sub-interval or
// coefficient block by degrees.
struct Tolerance {
  double direction_arcsec;
  double relative_distance;
};
const std::map<std::string, Tolerance> kTolerances = {
    {"Sun", {3.0, 4e-5}},
    {"Moon", {5.0, 8e-5}},
    {"Mars", {15.0, 5e-5}},
    {"Jupiter", {30.0, 8e-5}},
};
const std::map<std::string, int> kBodies = {
    {"Sun", kSun}, {"Moon", kMoon}, {"Mars", kMars}, {"Jupiter", kJupiter}};

struct Row {
  double jd;
  std::string body;
  double v[3];
};

std::vector<Row> ReadReference() {
  std::vector<Row> rows;
  std::ifstream in(umtest::TestData("data/ephem/astronomy_engine_geocentric.csv"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Row r;
    std::string field;
    std::getline(s, field, ',');
    r.jd = std::stod(field);
    std::getline(s, r.body, ',');
    for (double& c : r.v) {
      std::getline(s, field, ',');
      c = std::stod(field);
    }
    rows.push_back(r);
  }
  return rows;
}

// Compares every reference row inside the file's span; returns how many were compared.
int CompareWithReference(const std::string& path) {
  JplEphemeris* e = OpenEphemeris(path.c_str(), nullptr, nullptr);
  EXPECT_NE(nullptr, e) << path;
  if (!e) return 0;
  int checked = 0;
  for (const Row& r : ReadReference()) {
    if (r.jd < e->start || r.jd > e->end) continue;
    double out[6];
    ASSERT_EQ(0, EphemerisQuery(e, r.jd, kBodies.at(r.body), kEarth, out, 0)), checked;
    double dot = 0, n1 = 0, n2 = 0;
    for (int i = 0; i < 3; ++i) {
      dot += out[i] * r.v[i];
      n1 += out[i] * out[i];
      n2 += r.v[i] * r.v[i];
    }
    n1 = std::sqrt(n1);
    n2 = std::sqrt(n2);
    double angle = std::acos(std::fmin(1.0, dot / (n1 * n2))) * kArcsecPerRadian;
    double relative = std::fabs(n1 - n2) / n2;
    const Tolerance& tol = kTolerances.at(r.body);
    EXPECT_LT(angle, tol.direction_arcsec)
        << r.body << " at JD " << r.jd << ": direction differs by " << angle << " arcsec";
    EXPECT_LT(relative, tol.relative_distance)
        << r.body << " at JD " << r.jd << ": distance " << n1 << " AU, reference " << n2;
    ++checked;
  }
  CloseEphemeris(e);
  return checked;
}

TEST(De405Validation, CommittedExcerptAgreesWithAstronomyEngine) {
  for (const char* name : {"de405_2023_le.405", "de405_2023_be.405"}) {
    EXPECT_EQ(12, CompareWithReference(umtest::TestData(std::string("data/ephem/") + name)));
  }
}

TEST(De405Validation, FullFileAgreesWithAstronomyEngineFrom1960To2059) {
  std::string path = umtest::GeneratedData("unxp2000.405");
  if (path.empty()) GTEST_SKIP() << "data/unxp2000.405 not generated (tools/make-data.sh)";
  EXPECT_EQ(48, CompareWithReference(path));
}

}  // namespace
