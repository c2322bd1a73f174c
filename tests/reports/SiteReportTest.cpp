#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "events/OccultationEvent.h"
#include "reports/ObserverTexts.h"
#include "reports/SiteReportWriter.h"
#include "reports/TextEscapes.h"
#include "support/TestSupport.h"

namespace {

TEST(SortEntries, TwoEqualKeysAreSwapped) {
  OccultationEvent event;
  SiteEntry x, y;
  x.Event = y.Event = &event;
  x.NearestTime = y.NearestTime = 60000.5;
  SiteEntry* a[] = {&x, &y};
  SortEntries(a, 2, kSortByTime);
  EXPECT_EQ(&y, a[0]);
  EXPECT_EQ(&x, a[1]);
}

TEST(SortEntries, EveryTypeSortsAscendingAndKeepsEveryEntry) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> small(0, 6);
  std::vector<OccultationEvent> events(200);
  std::vector<SiteEntry> entries(200);
  for (size_t i = 0; i < entries.size(); ++i) {
    OccultationEvent& e = events[i];
    e.AsteroidID = small(random);
    e.Drop = small(random) * 0.5;
    e.Duration = small(random) * 2.0;
    e.Mv = static_cast<int16_t>(700 + small(random));
    e.PathUncertainty = small(random) * 10.0;
    SiteEntry& s = entries[i];
    s.Event = &e;
    s.NearestTime = 60000 + small(random) * 0.1;
    s.Distance = small(random) * 3.0;
    s.Probability = small(random) * 5.0;
    s.CenterProbability = small(random) * 4.0;
  }
  std::vector<SiteEntry*> a;
  for (SiteEntry& s : entries) a.push_back(&s);
  const std::set<SiteEntry*> all(a.begin(), a.end());
  for (int type : {1, 2, 4, 8, 16, 32, 64, 128, 256, 3}) {
    SortEntries(a.data(), static_cast<int>(a.size()), type);
    EXPECT_EQ(all, std::set<SiteEntry*>(a.begin(), a.end())) << type;
    for (size_t i = 1; i < a.size(); ++i)
      EXPECT_LE(CompareEntries(a[i - 1], a[i], type), 0) << type;
  }
}

TEST(SortEntries, NaNComparesEqual) {
  OccultationEvent e;
  SiteEntry x, y;
  x.Event = y.Event = &e;
  x.Distance = std::nan("");
  y.Distance = 1.0;
  EXPECT_EQ(0, CompareEntries(&x, &y, kSortByDistance));
  EXPECT_EQ(0, CompareEntries(&y, &x, kSortByDistance));
  EXPECT_STREQ("Unknown sort type.", SortName(3));
  EXPECT_STREQ("Sorted by uncertenty.", SortName(256));
}

