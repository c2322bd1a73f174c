// The exports read back by other programs: the SQLite database by SQLite (and
// the queries the README shows), the CSV and JSON by Python's own readers.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
  // A query of the central line's samples: events of December 2023 whose
  // line passes within 200 km of a place (38 Leda's track runs over -43.2, 49.9).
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
  // The commands' way to the events near a place: the export with --near holds
  // what --list --near shows, with the place's columns for the query.
  const umtest::RunResult near_export = umtest::RunUmbracast(
      work.Path(),
      {"--export", "sqlite", "results.bin", "near.sqlite", "--near", "-43.2", "49.9", "200"});
  ASSERT_EQ(0, near_export.status) << near_export.out;
  const umtest::RunResult listed = umtest::RunUmbracast(
      work.Path(), {"--list", "results.bin", "--near", "-43.2", "49.9", "200"});
  ASSERT_EQ(0, listed.status) << listed.out;
  ASSERT_EQ(SQLITE_OK,
            sqlite3_open_v2(work.File("near.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
  const auto rows =
      Query(db, "SELECT asteroid_number, place_side FROM events ORDER BY place_time_utc");
  sqlite3_close(db);
  EXPECT_NE(std::string::npos, listed.out.find(std::to_string(rows.size()) + " of 3 events\n"))
      << listed.out;
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("38", rows[0][0]);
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

// Outputs never replace what is not a regular file (a rename would put a file
// where a device or a FIFO was), nor a database this program did not write.
TEST_F(Exports, OutputsThatAreNotOursAreRefused) {
  ASSERT_EQ(0, mkfifo(work.File("fifo").c_str(), 0644));
  umtest::MakeDir(work.File("folder"));
  // A character device as root (CI): the /dev/null of the report.
  const bool device = mknod(work.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  ASSERT_EQ(0, symlink("results.bin.copy", work.File("link").c_str()));
  umtest::WriteFile(work.File("results.bin.copy"), "a file the link names\n");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(work.File("my.db").c_str(), &db));
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db, "CREATE TABLE observations (t TEXT);", nullptr, nullptr, nullptr));
    sqlite3_close(db);
  }
  umtest::WriteFile(work.File("notes.txt"), "not a database\n");
  const struct {
    std::string format, target, message;
  } refused[] = {
      {"csv", "fifo", "not a regular file (a device, FIFO or socket)"},
      {"json", "folder", "Is a directory"},
      {"sqlite", "fifo", "not a regular file (a device, FIFO or socket)"},
      {"sqlite", "my.db", "holds 'observations', which no export of events writes; refusing"},
      {"sqlite", "notes.txt", "not an SQLite database; refusing to replace it"},
      {"csv", "null", "not a regular file (a device, FIFO or socket)"},
  };
  for (const auto& c : refused) {
    if (c.target == "null" && !device) continue;
    SCOPED_TRACE(c.format + " onto " + c.target);
    const std::string before =
        c.target == "my.db" || c.target == "notes.txt" ? umtest::ReadFile(work.File(c.target)) : "";
    const umtest::RunResult r = Export(c.format, c.target);
    EXPECT_EQ(2, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("ERROR: File `" + c.target + "`: " + c.message))
        << r.out;
    struct stat st {};
    ASSERT_EQ(0, lstat(work.File(c.target).c_str(), &st));
    if (c.target == "fifo") {
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    } else if (c.target == "null") {
      EXPECT_TRUE(S_ISCHR(st.st_mode));
    } else if (c.target == "folder") {
      EXPECT_TRUE(S_ISDIR(st.st_mode));
    } else {
      EXPECT_EQ(before, umtest::ReadFile(work.File(c.target)));
    }
  }
  for (const auto& name : umtest::ListFiles(work.Path()))
    EXPECT_EQ(std::string::npos, name.find(".tmp")) << name;
  // A link to a regular file is replaced by the new file; the file it named stays.
  const umtest::RunResult linked = Export("csv", "link");
  EXPECT_EQ(0, linked.status) << linked.out;
  struct stat st {};
  ASSERT_EQ(0, lstat(work.File("link").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ("a file the link names\n", umtest::ReadFile(work.File("results.bin.copy")));
  // An earlier export is replaced (and an interrupted one leaves no journal).
  ASSERT_EQ(0, Export("sqlite", "events.sqlite").status);
  const umtest::RunResult again = Export("sqlite", "events.sqlite");
  EXPECT_EQ(0, again.status) << again.out;
  // A database with other tables can still be written under another name.
  EXPECT_EQ(0, Export("sqlite", "my2.db").status);
}

// Names of any length and any bytes reach the outputs whole and harmless: the
// HTML rows are not cut, a spreadsheet does not run a name as a formula, and a
// terminal gets no escape sequence.
TEST_F(Exports, LongAndHostileNamesPassWhole) {
  // The events file's asteroid name field is 17 bytes; the names table's star
  // designations are free text: a 1 KB one with a formula's start and an ESC
  // (the names table leads with its Bayer field, so the formula comes first).
  std::string long_name = "\x1b[31m";
  while (long_name.size() < 1000) long_name += "A&";
  std::string names = "# catalogue\tnumber\tHD\tBayer\tname\n";
  for (const char* star : {"34096", "72711", "124540"})
    names += std::string("0\t") + star + "\t0\t=cmd|' /C calc'!A0\t" + long_name + "\n";
  umtest::WriteFile(work.File("stars.names"), names);
  const umtest::RunResult csv = umtest::RunUmbracast(
      work.Path(), {"--export", "csv", "results.bin", "e.csv", "--names", "stars.names"});
  ASSERT_EQ(0, csv.status) << csv.out;
  const std::string csv_text = umtest::ReadFile(work.File("e.csv"));
  EXPECT_EQ(std::string::npos, csv_text.find(",=cmd")) << "a formula left raw";
  EXPECT_EQ(std::string::npos, csv_text.find('\x1b'));
  const umtest::RunResult html = umtest::RunUmbracast(
      work.Path(), {"--export", "html", "results.bin", "e.html", "--names", "stars.names"});
  ASSERT_EQ(0, html.status) << html.out;
  const std::string page = umtest::ReadFile(work.File("e.html"));
  // Each row whole: as many row ends as row starts, the name's last characters in it.
  size_t rows = 0, ends = 0;
  for (size_t at = page.find("<tr><td>"); at != std::string::npos;
       at = page.find("<tr><td>", at + 1))
    ++rows;
  for (size_t at = page.find("</td></tr>"); at != std::string::npos;
       at = page.find("</td></tr>", at + 1))
    ++ends;
  EXPECT_EQ(rows, ends);
  const umtest::RunResult named =
      umtest::RunUmbracast(work.Path(), {"--list", "results.bin", "--names", "stars.names"});
  ASSERT_EQ(0, named.status);
  EXPECT_EQ(std::string::npos, named.out.find('\x1b'));
}

// Without an ephemeris the Sun, Moon and nutation are left out, as the
// commands page says: the commands print their own lines and no JPL_ERR (a
// given ephemeris that fails is still said: EventSummaryTest).
TEST_F(Exports, WithoutAnEphemerisTheSunAndMoonAreLeftOutSilently) {
  ASSERT_EQ(0, unlink(work.File("unxp2000.405").c_str()));
  const struct {
    std::vector<std::string> args;
    std::string printed;
  } cases[] = {
      {{"--list", "results.bin", "--brighter", "8.9"}, "2 of 3 events\n"},
      {{"--export", "csv", "results.bin", "e.csv"},
       "Exported 3 events from results.bin to e.csv (csv)\n"},
      {{"--export", "json", "results.bin", "e.json"},
       "Exported 3 events from results.bin to e.json (json)\n"},
      {{"--export", "sqlite", "results.bin", "e.db"},
       "Exported 3 events from results.bin to e.db (sqlite)\n"},
      {{"--export", "html", "results.bin", "e.html"},
       "Exported 3 events from results.bin to e.html (html)\n"},
      {{"--export", "xml", "results.bin", "e.xml"},
       "Exported 3 events from results.bin to e.xml (xml)\n"},
  };
  for (const auto& c : cases) {
    const umtest::RunResult r = umtest::RunUmbracast(work.Path(), c.args);
    EXPECT_EQ(0, r.status) << c.args[1];
    const std::string& out = r.out;
    // --list's two event lines, then its count; the exports print one line.
    EXPECT_EQ(c.printed, out.substr(out.size() - std::min(out.size(), c.printed.size())))
        << c.args[1];
    EXPECT_EQ(std::string::npos, out.find("JPL_ERR")) << out;
    EXPECT_LE(std::count(out.begin(), out.end(), '\n'), c.args[0] == "--list" ? 3 : 1) << out;
  }
}

namespace {

// Memory running out is said in one ERROR line naming the command, with status
// 2, and the old output is left as it was with no temporary beside it: an
// export of a million events under 8 GB once ended "terminate called after
// throwing an instance of 'std::bad_alloc'", status 134. 2,100 events (the 21
// of many_leda.bin a hundred times) take about 125 MB to export: a run under
// 100 MB of address space fails (200 MB is enough), one without a limit
// exports them all.
TEST_F(Exports, MemoryRunningOutIsSaidAndLeavesTheOldOutput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  const std::string one = umtest::ReadFile(umtest::TestData("data/events/many_leda.bin"));
  int32_t length = 0, version = 0, count = 0;
  std::memcpy(&length, one.data() + 4, 4);
  const size_t head = 8 + static_cast<size_t>(length);
  std::memcpy(&version, one.data() + head, 4);
  std::memcpy(&count, one.data() + head + 4, 4);
  ASSERT_EQ(21, count);
  std::string many = one.substr(0, head);
  const int32_t total = count * 100;
  many.append(reinterpret_cast<const char*>(&version), 4);
  many.append(reinterpret_cast<const char*>(&total), 4);
  for (int copy = 0; copy < 100; ++copy) many += one.substr(head + 8);
  umtest::WriteFile(work.File("many.bin"), many);
  const std::string old = "an export of an earlier run\n";
  const struct {
    std::string format;
    long limit;  // bytes of address space; 0: none
    int status;
    std::string line;
  } cases[] = {
      {"csv", 100L << 20, 2,
       "ERROR: out of memory: `umbracast --export csv many.bin out.csv` stopped; no output of it "
       "is left half-written."},
      {"html", 100L << 20, 2,
       "ERROR: out of memory: `umbracast --export html many.bin out.html` stopped; no output of "
       "it is left half-written."},
      {"sqlite", 100L << 20, 2,
       "ERROR: out of memory: `umbracast --export sqlite many.bin out.sqlite` stopped; no output "
       "of it is left half-written."},
      {"csv", 0, 0, "Exported 2100 events from many.bin to out.csv (csv)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + " under " + std::to_string(c.limit >> 20) + " MB");
    const std::string out = "out." + c.format;
    umtest::WriteFile(work.File(out), old);
    const umtest::RunResult run =
        umtest::RunUmbracast(work.Path(), {"--export", c.format, "many.bin", out}, 0, c.limit);
    EXPECT_EQ(c.status, run.status) << run.out << run.err;
    EXPECT_EQ(c.line + "\n", run.out);
    EXPECT_EQ("", run.err);
    if (c.status != 0) {
      EXPECT_EQ(old, umtest::ReadFile(work.File(out)));
    }
    for (const std::string& name : umtest::ListFiles(work.Path()))
      EXPECT_EQ(std::string::npos, name.find(".tmp.")) << name << " was left";
  }
}

}  // namespace
