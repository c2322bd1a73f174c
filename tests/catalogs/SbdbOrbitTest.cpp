// Orbits with their covariance as JPL's small-body database API gives them: a
// real response read field by field, the file forms, and the errors named.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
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

// A matrix that is no covariance, and elements whose q or tp are not of their
// a, e and ma, are refused by the cell or the element; Leona's own is taken.
TEST(SbdbOrbit, AMatrixThatIsNoCovarianceIsRefused) {
  using Json = nlohmann::json;
  const Json leona =
      Json::parse(umtest::ReadFile(umtest::TestData("data/catalogs/sbdb_leona.json")));
  struct Cell {
    int row, column;  // from 0, in the fixture's labels' order: e, q, tp, node, peri, i
    const char* value;
  };
  struct Case {
    const char* name;
    std::vector<Cell> cells;
    const char* element;  // an element's new value ("name=value"), or null
    const char* error;    // "" when taken
  };
  const Case cases[] = {
      {"the fixture", {}, nullptr, ""},
      {"a correlation of 0.5", {{2, 5, "1.0E-9"}, {5, 2, "1.0E-9"}}, nullptr, ""},
      // tp's sigma 0.002 day, i's 1e-6 degree: 1e-3 is a correlation of 5e5.
      {"corr(tp, i) = 5e5",
       {{2, 5, "1.0E-3"}, {5, 2, "1.0E-3"}},
       nullptr,
       "object 1: orbit.covariance.data: the correlation of 'tp' and 'i' 500000 is outside -1 to "
       "1"},
      {"asymmetric",
       {{2, 5, "1.0E-9"}},
       nullptr,
       "object 1: orbit.covariance.data: row 3, column 6 (1e-09) is not row 6, column 3 (0): the "
       "matrix is not symmetric"},
      {"a variance of 1e300",
       {{2, 2, "1.0E300"}},
       nullptr,
       "object 1: orbit.covariance.data: the sigma of 'tp' 1e+150 days is not below 2302.01 days"},
      {"a sigma of e of 1",
       {{0, 0, "1.0"}},
       nullptr,
       "object 1: orbit.covariance.data: the sigma of 'e' 1 is not below 1"},
      {"a variance of 0 correlated",
       {{0, 0, "0"}, {0, 1, "1.0E-17"}, {1, 0, "1.0E-17"}},
       nullptr,
       "object 1: orbit.covariance.data: the correlation of 'e' and 'q' of a variance of 0 is "
       "outside -1 to 1"},
      // Correlations of 0.9, 0.9 and -0.9 between e, q and tp: each within -1..1,
      // the three together no covariance (eigenvalues 1.9, 1.9 and -0.8).
      {"not positive semi-definite",
       {{0, 1, "9.0E-17"},
        {1, 0, "9.0E-17"},
        {1, 2, "1.8E-11"},
        {2, 1, "1.8E-11"},
        {0, 2, "-1.8E-11"},
        {2, 0, "-1.8E-11"}},
       nullptr,
       "object 1: orbit.covariance.data: not positive semi-definite (its correlations' smallest "
       "eigenvalue -0.8, the largest 1.9)"},
      {"q of another orbit",
       {},
       "q=2.6749",
       "object 1: orbit.elements: q 2.6749 AU is not a (1 - e) = 2.674934996 AU (1e-6 of it "
       "allowed)"},
      {"tp of another orbit",
       {},
       "tp=2460153.934620786",
       "object 1: orbit.elements: tp 2460153.934621 is 0.01 days off the time of perihelion of "
       "a, e and ma at the epoch (0.001 allowed)"},
      // A whole period later is the same perihelion.
      {"tp a period on", {}, "tp=2462455.931739786", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json damaged = leona;
    for (const Cell& cell : c.cells)
      damaged["orbit"]["covariance"]["data"][cell.row][cell.column] = cell.value;
    if (c.element != nullptr) {
      const std::string change = c.element;
      const std::string name = change.substr(0, change.find('='));
      for (Json& element : damaged["orbit"]["elements"])
        if (element["name"] == name) element["value"] = change.substr(change.find('=') + 1);
    }
    std::vector<OrbitUpdate> updates;
    const Status read = ReadSbdbOrbits(damaged.dump(), &updates);
    EXPECT_EQ(c.error, read.Detail());
    EXPECT_EQ(std::string(c.error).empty(), read.ok());
  }
}

// JSON as JSON's rules have it: a UTF-8 byte order mark passed over, UTF-16
// refused, comments refused, a key given twice refused by its name (the
// parser would keep the last); each told from the table.
TEST(SbdbOrbit, TextThatIsNotStrictJsonIsRefusedByName) {
  const std::string leona = umtest::ReadFile(umtest::TestData("data/catalogs/sbdb_leona.json"));
  std::string utf16 = "\xFF\xFE";
  for (char ch : leona) utf16 += std::string(1, ch) + '\0';
  std::string second = leona;
  second.replace(second.find("\"des\":\"319\""), 11, "\"des\":\"320\",\"des\":\"321\"");
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // "" when read
  };
  const Case cases[] = {
      {"a byte order mark", "\xEF\xBB\xBF" + leona, ""},
      {"UTF-16", utf16, "not UTF-8 (UTF-16 or UTF-32: save it as UTF-8)"},
      {"UTF-16 without its mark", utf16.substr(2),
       "not UTF-8 (UTF-16 or UTF-32: save it as UTF-8)"},
      {"a comment first", "// Leona\n" + leona,
       "not valid JSON: a comment at byte 1 (JSON has none)"},
      {"a comment inside", "{/* Leona */" + leona.substr(1),
       "not valid JSON: a comment at byte 2 (JSON has none)"},
      {"a key twice", "{\"object\":{\"des\":\"319\"}," + leona.substr(1),
       "object 1: the key 'object' twice (each key once)"},
      {"a key twice in an element",
       [&] {
         std::string t = leona;
         return t.replace(t.find("{\"label\":\"e\""), 1, "{\"value\":\"0.5\",");
       }(),
       "object 1: orbit.elements[1]: the key 'value' twice (each key once)"},
      {"a key twice in the second object", "[" + leona + "," + second + "]",
       "object 2: object: the key 'des' twice (each key once)"},
      // Found by the fuzzer: the parser throws on a number past the double
      // range, which once ended the program.
      {"a number past the double range", "[6e960767920505705812]",
       "not valid JSON: a number beyond the range of a double"},
      {"a number past the double range in an object", "{\"des\":1e999}",
       "not valid JSON: a number beyond the range of a double"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(LooksLikeJson(c.text));
    std::vector<OrbitUpdate> updates;
    const Status read = ReadSbdbOrbits(c.text, &updates);
    EXPECT_EQ(c.error, read.Detail());
    EXPECT_EQ(std::string(c.error).empty(), read.ok());
  }
}

}  // namespace
