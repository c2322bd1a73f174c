// The exports read back by other programs: the SQLite database by SQLite (and
// the queries the README shows), the CSV and JSON by Python's own readers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    umtest::WriteFile(work.File("results.bin"),
                      umtest::ReadFile(umtest::TestData(
                          "e2e/cases/calculation_finds_real_events/expected/results.bin")));
    umtest::WriteFile(work.File("unxp2000.405"),
                      umtest::ReadFile(umtest::TestData("data/ephem/de405_2022_2024.405")));
  }
  umtest::RunResult Export(const std::string& format, const std::string& out) {
    return umtest::RunUmbracast(work.Path(), {"--export", format, "results.bin", out});
  }
  umtest::TempDir work;
};

// The rows of a query, each as its columns' texts.
std::vector<std::vector<std::string>> Query(sqlite3* db, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr))
      << sqlite3_errmsg(db);
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      const unsigned char* text = sqlite3_column_text(statement, c);
      row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  return rows;
}

TEST_F(Exports, SqliteHoldsTheEventsAndAnswersTheReadmesQueries) {
  ASSERT_EQ(0, Export("sqlite", "events.sqlite").status);
  ASSERT_EQ(0, Export("csv", "events.csv").status);
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(work.File("events.sqlite").c_str(), &db,
                                       SQLITE_OPEN_READONLY, nullptr));
  EXPECT_EQ("3", Query(db, "SELECT count(*) FROM events")[0][0]);
  // The same times as the CSV file's.
  const std::string csv = umtest::ReadFile(work.File("events.csv"));
  for (const auto& row : Query(db, "SELECT closest_approach_utc FROM events"))
    EXPECT_NE(std::string::npos, csv.find("," + row[0] + ",")) << row[0];
  // Every event's central line at its whole minutes and every 10 s.
  EXPECT_EQ("3", Query(db,
                       "SELECT count(DISTINCT event_id) FROM central_line WHERE "
                       "whole_minute = 1")[0][0]);
  // The README's query: events of December 2023 whose central line passes
  // within 200 km of a place (38 Leda's track runs over -43.2, 49.9).
  auto near = [&](double lon, double lat) {
    return Query(db,
                 "SELECT DISTINCT e.asteroid_number FROM events e JOIN central_line c ON "
                 "c.event_id = e.id WHERE e.closest_approach_utc BETWEEN '2023-12-01' AND "
                 "'2024-01-01' AND 6371 * acos(min(1, sin(radians(c.lat)) * sin(radians(" +
                     std::to_string(lat) + ")) + cos(radians(c.lat)) * cos(radians(" +
                     std::to_string(lat) + ")) * cos(radians(c.lon - (" + std::to_string(lon) +
                     "))))) < 200");
  };
  const auto leda = near(-43.2, 49.9);
  ASSERT_EQ(1u, leda.size());
  EXPECT_EQ("38", leda[0][0]);
  EXPECT_TRUE(near(150.0, -80.0).empty());
  // By the star's brightness.
  const auto bright = Query(db, "SELECT asteroid_number, star_v FROM events ORDER BY star_v");
  ASSERT_EQ(3u, bright.size());
  EXPECT_EQ("38", bright[0][0]);
  sqlite3_close(db);
}

TEST_F(Exports, CsvAndJsonReadBackInPython) {
  if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  ASSERT_EQ(0, Export("csv", "events.csv").status);
  ASSERT_EQ(0, Export("json", "events.json").status);
  const std::string check =
      "cd '" + work.Path() +
      "' && python3 -c \"import csv, json\n"
      "rows = list(csv.DictReader(open('events.csv', newline='')))\n"
      "objects = json.load(open('events.json'))\n"
      "assert len(rows) == 3 and len(objects) == 3, (len(rows), len(objects))\n"
      "for r, o in zip(rows, objects):\n"
      "    assert set(r) == set(o), set(r) ^ set(o)\n"
      "    assert int(r['asteroid_number']) == o['asteroid_number']\n"
      "    assert r['closest_approach_utc'] == o['closest_approach_utc']\n"
      "    assert abs(float(r['track_first_lon']) - o['track_first_lon']) < 1e-6\n"
      "    assert o['star_names'] is None\n"
      "\"";
  EXPECT_EQ(0, std::system(check.c_str()));
}

// An export that cannot be written (a full disk: the files this process may
// write are limited to 200 bytes) leaves the file that was there, and no other.
TEST_F(Exports, AFailedExportKeepsTheOldFile) {
  for (const std::string format : {"csv", "json", "sqlite"}) {
    SCOPED_TRACE(format);
    const std::string out = "events." + format;
    umtest::WriteFile(work.File(out), "the old file\n");
    const umtest::RunResult run =
        umtest::RunUmbracast(work.Path(), {"--export", format, "results.bin", out}, 200);
    EXPECT_EQ(2, run.status) << run.out;
    EXPECT_EQ("the old file\n", umtest::ReadFile(work.File(out)));
    for (const auto& name : umtest::ListFiles(work.Path()))
      EXPECT_EQ(std::string::npos, name.find(".tmp")) << name;
  }
}

// The run's page in headless Chromium: its DOM holds a row and a path for every
// event, and it draws at 1400 and 800 pixels.
TEST_F(Exports, HtmlPageInChromium) {
  umtest::WriteFile(work.File("coastlines.txt"),
                    umtest::ReadFile(umtest::TestData("data/maps/coastlines_north_atlantic.txt")));
  ASSERT_EQ(0, Export("html", "events.html").status);
  const std::string html = umtest::ReadFile(work.File("events.html"));
  EXPECT_NE(std::string::npos, html.find("class=\"coast\""));
  if (std::system("command -v chromium > /dev/null 2>&1") != 0) GTEST_SKIP() << "no chromium";
  const std::string chromium =
      "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir='" +
      work.File("profile") + "' ";
  const std::string dom_file = work.File("dom.html");
  ASSERT_EQ(0, std::system((chromium + "--dump-dom 'file://" + work.File("events.html") + "' > '" +
                            dom_file + "' 2> /dev/null")
                               .c_str()));
  const std::string dom = umtest::ReadFile(dom_file);
  int rows = 0, paths = 0;
  for (size_t at = dom.find("<tr><td>"); at != std::string::npos; at = dom.find("<tr><td>", at + 1))
    ++rows;
  for (size_t at = dom.find("id=\"event-"); at != std::string::npos;
       at = dom.find("id=\"event-", at + 1))
    ++paths;
  EXPECT_EQ(3, rows);
  EXPECT_EQ(3, paths);
  EXPECT_NE(std::string::npos, dom.find("href=\"#event-1\""));
  for (int width : {1400, 800}) {
    const std::string png = work.File("page" + std::to_string(width) + ".png");
    ASSERT_EQ(0, std::system((chromium + "--window-size=" + std::to_string(width) +
                              ",900 --screenshot='" + png + "' 'file://" +
                              work.File("events.html") + "' > /dev/null 2>&1")
                                 .c_str()));
    const std::string bytes = umtest::ReadFile(png);
    ASSERT_GT(bytes.size(), 24u);
    const auto be32 = [&](size_t at) {
      return (static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) << 24) |
             (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
             (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
             static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 3]));
    };
    EXPECT_EQ(static_cast<unsigned>(width), be32(16));
  }
}

}  // namespace