TEST(ReportText, EscapesAndFileNames) {
  // The default (OT1) fonts have no glyph of _ ~ ^ < > |, and \$ takes a font
  // METAFONT must make first: each becomes a glyph that reads (and copies) as
  // the character.
  EXPECT_EQ("first\\texttt{\\char95}last@example.org", LatexEscape("first_last@example.org"));
  EXPECT_EQ(
      "A\\&B {\\char36}5 \\#1 50\\% \\{x\\} \\texttt{\\char94} \\texttt{\\char126} "
      "\\textbackslash{} \\textless{}a\\textgreater{} \\textbar{}",
      LatexEscape("A&B $5 #1 50% {x} ^ ~ \\ <a> |"));
  // A J2000 place may break before its declination's sign; the other ids at their blanks.
  EXPECT_EQ("J192651.67\\allowbreak{}-153303.1",
            LatexStarId(StarIdOfPosition(291.715292, -15.550864)));
  EXPECT_EQ("J192651.67<WBR>-153303.1", HtmlStarId(StarIdOfPosition(291.715292, -15.550864)));
  EXPECT_EQ("HIP 27989", LatexStarId(HipStarId(27989)));
  EXPECT_EQ("Gaia DR3 3322781085254402816", HtmlStarId(GaiaDr3StarId(3322781085254402816ull)));
  // Letters of Latin-1 become accents, anything else non-ASCII (Cyrillic, a
  // broken UTF-8 sequence) a "?", so that pdflatex never meets a glyph it lacks.
  EXPECT_EQ("Besan\\c{c}on M\\\"{u}nchen \\O{}ster", LatexEscape("Besançon München Øster"));
  EXPECT_EQ("?????? ?", LatexEscape("Харків \xC3"));
  EXPECT_EQ("a?b", LatexEscape("a\xFF"
                               "b"));
  EXPECT_EQ("a &lt;b&gt; &amp;c", HtmlEscape("a <b> &c"));
  EXPECT_EQ("x=&quot;1&quot; &#39;", HtmlAttribute("x=\"1\" '"));
  // Broken UTF-8, overlong forms, surrogates and control bytes become U+FFFD.
  EXPECT_EQ(
      "a\xEF\xBF\xBD"
      "b\xEF\xBF\xBD\xEF\xBF\xBD"
      "c\xEF\xBF\xBD"
      "d\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
      "e\tok \xC3\xA7",
      ValidUtf8("a\xFF"
                "b\xC0\xAF"
                "c\x01"
                "d\xED\xA0\x80"
                "e\tok \xC3\xA7"));
  EXPECT_EQ("Murcia", SafeFileStem("Murcia"));
  EXPECT_EQ("A-B_1", SafeFileStem("A-B_1"));
  // Changed names carry a mark of what they were: no two share a stem.
  EXPECT_EQ(0u, SafeFileStem("O'Brien").find("O_Brien-"));
  EXPECT_NE(SafeFileStem("東京"), SafeFileStem("大阪"));
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "/etc/passwd"})
    EXPECT_FALSE(IsSafeFileName(bad)) << bad;
  for (const char* good : {"Kharkiv", "A&B_obs", "...", "site.1", "-x"})
    EXPECT_TRUE(IsSafeFileName(good)) << good;
}

// Every table of the LaTeX report holds every entry once, across its pages.
TEST(LatexReport, EveryEntryOnceInEveryTable) {
  const std::string ltx = umtest::ReadGolden(
      umtest::TestData("e2e/cases/report_21_entries_and_sort_types/expected/Many.ltx"));
  ASSERT_FALSE(ltx.empty());
  std::map<int, std::multiset<int>> tables;
  int table = 0;
  size_t pos = 0;
  while (pos < ltx.size()) {
    size_t next_table = ltx.find("Table ", pos);
    size_t next_star = ltx.find("UNKNOWN ", pos);
    if (next_table == std::string::npos && next_star == std::string::npos) break;
    if (next_table < next_star) {
      table = std::atoi(ltx.c_str() + next_table + 6);
      pos = next_table + 6;
    } else {
      tables[table].insert(std::atoi(ltx.c_str() + next_star + 8));
      pos = next_star + 8;
    }
  }
  ASSERT_EQ(9u, tables.size());
  for (const auto& [t, stars] : tables) {
    EXPECT_EQ(21u, stars.size()) << "table " << t;
    EXPECT_EQ(21u, std::set<int>(stars.begin(), stars.end()).size()) << "table " << t;
  }
}

