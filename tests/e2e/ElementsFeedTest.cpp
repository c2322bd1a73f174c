// The occultation-elements XML both ways: Leona's event written as elements
// checked against its stored path and ERFA's sidereal time (independent code);
// written, read and written again; and a real feed's event read, its ground
// point at the reference time found from the feed's own <Earth> and X, Y on
// the ellipsoid and compared with the program's central line.
#include <erfa.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogs/UncertaintySource.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "starcat/StarCatalogFile.h"
#include "support/EventFiles.h"
#include "support/TestSupport.h"

namespace {

constexpr double kEarthRadiusKm = 6378.137;
constexpr double kProgramAuKm = 149597870.0;  // the unit of the stored series
constexpr double kDeg = M_PI / 180.0;

void Copy(const std::string& from, const std::string& to) {
  umtest::WriteFile(to, umtest::ReadFile(umtest::TestData(from)));
}

// The first <Event>'s children of a file as their fields.
std::map<std::string, std::vector<std::string>> FirstEvent(const std::string& xml) {
  std::map<std::string, std::vector<std::string>> out;
  const size_t begin = xml.find("<Event>"), end = xml.find("</Event>");
  for (size_t at = xml.find('<', begin + 7); at < end; at = xml.find('<', at + 1)) {
    const size_t close = xml.find('>', at);
    // The element's name, without its attributes (<uc:Facts xmlns:uc="...">).
    const std::string tag = xml.substr(at + 1, close - at - 1);
    const std::string name = tag.substr(0, tag.find(' '));
    if (name.empty() || name[0] == '/') continue;
    const size_t stop = xml.find("</" + name + ">", close);
    std::vector<std::string> fields;
    std::stringstream text(xml.substr(close + 1, stop - close - 1));
    std::string field;
    while (std::getline(text, field, ',')) fields.push_back(field);
    if (!xml.empty() && xml[stop - 1] == ',') fields.push_back("");
    out[name] = fields;
  }
  return out;
}

double Field(const std::map<std::string, std::vector<std::string>>& e, const std::string& name,
             size_t k) {
  return std::atof(e.at(name).at(k).c_str());
}

// Seconds of the UT day of an ISO 8601 time.
double SecondsOfDay(const std::string& t) {
  return std::atoi(t.substr(11, 2).c_str()) * 3600.0 + std::atoi(t.substr(14, 2).c_str()) * 60.0 +
         std::atof(t.substr(17).c_str());
}

// The central line the SQLite export stores (its points every 10 s and at the
// whole minutes): seconds of the UT day, longitude and latitude in degrees.
std::vector<std::vector<double>> CentralLine(const std::string& db_path) {
  std::vector<std::vector<double>> line;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return line;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT t_utc, lon, lat FROM central_line ORDER BY t_utc", -1, &st,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::string t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      line.push_back({SecondsOfDay(t), sqlite3_column_double(st, 1), sqlite3_column_double(st, 2)});
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return line;
}

class ElementsFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    const umtest::RunResult r = umtest::ConvertStellariumExcerpt(work.Path());
    ASSERT_EQ(0, r.status) << r.err;
    const umtest::RunResult run = umtest::CalculateLeonaOnBetelgeuse(work.Path());
    ASSERT_EQ(0, run.status) << run.out;
  }
  umtest::RunResult Export(const std::string& in, const std::string& out) {
    return umtest::RunUmbracast(work.Path(), {"--export", "xml", in, out});
  }
  umtest::TempDir work;
};

