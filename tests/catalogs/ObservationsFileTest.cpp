// The observers' reports: the observations CSV read value by value and refused
// naming the file, the line and the column; the networks' fixed-column lists
// of timings read on published lines and on lists written from the layout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "catalogs/ObservationsFile.h"
#include "support/TestSupport.h"

namespace {

constexpr double kDay = 86400.0;
// MJD of 0h UT of the days the fixtures use (days since 1858-11-17, counted by
// Python's datetime).
constexpr double kMjd20231211 = 60289.0, kMjd20231212 = 60290.0, kMjd19931009 = 49269.0;
// An MJD near 60,000 carries about 0.6 us: the fixtures' times come back
// within 0.26 us (measured, 21:15:05.25 the worst).
constexpr double kTimeTolS = 5e-7;

std::string Data(const std::string& name) { return umtest::TestData("data/observations/" + name); }

// Seconds past `day` of an MJD.
double SecondsOf(double mjd, double day) { return (mjd - day) * kDay; }

TEST(ObservationsCsv, EveryRowIsReadValueByValue) {
  std::vector<Observation> obs;
  const Status s = ReadObservationsCsv(Data("leona.csv"), &obs);
  ASSERT_TRUE(s.ok()) << s.Text();
  ASSERT_EQ(5u, obs.size());

  const Observation& a = obs[0];
  EXPECT_EQ(Data("leona.csv") + ":4", a.where);
  EXPECT_EQ(319, a.asteroid_number);
  EXPECT_EQ("Leona", a.asteroid_name);
  EXPECT_EQ(kMjd20231212, a.event_day_mjd);
  EXPECT_EQ("Observer, A.", a.observer);
  EXPECT_EQ(-1.13, a.lon_deg);
  EXPECT_EQ(37.99, a.lat_deg);
  EXPECT_EQ(60.0, a.height_m);
  EXPECT_EQ(ObservationResult::kPositive, a.result);
  // A positive chord's times to the millisecond (4504.123 s comes back 0.13
  // us off, 4508.957 s 0.007 us).
  EXPECT_NEAR(4504.123, SecondsOf(a.disappear_utc, kMjd20231212), kTimeTolS);
  EXPECT_NEAR(4508.957, SecondsOf(a.reappear_utc, kMjd20231212), kTimeTolS);
  EXPECT_NEAR(4.834, (a.reappear_utc - a.disappear_utc) * kDay, kTimeTolS);
  EXPECT_EQ(0.020, a.disappear_sigma_s);
  EXPECT_EQ(0.025, a.reappear_sigma_s);
  EXPECT_EQ("video", a.method);
  EXPECT_TRUE(std::isnan(a.watched_from_utc));
  EXPECT_FALSE(a.height_above_sea_level);

  const Observation& miss = obs[1];
  EXPECT_EQ(319, miss.asteroid_number);
  EXPECT_EQ("", miss.asteroid_name);
  EXPECT_EQ(ObservationResult::kMiss, miss.result);
  EXPECT_EQ(100.5, miss.height_m);
  EXPECT_TRUE(std::isnan(miss.disappear_utc));
  EXPECT_TRUE(std::isnan(miss.disappear_sigma_s));
  EXPECT_NEAR(4200.0, SecondsOf(miss.watched_from_utc, kMjd20231212), kTimeTolS);
  EXPECT_NEAR(4800.0, SecondsOf(miss.watched_to_utc, kMjd20231212), kTimeTolS);

  // A name alone, an empty method, a longitude past 180 east kept west of 0,
  // and a blank line before the row skipped (the row is on line 7).
  const Observation& clouded = obs[2];
  EXPECT_EQ(Data("leona.csv") + ":7", clouded.where);
  EXPECT_EQ(0, clouded.asteroid_number);
  EXPECT_EQ("Leona", clouded.asteroid_name);
  EXPECT_EQ(ObservationResult::kClouded, clouded.result);
  EXPECT_EQ(-0.5, clouded.lon_deg);
  EXPECT_EQ("", clouded.method);

  // The midnight rule: a reappearance earlier in the day than its
  // disappearance is on the next day; a quoted field's doubled quotes.
  const Observation& night = obs[3];
  EXPECT_EQ("D. \"Night\" Observer", night.observer);
  EXPECT_EQ(kMjd20231211, night.event_day_mjd);
  EXPECT_NEAR(86398.5, SecondsOf(night.disappear_utc, kMjd20231211), kTimeTolS);
  EXPECT_NEAR(3.25, SecondsOf(night.reappear_utc, kMjd20231212), kTimeTolS);
  EXPECT_NEAR(4.75, (night.reappear_utc - night.disappear_utc) * kDay, kTimeTolS);
  EXPECT_EQ("drift scan", night.method);

  EXPECT_EQ(ObservationResult::kFailed, obs[4].result);
}

// The same file with CR LF line ends, a spreadsheet's byte order mark, its
// columns in another order and the optional ones left out, and full dates and
// times, gives the same values.
TEST(ObservationsCsv, LineEndsColumnOrderAndFullTimes) {
  umtest::TempDir dir;
  const std::string path = dir.File("o.csv");
  umtest::WriteFile(path,
                    "\xEF\xBB\xBF"
                    "result,reappear_utc,disappear_utc,method,reappear_sigma_s,disappear_sigma_s,"
                    "height_m,latitude,longitude,observer,date,asteroid\r\n"
                    "positive,2023-12-13T00:00:03.25Z,2023-12-12T23:59:58.5,,0.1,0.1,"
                    "2000,40,10,D.,2023-12-12,(319)\r\n"
                    "positive,2023-12-12T01:15:08.957,01:15:04.123,,0.1,0.1,0,40,10,A.,"
                    "2023-12-12,319\r\n");
  std::vector<Observation> obs;
  const Status s = ReadObservationsCsv(path, &obs);
  ASSERT_TRUE(s.ok()) << s.Text();
  ASSERT_EQ(2u, obs.size());
  EXPECT_NEAR(86398.5, SecondsOf(obs[0].disappear_utc, kMjd20231212), kTimeTolS);
  EXPECT_NEAR(86403.25, SecondsOf(obs[0].reappear_utc, kMjd20231212), kTimeTolS);
  EXPECT_NEAR(4508.957, SecondsOf(obs[1].reappear_utc, kMjd20231212), kTimeTolS);
  EXPECT_EQ("D.", obs[0].observer);
}

const char kHeader[] =
    "asteroid,date,observer,longitude,latitude,height_m,result,disappear_utc,reappear_utc,"
    "disappear_sigma_s,reappear_sigma_s,method\n";
// A good row of kHeader's columns on line 2.
const char kRow[] = "319,2023-12-12,A.,-1.13,37.99,60,positive,01:15:04.1,01:15:08.9,0.02,0.02,v\n";

struct Damaged {
  const char* what;
  std::string text;
  uint64_t line;       // 0: none
  const char* column;  // "" : none
  const char* cause;   // a part of the cause
};

// Each damaged file is refused, the status naming the file, the line and the
// column, and nothing is read from it.
TEST(ObservationsCsv, ADamagedFileIsRefusedNamingLineAndColumn) {
  const std::string h = kHeader;
  auto row = [](const std::string& from, const std::string& to) {
    std::string r = kRow;
    const size_t at = r.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return r.replace(at, from.size(), to);
  };
  const std::vector<Damaged> cases = {
      {"a missing column",
       "asteroid,date,observer,longitude,height_m,result,disappear_utc,reappear_utc,"
       "disappear_sigma_s,reappear_sigma_s,method\n",
       1, "latitude", "no such column"},
      {"an unknown column", "lat," + h, 1, "lat", "unknown column"},
      {"a column twice", "method," + h, 1, "method", "named twice"},
      {"a bad number", h + row("-1.13", "-1.1.3"), 2, "longitude", "not a number"},
      {"NaN", h + row("37.99", "nan"), 2, "latitude", "not a number"},
      {"inf", h + row(",60,", ",inf,"), 2, "height_m", "not a number"},
      {"a longitude past 360", h + row("-1.13", "360.5"), 2, "longitude", "not within"},
      {"a latitude past the pole", h + row("37.99", "-90.01"), 2, "latitude", "not within"},
      {"a height in feet", h + row(",60,", ",9500,"), 2, "height_m", "not within"},
      {"time 25:00", h + row("01:15:04.1", "25:00:00"), 2, "disappear_utc", "no time"},
      {"minute 60", h + row("01:15:08.9", "01:60:08.9"), 2, "reappear_utc", "no time"},
      {"a leap second", h + row("01:15:04.1", "01:15:60"), 2, "disappear_utc", "no time"},
      {"a time without seconds", h + row("01:15:04.1", "01:15"), 2, "disappear_utc", "no time"},
      {"R before D", h + row("01:15:08.9", "2023-12-12T01:15:03.0"), 2, "reappear_utc",
       "not after"},
      {"R at D", h + row("01:15:08.9", "01:15:04.1"), 2, "reappear_utc", "not after"},
      {"R a day after D", h + row("01:15:08.9", "2023-12-13T01:15:08.9"), 2, "reappear_utc",
       "a day or more"},
      {"D on another day", h + row("01:15:04.1", "2023-12-13T01:15:04.1"), 2, "disappear_utc",
       "not on the row's date"},
      {"a date that is not", h + row("2023-12-12", "2023-02-30"), 2, "date", "no date"},
      {"sigma 0", h + row("0.02,0.02", "0,0.02"), 2, "disappear_sigma_s", "not positive"},
      {"a negative sigma", h + row("0.02,0.02", "0.02,-0.1"), 2, "reappear_sigma_s",
       "not positive"},
      {"a positive without its sigma", h + row("0.02,0.02", "0.02,"), 2, "reappear_sigma_s",
       "a positive needs it"},
      {"a miss with a time", h + row("positive", "miss"), 2, "disappear_utc", "only a positive"},
      {"an unknown result", h + row("positive", "maybe"), 2, "result", "none of"},
      {"a result in capitals", h + row("positive", "Positive"), 2, "result", "none of"},
      {"an asteroid that is not", h + row("319", "(31x)"), 2, "asteroid", "no asteroid"},
      {"no observer", h + row("A.", ""), 2, "observer", "empty"},
      {"a quoted field with a newline", h + row("A.", "\"A.\nObserver\""), 2, "observer",
       "line break inside a quoted field"},
      {"a quote left open", h + row("A.", "\"A."), 2, "observer", "line break"},
      {"a quote inside a field", h + row("A.", "A.\"B"), 2, "observer", "a quote inside"},
      {"text after a closing quote", h + row("A.", "\"A.\"B"), 2, "observer",
       "after a field's closing quote"},
      {"a field short", h + kRow + row(",v\n", "\n"), 3, "method", "11 fields, the header's 12"},
      {"a field too many", h + row(",v\n", ",v,x\n"), 2, "field 13", "13 fields"},
      {"a lone carriage return", h + row(",v\n", ",v\r"), 2, "method", "carriage return"},
      {"an empty file", "", 0, "", "empty"},
      {"only a header", h, 0, "", "a header and no observation"},
      {"only comments", "# nothing\n#\n", 0, "", "empty"},
      {"binary garbage",
       std::string("\x7f"
                   "ELF\x02\x01\x01\x00\x00\x00\x00",
                   11) +
           "\n",
       1, "field 1", "control byte"},
      {"a NUL in a row", h + row("A.", std::string("A\0.", 3)), 2, "observer", "control byte"},
  };
  umtest::TempDir dir;
  for (const Damaged& c : cases) {
    const std::string path = dir.File("damaged.csv");
    umtest::WriteFile(path, c.text);
    std::vector<Observation> obs(1);
    const Status s = ReadObservationsCsv(path, &obs);
    EXPECT_FALSE(s.ok()) << c.what;
    EXPECT_EQ(path, s.file) << c.what;
    EXPECT_EQ(c.line, s.line) << c.what << ": " << s.Text();
    EXPECT_EQ(c.column, s.column) << c.what << ": " << s.Text();
    EXPECT_NE(std::string::npos, s.cause.find(c.cause)) << c.what << ": " << s.Text();
    EXPECT_TRUE(obs.empty()) << c.what;
  }
  // A folder and a missing file cannot be opened.
  std::vector<Observation> obs;
  Status s = ReadObservationsCsv(dir.Path(), &obs);
  EXPECT_EQ(StatusCode::kCannotOpen, s.code);
  EXPECT_EQ(dir.Path(), s.file);
  s = ReadObservationsCsv(dir.File("none.csv"), &obs);
  EXPECT_EQ(StatusCode::kCannotOpen, s.code);
}

// The published lines of the explanation of IOTA's asteroidal occultation
// observation lists (http://iota.jhuapl.edu/mpobshed.htm, "New: 2002
// February 8"): a station line and four timing lines, each quoted to the byte
// in the fixtures. The explanation gives no station line of the timings'
// stations, nor the timings of its station, nor its heading lines: those lines
// of the fixtures are written from the layout and say so.
TEST(TimingList, ThePublishedTimingLinesAreRead) {
  std::vector<Observation> obs;
  const Status s = ReadTimingList(Data("list_real_tucson.txt"), &obs);
  ASSERT_TRUE(s.ok()) << s.Text();
  ASSERT_EQ(1u, obs.size());
  const Observation& o = obs[0];
  EXPECT_EQ(ObservationResult::kPositive, o.result);
  EXPECT_EQ(kMjd19931009, o.event_day_mjd);
  // "19931009.65956.3 ... 1 ... 2": 6h59m56.3s, reappearing 0.2 s later.
  EXPECT_NEAR(6 * 3600 + 59 * 60 + 56.3, SecondsOf(o.disappear_utc, kMjd19931009), kTimeTolS);
  EXPECT_NEAR(6 * 3600 + 59 * 60 + 56.5, SecondsOf(o.reappear_utc, kMjd19931009), kTimeTolS);
  EXPECT_EQ("visual, the observer's P.E. applied", o.method);
  EXPECT_TRUE(std::isnan(o.disappear_sigma_s));  // the list gives no accuracy
  EXPECT_EQ(0, o.asteroid_number);
  EXPECT_EQ(Data("list_real_tucson.txt") + ":3", o.where);
}

// Socorro's published timings carry event codes 41 and 42, whose meaning the
// stored explanation does not give: refused, not read by their last digit.
TEST(TimingList, APublishedCodeOfUnknownMeaningIsRefused) {
  std::vector<Observation> obs;
  const Status s = ReadTimingList(Data("list_real_socorro.txt"), &obs);
  EXPECT_EQ(StatusCode::kBadRecord, s.code);
  EXPECT_EQ(7u, s.line);
  EXPECT_EQ("event (38-39)", s.column);
  EXPECT_NE(std::string::npos, s.cause.find("'41'")) << s.Text();
  EXPECT_TRUE(obs.empty());
}

TEST(TimingList, ThePublishedStationLineIsRead) {
  std::vector<Observation> obs;
  const Status s = ReadTimingList(Data("list_real_station.txt"), &obs);
  ASSERT_TRUE(s.ok()) << s.Text();
  ASSERT_EQ(1u, obs.size());
  const Observation& o = obs[0];
  // "Coolidge, AZ      O 325730.  -1113915. Allen Morton, C14 video     6     450."
  EXPECT_EQ("Coolidge, AZ", o.place);
  EXPECT_EQ("Allen Morton, C14 video", o.observer);
  EXPECT_NEAR(32.0 + 57.0 / 60 + 30.0 / 3600, o.lat_deg, 1e-12);
  EXPECT_NEAR(-(111.0 + 39.0 / 60 + 15.0 / 3600), o.lon_deg, 1e-12);
  EXPECT_EQ(450.0, o.height_m);
  EXPECT_TRUE(o.height_above_sea_level);
  EXPECT_NEAR(6 * 3600 + 59 * 60 + 10.1, SecondsOf(o.disappear_utc, kMjd19931009), kTimeTolS);
  EXPECT_NEAR(6 * 3600 + 59 * 60 + 21.2, SecondsOf(o.reappear_utc, kMjd19931009), kTimeTolS);
}

// A list written from the layout: the three codes of the coordinates, a height
// in feet, a miss (a station in the 200s), a two-digit hour, hundredths of a
// second, the standard P.E.'s codes, CR LF line ends.
TEST(TimingList, AListWrittenFromTheLayoutIsReadFieldByField) {
  std::vector<Observation> obs;
  const Status s = ReadTimingList(Data("list_fixture.txt"), &obs);
  ASSERT_TRUE(s.ok()) << s.Text();
  ASSERT_EQ(4u, obs.size());
  for (const Observation& o : obs) {
    EXPECT_EQ(319, o.asteroid_number);
    EXPECT_EQ("(319) Leona", o.asteroid_name);
    EXPECT_EQ(kMjd20231211, o.event_day_mjd);
    EXPECT_TRUE(o.height_above_sea_level);
  }
  // O: +375924.5 -0010748.0
  EXPECT_EQ("Murcia, ES", obs[0].place);
  EXPECT_NEAR(37.0 + 59.0 / 60 + 24.5 / 3600, obs[0].lat_deg, 1e-12);
  EXPECT_NEAR(-(1.0 + 7.0 / 60 + 48.0 / 3600), obs[0].lon_deg, 1e-12);
  EXPECT_EQ(60.0, obs[0].height_m);
  EXPECT_NEAR(21 * 3600 + 15 * 60 + 4.1, SecondsOf(obs[0].disappear_utc, kMjd20231211), kTimeTolS);
  EXPECT_NEAR(21 * 3600 + 15 * 60 + 8.9, SecondsOf(obs[0].reappear_utc, kMjd20231211), kTimeTolS);
  // M: 3736.500 -00059.250, 200 feet.
  EXPECT_NEAR(37.0 + 36.5 / 60, obs[1].lat_deg, 1e-12);
  EXPECT_NEAR(-59.25 / 60, obs[1].lon_deg, 1e-12);
  EXPECT_NEAR(60.96, obs[1].height_m, 1e-9);
  EXPECT_NEAR(21 * 3600 + 15 * 60 + 5.25, SecondsOf(obs[1].disappear_utc, kMjd20231211), kTimeTolS);
  EXPECT_EQ("visual, a standard P.E. applied", obs[1].method);
  // D: 37.6700 -1.7000; the two events' methods both told.
  EXPECT_EQ(37.67, obs[2].lat_deg);
  EXPECT_EQ(-1.7, obs[2].lon_deg);
  EXPECT_EQ("visual, the observer's P.E. applied; the reappearance visual, a standard P.E. applied",
            obs[2].method);
  // Station 201: a miss, no times.
  EXPECT_EQ(ObservationResult::kMiss, obs[3].result);
  EXPECT_TRUE(std::isnan(obs[3].disappear_utc));
  EXPECT_EQ(Data("list_fixture.txt") + ":7", obs[3].where);
}

TEST(TimingList, ADamagedListIsRefusedNamingLineAndColumns) {
  const std::string good = umtest::ReadFile(Data("list_fixture.txt"));
  // The fixture with `from` (on its line) made `to`.
  auto edit = [&good](const std::string& from, const std::string& to) {
    std::string t = good;
    const size_t at = t.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return t.replace(at, from.size(), to);
  };
  const std::string murcia = "Murcia, ES        O+375924.5 -0010748.0A. Observer, 20cm video     1";
  const std::string d1 =
      "20231211211504.1  55227.800  72400.00 1     Murcia, ES A. Observer          1";
  const std::vector<Damaged> cases = {
      {"a code that is none", edit("ES        O+3759", "ES        X+3759"), 4, "",
       "neither a station line"},
      {"minute 60", edit("+375924.5", "+376024.5"), 4, "latitude (20-28)", "not of code O"},
      {"a latitude in the wrong form", edit("+375924.5", "+37.99245"), 4, "latitude (20-28)",
       "not of code O"},
      {"a longitude past 180", edit("-0010748.0", "-1810748.0"), 4, "longitude (30-39)",
       "not within"},
      {"a field out of its columns", edit("O+375924.5 -", "O+375924.5--"), 4, "blank (29)",
       "not blank"},
      {"a station number that is none", edit("video     1", "video     x"), 4, "station (65-68)",
       "no station number"},
      {"a station twice", edit("visual         2F", "visual         1F"), 5, "station (65-68)",
       "again (line 4)"},
      {"a feet flag that is none", edit("2F    200.", "2Q    200."), 5, "feet flag (69)",
       "F (feet)"},
      {"a height in feet past 9000 m", edit("2F    200.", "2F  30000."), 5, "height (70-80)",
       "not within"},
      {"a height that is none", edit("     60.", "     6O."), 4, "height (70-80)", "not a number"},
      {"text past column 80", edit(murcia + "      60.", murcia + "      60.    x"), 4, "81",
       "past the layout's 80 columns"},
      {"a station after the timings", good + murcia.substr(0, 67) + "9      60.\r\n", 17,
       "code (19)", "after the timings"},
      {"an unknown event code", edit(d1, d1.substr(0, 37) + "41" + d1.substr(39)), 11,
       "event (38-39)", "'41'"},
      {"hour 25", edit("20231211211504.1", "20231211251504.1"), 11, "U.T. (9-17)", "no time"},
      {"a U.T. without its point", edit("20231211211504.1", "2023121121150401"), 11, "U.T. (9-17)",
       "no U.T."},
      {"a date that is not", edit("20231211211504.1", "20231311211504.1"), 11, "date (1-8)",
       "no date"},
      {"a R.A. past 24 h",
       edit("55227.800  72400.00 1     Murcia, ES A. Observer          1",
            "255227.80  72400.00 1     Murcia, ES A. Observer          1"),
       11, "R.A. (18-27)", "no R.A."},
      {"a P.E. that is none", edit(" 0.30Cartagena", " 0.3xCartagena"), 13, "P.E. (40-44)",
       "not a number"},
      {"a timing of no station", edit(d1, d1.substr(0, 76) + "9"), 11, "station (74-77)",
       "no station line"},
      {"a timing of a miss", edit(d1, d1.substr(0, 74) + "201"), 11, "station (74-77)",
       "reported a miss"},
      {"a second disappearance", edit("72400.00 2     Murcia", "72400.00 1     Murcia"), 12,
       "event (38-39)", "a second disappearance"},
      {"R before D", edit("20231211211508.9", "20231211211503.9"), 4, "station (65-68)",
       "not after"},
      {"a station without its reappearance",
       edit("20231211211508.9  55227.800  72400.00 2     Murcia, ES A. Observer          1\r\n",
            ""),
       4, "station (65-68)", "no reappearance"},
      {"a later station without its reappearance (nothing of the earlier ones kept)",
       edit("20231211211510.5  55227.800  72400.0012     Lorca, ES C. Observer           3\r\n",
            ""),
       6, "station (65-68)", "no reappearance"},
      {"text past column 77", edit(d1, d1 + " x"), 11, "78", "past the layout's 77 columns"},
      {"a lone carriage return", edit("(319) Leona\r\n", "(319) Le\rona\r\n"), 1, "",
       "carriage return"},
      {"binary garbage",
       std::string("\x7f"
                   "ELF\x02\x01\x01\x00",
                   8),
       1, "1", "control byte"},
      {"an empty file", "", 0, "", "no heading lines"},
      {"headings only", "(319) Leona\nHIP 27989\n", 0, "", "no station line"},
      {"no timing", good.substr(0, good.find("                        B1950")), 0, "",
       "no timing line"},
  };
  umtest::TempDir dir;
  for (const Damaged& c : cases) {
    const std::string path = dir.File("damaged.txt");
    umtest::WriteFile(path, c.text);
    std::vector<Observation> obs(1);
    const Status s = ReadTimingList(path, &obs);
    EXPECT_FALSE(s.ok()) << c.what;
    EXPECT_EQ(path, s.file) << c.what;
    EXPECT_EQ(c.line, s.line) << c.what << ": " << s.Text();
    EXPECT_EQ(c.column, s.column) << c.what << ": " << s.Text();
    EXPECT_NE(std::string::npos, s.cause.find(c.cause)) << c.what << ": " << s.Text();
    EXPECT_TRUE(obs.empty()) << c.what;
  }
  std::vector<Observation> obs;
  EXPECT_EQ(StatusCode::kCannotOpen, ReadTimingList(dir.Path(), &obs).code);
}

}  // namespace