// The LaTeX reports compile with pdflatex (texlive-latex-base, -recommended and
// -science): one of 21 entries (a page a table), one whose site name and
// e-mail hold LaTeX's special characters, and two whose names are not ASCII.
// Every table is a page of the PDF and no line or page is too full (side by
// side, all but the first table were lost off the paper; turned, with six
// rows a page, the tall rows ran off it).
TEST(LatexReport, CompilesWithPdflatex) {
  if (std::system("command -v pdflatex > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pdflatex";
  for (const char* report : {"report_21_entries_and_sort_types/expected/Many.ltx",
                             "report_run_for_sites/expected/A&B_obs.ltx",
                             "report_site_names_not_ascii/expected/Besançon.ltx",
                             "report_site_names_not_ascii/expected/Харків.ltx"}) {
    umtest::TempDir dir;
    umtest::WriteFile(dir.File("report.ltx"),
                      umtest::ReadGolden(umtest::TestData(std::string("e2e/cases/") + report)));
    const std::string command =
        "cd '" + dir.Path() +
        "' && pdflatex -interaction=nonstopmode -halt-on-error report.ltx > log.txt 2>&1";
    EXPECT_EQ(0, std::system(command.c_str()))
        << report << "\n"
        << umtest::ReadFile(dir.File("log.txt")).substr(0, 4000);
    EXPECT_GT(umtest::ReadFile(dir.File("report.pdf")).size(), 1000u) << report;
    const std::string latex = umtest::ReadFile(dir.File("report.ltx"));
    int tables = 0;
    for (size_t at = latex.find("\\begin{longtable}"); at != std::string::npos;
         at = latex.find("\\begin{longtable}", at + 1))
      ++tables;
    const std::string log = umtest::ReadFile(dir.File("report.log"));
    const std::string written = "Output written on report.pdf (" + std::to_string(1 + tables) +
                                " page" + (tables == 0 ? ")" : "s");
    EXPECT_NE(std::string::npos, log.find(written)) << report << ": " << tables << " tables";
    EXPECT_EQ(std::string::npos, log.find("Overfull")) << report;
  }
}

}  // namespace

namespace {

// The sky's warnings on constructed cases: the Moon warns when it is up, lit
// 10% or more and closer than 5 deg + 25 deg x its lit fraction; the Sun above
// -12 deg is twilight, above 0 daylight; a star below the horizon (at the row's
// time, or no speed over the ground at the closest approach) leads them.
TEST(SkyWarnings, TheMoonCloseAndBrightAndTheLightInTheSky) {
  struct Case {
    double moon_phase_pct, moon_star_deg, moon_alt_deg, sun_alt_deg;
    std::vector<std::string> expected;
    double star_alt_deg = 30;
    bool local_valid = false;
    double ground_speed_km_s = 0;
  };
  const Case cases[] = {
      // Tokyo and (1010) Marlene: the Moon 1.4 deg away at 47%, 27 deg up.
      {47, 1.4, 27, -30, {"Moon: 47% lit, 1.4 deg from the star, 27 deg up"}},
      {47, 16.5, 23, -30, {"Moon: 47% lit, 16.5 deg from the star, 23 deg up"}},  // limit 16.75
      {47, 17.0, 23, -30, {}},
      {100, 29.0, 5, -30, {"Moon: 100% lit, 29.0 deg from the star, 5 deg up"}},
      {47, 1.6, -2, -30, {}},  // below the horizon
      {5, 1.0, 23, -30, {}},   // a thin crescent
      {0, 90, -10, -8, {"twilight: the Sun 8 deg below the horizon"}},
      {0, 90, -10, -12.5, {}},
      {0, 90, -10, 5, {"daylight: the Sun 5 deg up"}},
      {0, 90, -10, -30, {}, 0.5, true, 11.3},
      {0,
       90,
       -10,
       -30,
       {"star below the horizon: -75.6 deg; the Earth hides it from the site"},
       -75.6},
      {0,
       90,
       -10,
       -30,
       {"star below the horizon: 0.0 deg; the Earth hides it from the site"},
       0.0,
       true,
       11.3},
      // Up at the nearest point's time, down at the closest approach.
      {0,
       90,
       -10,
       -30,
       {"star below the horizon at the closest approach; the Earth hides it from the site"},
       0.5,
       true,
       0.0},
      {47,
       1.6,
       23,
       2,
       {"star below the horizon: -3.0 deg; the Earth hides it from the site",
        "Moon: 47% lit, 1.6 deg from the star, 23 deg up", "daylight: the Sun 2 deg up"},
       -3.0},
  };
  for (const Case& c : cases) {
    OccultationEvent e;
    e.MoonPhase = c.moon_phase_pct;
    // The Moon seen from the site is what warns, not the geocentre's (a degree
    // off): the geocentric distance here would warn of no case.
    e.MoonDist = 120.0 * M_PI / 180.0;
    SiteEntry entry;
    entry.Event = &e;
    entry.MoonDist = c.moon_star_deg * M_PI / 180.0;
    entry.MoonAlt = c.moon_alt_deg * M_PI / 180.0;
    entry.SunAlt = c.sun_alt_deg * M_PI / 180.0;
    entry.StarAlt = c.star_alt_deg * M_PI / 180.0;
    entry.LocalValid = c.local_valid;
    entry.GroundSpeed = c.ground_speed_km_s;
    EXPECT_EQ(c.expected, SkyWarnings(entry))
        << c.moon_phase_pct << "% " << c.moon_star_deg << " deg, Sun " << c.sun_alt_deg;
  }
}

}  // namespace