// (319) Leona on Betelgeuse: X and Y of the elements are the offset of the
// stored path from the star's line, turned to the true equator of date
// (ERFA's IAU 1976/1980 matrix) and measured on the plane of the apparent
// place (ERFA's eraAtci13); the point below the star is the apparent RA less
// ERFA's Greenwich apparent sidereal time.
TEST_F(ElementsFeed, LeonasElementsAreItsStoredPath) {
  ASSERT_EQ(0, Export("results.bin", "leona.xml").status);
  const auto x = FirstEvent(umtest::ReadFile(work.File("leona.xml")));
  ASSERT_EQ(14u, x.at("Elements").size());
  UMRunData store;
  ASSERT_TRUE(umtest::LoadEvents(work.File("results.bin"), &store));
  const OccultationEvent* e = umtest::FindAsteroidEvent(&store, 319);
  ASSERT_NE(nullptr, e);
  const double t0 = 60290.0 + Field(x, "Elements", 5) / 24.0;  // 2023-12-12
  EXPECT_EQ("2023", x.at("Elements")[2]);
  EXPECT_EQ("12", x.at("Elements")[4]);
  const double tt0 = t0 + e->DeltaT / 86400.0;
  double rnpb[3][3];
  eraPnm80(2400000.5, tt0, rnpb);
  double ri, di, eo;
  eraAtci13(e->StarRA, e->StarDec, 0, 0, 0, 0, 2400000.5, tt0, &ri, &di, &eo);
  const double ra_app = eraAnp(ri - eo);
  double s_app[3], east[3], north[3];
  eraS2c(ra_app, di, s_app);
  double z[3] = {0, 0, 1};
  eraPxp(z, s_app, east);
  eraPn(east, &eo, east);
  eraPxp(s_app, east, north);
  double s[3];
  eraS2c(e->StarRA, e->StarDec, s);
  double worst = 0;
  for (double minutes : {-4.0, -2.0, 0.0, 1.0, 3.0}) {
    const double t = t0 + minutes / 1440.0;
    double a[3];
    umtest::StoredPlaceAu(*e, t, a);
    for (double& c : a) c *= kProgramAuKm;
    const double along = eraPdp(a, s);
    double offset[3] = {a[0] - along * s[0], a[1] - along * s[1], a[2] - along * s[2]}, of_date[3];
    eraRxp(rnpb, offset, of_date);
    const double h = minutes / 60.0;
    auto poly = [&](size_t first) {
      return Field(x, "Elements", first) +
             h * (Field(x, "Elements", first + 2) +
                  h * (Field(x, "Elements", first + 4) + h * Field(x, "Elements", first + 6)));
    };
    const double dx_km = poly(6) * kEarthRadiusKm - eraPdp(of_date, east);
    const double dy_km = poly(7) * kEarthRadiusKm - eraPdp(of_date, north);
    worst = std::max(worst, std::hypot(dx_km, dy_km));
  }
  // Measured: 0.00097 km at most (the printed seven decimals of a radius).
  EXPECT_LT(worst, 0.5);
  const double gast = eraGst06a(2400000.5, t0, 2400000.5, tt0);
  double lon = std::remainder(ra_app - gast, 2 * M_PI) / kDeg;
  // Measured: 0.000028 and 0.000019 degree, within the printed precision.
  EXPECT_NEAR(lon, Field(x, "Earth", 0), 2e-4);
  EXPECT_NEAR(di / kDeg, Field(x, "Earth", 1), 2e-4);
  EXPECT_NEAR(ra_app / kDeg / 15.0, Field(x, "Star", 9), 2e-8);
  EXPECT_EQ("HIP 27989", x.at("Star")[0]);
  EXPECT_EQ("319", x.at("Object")[0]);
  EXPECT_EQ("Leona", x.at("Object")[1]);
}

// Leona's event as the export writes it, to the byte: the format's lines and
// the program's <uc:Facts> last (the placeholder sigma, Betelgeuse's flag 16 of
// a size that is a lower bound, the greatest duration 4.849 s beside the
// plane's 4.68 s of <Elements> field 1). UPDATE_GOLDEN=1 rewrites it.
TEST_F(ElementsFeed, LeonasExportIsItsGoldenFile) {
  ASSERT_EQ(0, Export("results.bin", "leona.xml").status);
  const std::string golden = umtest::TestData("data/feeds/leona_export.xml");
  const std::string written = umtest::ReadFile(work.File("leona.xml"));
  if (std::getenv("UPDATE_GOLDEN") != nullptr) umtest::WriteFile(golden, written);
  const std::string expected = umtest::ReadFile(golden);
  EXPECT_EQ(expected, written) << umtest::FirstDifference(expected, written);
  EXPECT_NE(std::string::npos,
            written.find("    <uc:Facts xmlns:uc=\"urn:umbracast:elements:1\">placeholder,16,4.849"
                         "</uc:Facts>\n  </Event>\n"))
      << written;
}

// Written, read and written again: the same elements, to the printed digit
// (a last digit may turn where the value lies on a rounding edge; the t^3
// terms within what a microsecond of the times leaves of them).
TEST_F(ElementsFeed, WrittenReadAndWrittenAgainGiveTheSameElements) {
  ASSERT_EQ(0, Export("results.bin", "first.xml").status);
  const umtest::RunResult imported =
      umtest::RunUmbracast(work.Path(), {"--import", "xml", "first.xml", "imported.bin"});
  ASSERT_EQ(0, imported.status) << imported.out;
  EXPECT_NE(std::string::npos,
            imported.out.find("Imported 1 events from first.xml into imported.bin"));
  ASSERT_EQ(0, Export("imported.bin", "second.xml").status);
  const auto a = FirstEvent(umtest::ReadFile(work.File("first.xml")));
  const auto b = FirstEvent(umtest::ReadFile(work.File("second.xml")));
  for (size_t k = 1; k < 12; ++k)
    EXPECT_NEAR(Field(a, "Elements", k), Field(b, "Elements", k), 1.5e-7) << "field " << k;
  for (size_t k = 12; k < 14; ++k)
    EXPECT_NEAR(Field(a, "Elements", k), Field(b, "Elements", k), 2e-5) << "field " << k;
  EXPECT_EQ(a.at("Elements")[0], b.at("Elements")[0]);  // the orbit's source passes through
  EXPECT_EQ(a.at("Earth"), b.at("Earth"));
  EXPECT_EQ(a.at("Star")[9], b.at("Star")[9]);
  EXPECT_EQ(a.at("Star")[10], b.at("Star")[10]);
  EXPECT_EQ(a.at("Object")[0], b.at("Object")[0]);
  // The imported event is the same event in every other output: its sigma a
  // placeholder's as the run's (<uc:Facts>), its orbit the feed's.
  const umtest::RunResult listed = umtest::RunUmbracast(work.Path(), {"--list", "imported.bin"});
  EXPECT_NE(std::string::npos, listed.out.find("(319) Leona              HIP 27989      V  0.45"))
      << listed.out;
  EXPECT_NE(std::string::npos, listed.out.find("(placeholder)")) << listed.out;
  ASSERT_EQ(0,
            umtest::RunUmbracast(work.Path(), {"--export", "csv", "imported.bin", "i.csv"}).status);
  const std::string csv = umtest::ReadFile(work.File("i.csv"));
  EXPECT_NE(std::string::npos, csv.find(",placeholder,")) << csv;
  EXPECT_NE(std::string::npos, csv.find("," + a.at("Elements")[0] + ",")) << csv;
  EXPECT_EQ(a.at("uc:Facts"), b.at("uc:Facts"));
}

