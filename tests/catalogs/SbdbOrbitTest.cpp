// Orbits with their covariance as JPL's small-body database API gives them: a
// real response read field by field, the file forms, and the errors named.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "catalogs/SbdbOrbit.h"
#include "support/TestSupport.h"

namespace {

std::string Real() { return umtest::ReadFile(umtest::TestData("data/catalogs/sbdb_2026ab1.json")); }

// The database's answer for 2026 AB1 (an Apollo asteroid of 36 observations),
// as a public page quotes it; its designation made a number, the only edit.
TEST(SbdbOrbit, ARealAnswerIsReadFieldByField) {
  std::string text = Real();
  text.replace(text.find("\"2026 AB1\""), 10, "\"999999\"");
  std::vector<OrbitUpdate> updates;
  const Status read = ReadSbdbOrbits(text, &updates);
  ASSERT_TRUE(read.ok()) << read.Detail();
  ASSERT_EQ(1u, updates.size());
  const OrbitUpdate& u = updates[0];
  EXPECT_EQ(999999, u.Number);
  EXPECT_DOUBLE_EQ(2461056.5 - 2400000.5, u.Epoch);
  EXPECT_DOUBLE_EQ(0.2541511801421507, u.E);
  EXPECT_DOUBLE_EQ(1.305890611769641, u.A);
  EXPECT_DOUBLE_EQ(22.55876193656924, u.IDeg);
  EXPECT_DOUBLE_EQ(286.5618122288996, u.ODeg);
  EXPECT_DOUBLE_EQ(135.5576458019445, u.WDeg);
  EXPECT_DOUBLE_EQ(32.64478206793237, u.MDeg);
  ASSERT_TRUE(u.Covariance);
  const OrbitCovariance& c = *u.Covariance;
  EXPECT_DOUBLE_EQ(5.017398019079587E-7, c.matrix[0][0]);  // e, e
  EXPECT_DOUBLE_EQ(0.00162586163739686, c.matrix[2][2]);   // tp, tp (days^2)
  EXPECT_DOUBLE_EQ(2.765224715214904E-5, c.matrix[2][3]);  // tp, node
  EXPECT_DOUBLE_EQ(0.001424744885074608, c.matrix[5][5]);  // i, i (deg^2)
  EXPECT_DOUBLE_EQ(0.9739969716518319, c.q_au);
  EXPECT_DOUBLE_EQ(2461007.072357222534 - 2400000.5, c.tp_mjd);
  // Its published sigmas are the square roots of the diagonal.
  EXPECT_NEAR(0.00070834, std::sqrt(c.matrix[0][0]), 1e-8);
  EXPECT_NEAR(0.040322, std::sqrt(c.matrix[2][2]), 1e-6);
}

// Labels in another order give the matrix in the program's order.
TEST(SbdbOrbit, TheLabelsChooseTheMatrixCells) {
  std::string text = Real();
  text.replace(text.find("\"2026 AB1\""), 10, "\"999999\"");
  const std::string labels = "\"labels\":[\"e\",\"q\",\"tp\",\"node\",\"peri\",\"i\"]";
  text.replace(text.find(labels), labels.size(),
               "\"labels\":[\"q\",\"e\",\"tp\",\"node\",\"peri\",\"i\"]");
  std::vector<OrbitUpdate> updates;
  const Status read = ReadSbdbOrbits(text, &updates);
  ASSERT_TRUE(read.ok()) << read.Detail();
  // The first two rows and columns trade places.
  EXPECT_DOUBLE_EQ(1.907324220499756E-9, updates[0].Covariance->matrix[0][0]);
  EXPECT_DOUBLE_EQ(5.017398019079587E-7, updates[0].Covariance->matrix[1][1]);
  EXPECT_DOUBLE_EQ(1.755008063448325E-6, updates[0].Covariance->matrix[0][2]);
}

TEST(SbdbOrbit, AnArrayHoldsSeveralAndJsonIsToldFromTheTable) {
  const std::string leona = umtest::ReadFile(umtest::TestData("data/catalogs/sbdb_leona.json"));
  std::string second = leona;
  second.replace(second.find("\"des\":\"319\""), 11, "\"des\":\"320\"");
  std::vector<OrbitUpdate> updates;
  const Status read = ReadSbdbOrbits("[" + leona + ",\n" + second + "]", &updates);
  ASSERT_TRUE(read.ok()) << read.Detail();
  ASSERT_EQ(2u, updates.size());
  EXPECT_EQ(319, updates[0].Number);
  EXPECT_EQ(320, updates[1].Number);
  EXPECT_TRUE(LooksLikeJson("  \n" + leona));
  EXPECT_TRUE(LooksLikeJson("[]"));
  EXPECT_FALSE(LooksLikeJson("319 59800 304.7 227.5 184.9 10.6 0.216 3.41 0.05 0.005 90\n"));
  EXPECT_FALSE(LooksLikeJson(""));
}

// A damaged answer names the object and the field; nothing is taken from it.
TEST(SbdbOrbit, ADamagedAnswerNamesTheObjectAndTheField) {
  const std::string leona = umtest::ReadFile(umtest::TestData("data/catalogs/sbdb_leona.json"));
  struct Case {
    const char* from;
    const char* to;
    const char* error;
  };
  const Case cases[] = {
      {"\"des\":\"319\"", "\"des\":\"2026 AB1\"",
       "object 1: object.des: '2026 AB1' is no asteroid number (only numbered asteroids update "
       "a catalog)"},
      {"\"name\":\"ma\"", "\"name\":\"mx\"", "object 1: orbit.elements: no 'ma' with a value"},
      {"\"value\":\".21601502\"", "\"value\":\"1.5\"",
       "object 1: orbit.elements: eccentricity 1.5 is not an ellipse's (0 to 1)"},
      {"\"epoch\":\"2459800.5\",\"labels\"", "\"epoch\":\"2459900.5\",\"labels\"",
       "object 1: orbit.covariance.epoch: 2459900.500000 is not the orbit's epoch 2459800.500000 "
       "(ask the database for the covariance at the orbit's epoch)"},
      {"\"peri\",\"i\"]", "\"peri\",\"incl\"]", "object 1: orbit.covariance.labels: no 'i'"},
      {"[\"0\",\"0\",\"4.0E-6\"", "[\"0\",\"0\",\"x\"",
       "object 1: orbit.covariance.data: row 3, column 3: not a number"},
      {"[\"0\",\"0\",\"4.0E-6\"", "[\"0\",\"0\",\"-4.0E-6\"",
       "object 1: orbit.covariance.data: a negative variance of 'tp'"},
      {"\"orbit\":{", "\"orbit\":{\"x\":", "not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::string text = leona;
    const size_t at = text.find(c.from);
    ASSERT_NE(std::string::npos, at);
    text.replace(at, std::string(c.from).size(), c.to);
    std::vector<OrbitUpdate> updates;
    const Status read = ReadSbdbOrbits(text, &updates);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(c.error, read.Detail());
  }
}

}  // namespace