// What the format has no field for passes through <uc:Facts>: Betelgeuse's
// size a lower bound (a cool supergiant), the placeholder sigma, the greatest
// duration (not the diameter over the plane's speed, <Elements> field 1). A
// feed without the element, with another program's or with a prefix bound to
// no namespace, is read as before; one that gives it under another prefix of
// the namespace is read alike.
TEST_F(ElementsFeed, AnExportReadBackKeepsItsFactsThroughTheProgramsElement) {
  ASSERT_EQ(0, Export("results.bin", "first.xml").status);
  const std::string xml = umtest::ReadFile(work.File("first.xml"));
  const size_t facts = xml.find("    <uc:Facts");
  ASSERT_NE(std::string::npos, facts) << xml;
  const size_t facts_end = xml.find('\n', facts) + 1;
  std::string renamed = xml;
  for (const char* from : {"<uc:", "</uc:", "xmlns:uc="}) {
    const std::string to = std::string(from).replace(std::string(from).find("uc"), 2, "u2");
    renamed.replace(renamed.find(from), std::string(from).size(), to);
  }
  std::string foreign = xml, undeclared = xml;
  foreign.replace(foreign.find("urn:umbracast:elements:1"), 24, "urn:another:program");
  const std::string declaration = " xmlns:uc=\"urn:umbracast:elements:1\"";
  undeclared.erase(undeclared.find(declaration), declaration.size());
  UMRunData run;
  ASSERT_TRUE(umtest::LoadEvents(work.File("results.bin"), &run));
  const OccultationEvent& e = *run.Events()->Item(0);
  ASSERT_EQ(kUncertaintyPlaceholder, e.UncertaintySource);
  ASSERT_EQ(kStarLuminousCool, e.StarFlags);
  const struct {
    const char* name;
    std::string feed;
    bool kept;
  } kCases[] = {
      {"the export", xml, true},
      {"another prefix", renamed, true},
      {"without it", xml.substr(0, facts) + xml.substr(facts_end), false},
      {"another namespace", foreign, false},
      {"a prefix of no namespace", undeclared, false},
  };
  for (const auto& c : kCases) {
    umtest::WriteFile(work.File("feed.xml"), c.feed);
    const umtest::RunResult r =
        umtest::RunUmbracast(work.Path(), {"--import", "xml", "feed.xml", "feed.bin"});
    ASSERT_EQ(0, r.status) << c.name << r.out;
    UMRunData store;
    ASSERT_TRUE(umtest::LoadEvents(work.File("feed.bin"), &store));
    ASSERT_EQ(1, store.Events()->Count()) << c.name;
    const OccultationEvent& f = *store.Events()->Item(0);
    const umtest::RunResult listed = umtest::RunUmbracast(work.Path(), {"--list", "feed.bin"});
    if (c.kept) {
      EXPECT_EQ(e.UncertaintySource, f.UncertaintySource) << c.name;
      EXPECT_EQ(e.StarFlags, f.StarFlags) << c.name;
      // Measured: 4.8485 s against 4.849 (written to the millisecond).
      EXPECT_NEAR(e.Duration, f.Duration, 1e-3) << c.name;
      EXPECT_NE(std::string::npos, listed.out.find("(placeholder)")) << c.name << listed.out;
    } else {
      EXPECT_EQ(kUncertaintyImported, f.UncertaintySource) << c.name;
      EXPECT_EQ(0, f.StarFlags) << c.name;
      // The diameter over the plane's speed: 4.68 s, 0.17 s short.
      EXPECT_NEAR(4.68, f.Duration, 0.01) << c.name;
      EXPECT_NE(std::string::npos, listed.out.find("(imported)")) << c.name << listed.out;
    }
  }
}

// A run merged with its own export read back holds each occultation once,
// whichever file comes first, and it is the run's own event (its computed
// path, not the feed's cubic): the merge writes the bytes of the run alone.
TEST_F(ElementsFeed, ARunMergedWithItsOwnReadBackExportHoldsTheOccultationOnce) {
  ASSERT_EQ(0, Export("results.bin", "run.xml").status);
  ASSERT_EQ(
      0, umtest::RunUmbracast(work.Path(), {"--import", "xml", "run.xml", "imported.bin"}).status);
  ASSERT_EQ(0, umtest::RunUmbracast(work.Path(), {"--merge", "alone.bin", "results.bin"}).status);
  const struct {
    std::vector<std::string> inputs;
    const char* said;
  } kCases[] = {
      {{"results.bin", "imported.bin"},
       "Merged 1 events from 2 files into merged.bin (1 duplicates dropped)\n"},
      {{"imported.bin", "results.bin"},
       "Merged 1 events from 2 files into merged.bin (1 duplicates dropped; 1 imported events "
       "replaced by computed ones)\n"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = {"--merge", "merged.bin"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const umtest::RunResult r = umtest::RunUmbracast(work.Path(), args);
    ASSERT_EQ(0, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.said)) << r.out;
    EXPECT_EQ(umtest::ReadFile(work.File("alone.bin")), umtest::ReadFile(work.File("merged.bin")))
        << c.inputs[0];
  }
}

// Leona's path table every 5 degrees of longitude: its central-line rows lie
// on the central line the SQLite export samples every 10 s (another code: the
// event's summary), at the time that line passes there.
TEST_F(ElementsFeed, APathTablesCentreRowsLieOnTheCentralLine) {
  umtest::RunResult r = umtest::RunUmbracast(
      work.Path(), {"--path-table", "results.bin", "319", "--step", "5", "--csv"});
  ASSERT_EQ(0, r.status) << r.out;
  ASSERT_EQ(
      0, umtest::RunUmbracast(work.Path(), {"--export", "sqlite", "results.bin", "l.db"}).status);
  const std::vector<std::vector<double>> line = CentralLine(work.File("l.db"));
  ASSERT_GT(line.size(), 10u);
  std::istringstream csv(r.out);
  std::string row;
  std::getline(csv, row);
  int centres = 0;
  double worst_km = 0, worst_s = 0;
  while (std::getline(csv, row)) {
    std::vector<std::string> f;
    std::stringstream fields(row);
    std::string field;
    while (std::getline(fields, field, ',')) f.push_back(field);
    ASSERT_EQ(7u, f.size()) << row;
    // Near the limb the export's 10 s points lie hundreds of km apart and a
    // straight line between them is no reference.
    if (f[1] != "central line" || std::atof(f[5].c_str()) < 10.0) continue;
    ++centres;
    const double lon = std::atof(f[2].c_str()), lat = std::atof(f[3].c_str());
    EXPECT_NEAR(std::fmod(lon + 360.0, 5.0), 0.0, 1e-6);
    // The export's line at that longitude, between its two samples.
    for (size_t k = 0; k + 1 < line.size(); ++k) {
      const double l1 = line[k][1], l2 = line[k + 1][1];
      if ((l1 - lon) * (l2 - lon) > 0 || l1 == l2) continue;
      const double u = (lon - l1) / (l2 - l1);
      const double at_lat = line[k][2] + u * (line[k + 1][2] - line[k][2]);
      const double at_s = line[k][0] + u * (line[k + 1][0] - line[k][0]);
      worst_km = std::max(worst_km, std::fabs(at_lat - lat) * kDeg * kEarthRadiusKm);
      worst_s = std::max(worst_s, std::fabs(at_s - SecondsOfDay(f[4])));
    }
  }
  EXPECT_GT(centres, 15);
  // Measured: 0.40 km (the export's line straight between points 10 s apart,
  // the star 14 degrees up) and 0.63 s (the table's times printed to the second).
  EXPECT_LT(worst_km, 1.0);
  EXPECT_LT(worst_s, 1.5);
  r = umtest::RunUmbracast(work.Path(), {"--path-table", "results.bin", "319", "--step", "0"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.out.find("--step takes a step above 0")) << r.out;
}

// Damaged feeds are refused with the event, the element and the field, and
// the events file that was there stays.
TEST_F(ElementsFeed, ADamagedFeedNamesTheEventElementAndField) {
  // Titania's 2026 is past the excerpt's ephemeris: the feed is read without one.
  std::remove(work.File("unxp2000.405").c_str());
  const std::string good = umtest::ReadFile(umtest::TestData("data/feeds/titania_2026.xml"));
  std::string bad_x = good;
  bad_x.replace(bad_x.find("-0.0617697"), 10, "abc");
  // The feed with this program's facts of its event, `from` in them replaced.
  std::string with_facts = good;
  with_facts.insert(with_facts.find("  </Event>"),
                    "    <uc:Facts xmlns:uc=\"urn:umbracast:elements:1\">placeholder,16,4.849"
                    "</uc:Facts>\n");
  auto facts = [&](const std::string& from, const std::string& to) {
    std::string feed = with_facts;
    return feed.replace(feed.find(from, feed.find("<uc:Facts")), from.size(), to);
  };
  std::string no_star = good;
  no_star.erase(no_star.find("    <Star>"),
                no_star.find("</Star>") + 8 - no_star.find("    <Star>"));
  const struct {
    std::string content, expected;
  } kCases[] = {
      {good + good.substr(0, 0), ""},
      {with_facts, ""},
      // A feed's default namespace holds the format's elements.
      {std::string(good).replace(good.find("<Occultations>"), 14,
                                 "<Occultations xmlns=\"urn:a:feed\">"),
       ""},
      {"<Occultations><Event>" +
           good.substr(good.find("<Elements>"),
                       good.find("</Elements>") + 11 - good.find("<Elements>")) +
           "</Event><Event><Elements>x</Elements><Star>HIP 1,1,1</Star></Event></Occultations>",
       "event 1: no <Star>"},
      {bad_x, "event 1: <Elements> field 6 (X): 'abc' is not a number"},
      {no_star, "event 1: no <Star>"},
      {facts("placeholder,16,4.849", "catalogue"),
       "event 1: <uc:Facts> field 0 (sigma source): 'catalogue' is not a source of a sigma"},
      {facts(",16,", ",256,"), "event 1: <uc:Facts> field 1 (star flags): not a byte of flags"},
      {facts(",16,", ",1.5,"), "event 1: <uc:Facts> field 1 (star flags): not a byte of flags"},
      {facts(",4.849<", ",x<"), "event 1: <uc:Facts> field 2 (greatest duration): 'x' is not a"},
      {facts(",4.849<", ",-1<"),
       "event 1: <uc:Facts> field 2 (greatest duration): not a duration (0 to 100000 s)"},
      // The neighbours in the aperture: three fields or none, each in range.
      {facts(",4.849<", ",4.849,10.35,1.72,6.584<"), ""},
      {facts(",4.849<", ",4.849,10.35,1.72<"),
       "event 1: <uc:Facts> field 3 (neighbours' V): the neighbours take three fields"},
      {facts(",4.849<", ",4.849,10.35,-1,6.584<"),
       "event 1: <uc:Facts> field 3 (neighbours' V): not a magnitude, a distance (arcsec) and a "
       "drop"},
      {facts(",4.849<", ",4.849,999,1.72,6.584<"),
       "event 1: <uc:Facts> field 3 (neighbours' V): not a magnitude"},
      {"<Feed></Feed>", "the root element is not <Occultations>"},
      {"<Occultations><Event>", "not XML (line 1"},
  };
  for (const auto& c : kCases) {
    umtest::WriteFile(work.File("feed.xml"), c.content);
    umtest::WriteFile(work.File("old.bin"), "the events of before");
    const umtest::RunResult r =
        umtest::RunUmbracast(work.Path(), {"--import", "xml", "feed.xml", "old.bin"});
    if (c.expected.empty()) {
      EXPECT_EQ(0, r.status) << r.out;
      continue;
    }
    EXPECT_EQ(2, r.status) << c.expected;
    EXPECT_NE(std::string::npos, r.out.find(c.expected)) << r.out;
    EXPECT_EQ("the events of before", umtest::ReadFile(work.File("old.bin")));
  }
}

// The format note's real event of 2026 (593 Titania): read, its ground point
// at the reference time from the feed's own <Earth> and X, Y (the line along
// the star through the plane's point, met with the WGS84 ellipsoid) is where
// the program's central line is then; written again, <Earth> comes back as the
// feed had it.
TEST(ElementsFeedReal, AFeedsEventFallsWhereItsElementsSay) {
  const std::string de405 = umtest::GeneratedData("unxp2000.405");
  if (de405.empty())
    GTEST_SKIP() << "no generated DE405 (tools/make-data.sh): 2026 is past the excerpt";
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  umtest::TempDir work;
  Copy("data/feeds/titania_2026.xml", work.File("feed.xml"));
  umtest::RunResult r = umtest::RunUmbracast(
      work.Path(), {"--import", "xml", "feed.xml", "titania.bin", "--ephemeris", de405});
  ASSERT_EQ(0, r.status) << r.out;
  r = umtest::RunUmbracast(
      work.Path(), {"--export", "sqlite", "titania.bin", "titania.db", "--ephemeris", de405});
  ASSERT_EQ(0, r.status) << r.out;
  r = umtest::RunUmbracast(work.Path(),
                           {"--export", "xml", "titania.bin", "again.xml", "--ephemeris", de405});
  ASSERT_EQ(0, r.status) << r.out;
  const auto feed = FirstEvent(umtest::ReadFile(work.File("feed.xml")));
  const auto again = FirstEvent(umtest::ReadFile(work.File("again.xml")));
  // The program's sidereal time, nutation and Sun agree with the feed's to
  // the printed digit.
  EXPECT_EQ(feed.at("Earth"), again.at("Earth"));
  EXPECT_EQ(feed.at("Elements")[0], again.at("Elements")[0]);
  for (size_t k = 5; k < 12; ++k)
    EXPECT_NEAR(Field(feed, "Elements", k), Field(again, "Elements", k), 1.5e-7) << k;

  // The feed's ground point at its reference time.
  const double lon0 = Field(feed, "Earth", 0) * kDeg, lat0 = Field(feed, "Earth", 1) * kDeg;
  const double x = Field(feed, "Elements", 6), y = Field(feed, "Elements", 7);
  const double s[3] = {std::cos(lat0) * std::cos(lon0), std::cos(lat0) * std::sin(lon0),
                       std::sin(lat0)};
  const double east[3] = {-std::sin(lon0), std::cos(lon0), 0};
  const double north[3] = {s[1] * east[2] - s[2] * east[1], s[2] * east[0] - s[0] * east[2],
                           s[0] * east[1] - s[1] * east[0]};
  const double f = 1.0 / 298.257223563, k2 = 1.0 / ((1 - f) * (1 - f));
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = x * east[i] + y * north[i];
  // |p + zeta s| on the ellipsoid: a zeta^2 + b zeta + c = 0, the star's side.
  const double qa = s[0] * s[0] + s[1] * s[1] + k2 * s[2] * s[2];
  const double qb = 2 * (p[0] * s[0] + p[1] * s[1] + k2 * p[2] * s[2]);
  const double qc = p[0] * p[0] + p[1] * p[1] + k2 * p[2] * p[2] - 1;
  const double zeta = (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
  double g[3];
  for (int i = 0; i < 3; ++i) g[i] = p[i] + zeta * s[i];
  const double lon = std::atan2(g[1], g[0]);
  const double lat = std::atan2(g[2], (1 - f) * (1 - f) * std::hypot(g[0], g[1]));

  // The program's central line (the export's points every 10 s) at that time
  // (all on the feed's day).
  const double t0_s = Field(feed, "Elements", 5) * 3600.0;
  const std::vector<std::vector<double>> points = CentralLine(work.File("titania.db"));
  double best = 1e9;
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    if (!(points[k][0] <= t0_s && t0_s <= points[k + 1][0])) continue;
    const double u = (t0_s - points[k][0]) / (points[k + 1][0] - points[k][0]);
    const double plon = (points[k][1] + u * (points[k + 1][1] - points[k][1])) * kDeg;
    const double plat = (points[k][2] + u * (points[k + 1][2] - points[k][2])) * kDeg;
    best = std::hypot((plon - lon) * std::cos(lat), plat - lat) * kEarthRadiusKm;
  }
  // Measured: 0.29 km (the line between its points 10 s apart taken straight).
  EXPECT_LT(best, 1.0) << "lon " << lon / kDeg << " lat " << lat / kDeg;
}

}  // namespace

namespace {

// The file with the first `from` after `after` replaced by `to`.
std::string Edited(std::string text, const std::string& from, const std::string& to,
                   const std::string& after = "") {
  const size_t at = text.find(from, text.find(after));
  return at == std::string::npos ? "" : text.replace(at, from.size(), to);
}

// The events file with the 8 bytes of a double replaced by another's (a field
// the program never writes so, made as a damaged or foreign file would hold it).
std::string PatchedDouble(std::string file, double from, double to) {
  char a[8], b[8];
  std::memcpy(a, &from, 8);
  std::memcpy(b, &to, 8);
  const size_t at = file.find(std::string(a, 8));
  return at == std::string::npos ? "" : file.replace(at, 8, std::string(b, 8));
}

}  // namespace

// Damaged feeds, each a small edit of Leona's exported event (the ephemeris
// excerpt of 2022 to 2024 in the folder): the status, the line printed and the
// events file that was there kept. Every number is checked against its range
// before it is turned into an integer or used (a year, a double code or an
// epoch of 1e300 were undefined behaviour), an event outside the ephemeris
// would have had a Sun and a Moon of zeros, a comma too many shifted every
// later field, a name longer than the events file holds was cut.
TEST_F(ElementsFeed, ADamagedEditOfLeonasEventIsRefusedWithItsEventAndField) {
  const std::string good = umtest::ReadFile(umtest::TestData("data/feeds/leona_export.xml"));
  const std::string elements = "Umbracast placeholder:2022Aug09,4.68,2023,12,12,";
  const std::string event =
      good.substr(good.find("  <Event>"), good.find("</Event>") + 9 - good.find("  <Event>"));
  const std::string twice = Edited(good, event, event + event);
  const struct {
    std::string name, content;
    int status;
    std::string line;
  } kCases[] = {
      {"the export", good, 0, "Imported 1 events from feed.xml into old.bin"},
      {"a name of 1023 bytes", Edited(good, ",Leona,", "," + std::string(1023, 'L') + ","), 0,
       "Imported 1 events"},
      {"listed twice", twice, 0,
       "WARNING: File `feed.xml`: event 2 ((319) Leona on 2023-12-12T01:16:58Z) is event 1 again "
       "(the same asteroid, star and time): read once"},
      {"a DTD",
       Edited(good, "<Occultations>",
              "<!DOCTYPE Occultations [<!ENTITY n \"Leona\">]>\n<Occultations>"),
       2,
       "ERROR: feed.xml: a document type declaration (<!DOCTYPE>, line 2) is not read: a feed is "
       "its elements alone, no DTD nor entities"},
      {"an entity of no DTD", Edited(good, ",Leona,", ",&n;,"), 2,
       "ERROR: feed.xml: not XML (line 7: Entity 'n' not defined)"},
      {"a year of 1e300",
       Edited(good, elements, "Umbracast placeholder:2022Aug09,4.68,1e300,12,12,"), 2,
       "event 1: <Elements> field 2 (year): 1e300 is not a whole number within 1 to 4000"},
      {"the year 1", Edited(good, elements, "Umbracast placeholder:2022Aug09,4.68,1,12,12,"), 2,
       "ERROR: File `feed.xml`: event 1: (319) Leona on 0001-12-12T01:16:58Z is outside the "
       "ephemeris (MJD 59760.0 to 60528.0 ET)"},
      {"the year 1900", Edited(good, elements, "Umbracast placeholder:2022Aug09,4.68,1900,12,12,"),
       2, "event 1: (319) Leona on 1900-12-12T01:16:58Z is outside the ephemeris"},
      {"the year 3000", Edited(good, elements, "Umbracast placeholder:2022Aug09,4.68,3000,12,12,"),
       2, "event 1: (319) Leona on 3000-12-12T01:16:58Z is outside the ephemeris"},
      {"a double code of 1e300", Edited(good, "25.0,0,,", "25.0,1e300,,"), 2,
       "event 1: <Star> field 7 (double code): 1e300 is not a whole number within 0 to 3"},
      {"an orbit's epoch of 1e300", Edited(good, "304.7296,2022,", "304.7296,1e300,"), 2,
       "event 1: <Orbit> field 2 (epoch year): 1e300 is not a whole number within 0 to 9999"},
      {"an orbit's epoch of month 13", Edited(good, "304.7296,2022,8,", "304.7296,2022,13,"), 2,
       "event 1: <Orbit> field 3 (epoch month): 13 is not a whole number within 0 to 12"},
      {"an orbit's epoch of no day", Edited(good, "304.7296,2022,8,9,", "304.7296,2022,2,30,"), 2,
       "event 1: <Orbit> fields 2-4 (epoch): not a day"},
      {"a width factor of 1e300", Edited(good, "<Errors>3.723,", "<Errors>1e300,"), 2,
       "event 1: <Errors> field 0 (path width factor): 1e300 is not within 0 to 1000000000"},
      {"X2 of 1e300", Edited(good, "-0.0009895", "1e300"), 2,
       "event 1: <Elements> field 10 (X2): 1e300 is not within -10000 to 10000"},
      {"Y3 of -1e5", Edited(good, "0.0000000,0.0000000</Elements>", "0.0000000,-1e5</Elements>"), 2,
       "event 1: <Elements> field 13 (Y3): -1e5 is not within -10000 to 10000"},
      {"X written 1,0", Edited(good, "1.2827778,-0.0661311,", "1.2827778,1,0,"), 2,
       "event 1: <Elements>: 15 fields, the format's 14"},
      {"a <Star> field short", Edited(good, ",0,0,0</Star>", ",0,0</Star>"), 2,
       "event 1: <Star>: 15 fields, the format's 16"},
      {"a <Star> given twice",
       Edited(good, "    <Object>", "    <Star>HIP 1,1,1</Star>\n    <Object>"), 2,
       "ERROR: feed.xml: event 1: <Star>: given twice"},
      {"an RA of date of 25", Edited(good, ",5.94140598,", ",25,"), 2,
       "event 1: <Star> field 9 (RA of date): 25 is not within 0 to 24"},
      {"V of 1e300", Edited(good, "1.97,0.45,", "1.97,1e300,"), 2,
       "event 1: <Star> field 4 (V): 1e300 is not within -30 to 100"},
      {"a number of -319", Edited(good, "<Object>319,", "<Object>-319,"), 2,
       "event 1: <Object> field 0 (number): -319 is not a whole number within 0 to 2147483647"},
      {"a name of 1024 bytes", Edited(good, ",Leona,", "," + std::string(1024, 'L') + ","), 2,
       "event 1: <Object> field 1 (name): 1024 bytes, more than the 1023 an events file holds"},
      {"an orbit's source of 201 bytes",
       Edited(good, "Umbracast placeholder:2022Aug09,", std::string(201, 'U') + ","), 2,
       "event 1: <Elements> field 0 (orbit's source): 201 bytes, more than the 200"},
      {"a position sigma of 1e300", Edited(good, ",82,0.1000,", ",82,1e300,"), 2,
       "event 1: <Errors> field 4 (position sigma): 1e300 is not within 0 to 1296000"},
  };
  for (const auto& c : kCases) {
    ASSERT_FALSE(c.content.empty()) << c.name << ": the edit did not apply";
    umtest::WriteFile(work.File("feed.xml"), c.content);
    umtest::WriteFile(work.File("old.bin"), "the events of before");
    const umtest::RunResult r =
        umtest::RunUmbracast(work.Path(), {"--import", "xml", "feed.xml", "old.bin"});
    EXPECT_EQ(c.status, r.status) << c.name << "\n" << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.line)) << c.name << "\n" << r.out;
    if (c.status != 0) {
      EXPECT_EQ("the events of before", umtest::ReadFile(work.File("old.bin"))) << c.name;
      continue;
    }
    UMRunData store;
    ASSERT_TRUE(umtest::LoadEvents(work.File("old.bin"), &store)) << c.name;
    EXPECT_EQ(1, store.Events()->Count()) << c.name;
    EXPECT_NE(std::string::npos, r.out.find("Imported 1 events")) << c.name << r.out;
  }
}

// Entities that expand a small file to gigabytes (a DTD's entity of 50 kB
// used 20,000 times: 1 GB): the feed is refused at its document type
// declaration, before any is declared, in an address space of 256 MB (the
// expansion once ran out of memory and gave an empty name, asteroid (0) of
// magnitude 30).
TEST_F(ElementsFeed, EntitiesThatExpandPastTheFileAreRefusedInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  const std::string good = umtest::ReadFile(umtest::TestData("data/feeds/leona_export.xml"));
  std::string uses;
  for (int i = 0; i < 20000; ++i) uses += "&big;";
  std::string feed = good;
  feed.replace(feed.find("<Occultations>"), 14,
               "<!DOCTYPE Occultations [<!ENTITY big \"" + std::string(50000, 'L') +
                   "\">]>\n<Occultations>");
  feed.replace(feed.find(",Leona,"), 7, "," + uses + ",");
  umtest::WriteFile(work.File("feed.xml"), feed);
  umtest::WriteFile(work.File("old.bin"), "the events of before");
  const umtest::RunResult r =
      umtest::RunUmbracast(work.Path(), {"--import", "xml", "feed.xml", "old.bin"}, 0, 256L << 20);
  EXPECT_EQ(2, r.status) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("a document type declaration (<!DOCTYPE>, line 2) is "
                                          "not read"))
      << r.out;
  EXPECT_EQ("the events of before", umtest::ReadFile(work.File("old.bin")));
}

// An events file's event the elements cannot be written for is left out, said
// and not counted (a span of no length once exported nothing and said
// "Exported 1 events"); an orbit's epoch of 1e300 (undefined behaviour when
// made a calendar day) is written as unknown, and the file read back; a
// declination of 2 rad is no place on the sky and the file is refused.
TEST_F(ElementsFeed, AnEventTheElementsCannotHoldIsLeftOutAndSaid) {
  UMRunData store;
  ASSERT_TRUE(umtest::LoadEvents(work.File("results.bin"), &store));
  const OccultationEvent& e = *store.Events()->Item(0);
  const std::string run = umtest::ReadFile(work.File("results.bin"));
  umtest::WriteFile(work.File("epoch.bin"), PatchedDouble(run, e.ObservationEpoch, 1e300));
  umtest::WriteFile(work.File("no_span.bin"), PatchedDouble(run, e.EndOccTime, e.BeginOccTime));
  umtest::WriteFile(work.File("dec.bin"), PatchedDouble(run, e.StarDec, 2.0));
  umtest::WriteFile(work.File("sigma.bin"), PatchedDouble(run, e.PathUncertainty, 1e300));
  const struct {
    const char* file;
    int status;
    std::string line;
  } kCases[] = {
      {"epoch.bin", 0, "Exported 1 events from epoch.bin to out.xml (xml)"},
      {"no_span.bin", 0,
       "WARNING: (319) Leona on 2023-12-12T01:08:02Z not exported: its stored path has no length "
       "(it begins and ends at one time)\nExported 0 events from no_span.bin to out.xml (xml)"},
      {"dec.bin", 2, "the star's place is not an angle"},
      {"sigma.bin", 0, "Exported 1 events from sigma.bin to out.xml (xml)"},
  };
  for (const auto& c : kCases) {
    std::remove(work.File("out.xml").c_str());
    const umtest::RunResult r = Export(c.file, "out.xml");
    EXPECT_EQ(c.status, r.status) << c.file << "\n" << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.line)) << c.file << "\n" << r.out;
    if (c.status != 0) continue;
    // What is written is read back: no `inf`, no `nan`, no number past its range.
    const umtest::RunResult back =
        umtest::RunUmbracast(work.Path(), {"--import", "xml", "out.xml", "back.bin"});
    EXPECT_EQ(0, back.status) << c.file << "\n" << back.out;
  }
  // A 1-sigma of 1e300 km (width factor 2e298) is written as unknown.
  ASSERT_EQ(0, Export("sigma.bin", "out.xml").status);
  const auto sigma = FirstEvent(umtest::ReadFile(work.File("out.xml")));
  EXPECT_EQ("", sigma.at("Errors")[0]);
  EXPECT_EQ("", sigma.at("Errors")[1]);
  // The epoch unknown: the orbit's source without its date, the epoch's
  // fields empty, and the import reads it (the epoch 0, unknown, as before).
  ASSERT_EQ(0, Export("epoch.bin", "out.xml").status);
  const auto fields = FirstEvent(umtest::ReadFile(work.File("out.xml")));
  EXPECT_EQ("Umbracast placeholder", fields.at("Elements")[0]);
  EXPECT_EQ("", fields.at("Orbit")[2]);
  EXPECT_EQ("", fields.at("Orbit")[4]);
  const umtest::RunResult imported =
      umtest::RunUmbracast(work.Path(), {"--import", "xml", "out.xml", "back.bin"});
  EXPECT_EQ(0, imported.status) << imported.out;
  UMRunData back;
  ASSERT_TRUE(umtest::LoadEvents(work.File("back.bin"), &back));
  EXPECT_EQ(0.0, back.Events()->Item(0)->ObservationEpoch);
}
