// The LaTeX reports made into PDFs as a reader makes them (pdflatex, then
// pdftotext): every row of every table on a page, no line or page too full,
// the inputs' text as it was written and the warnings of the text report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "support/TestSupport.h"

namespace {

// The tools CI installs (tools/install-deps.sh tex).
bool HaveLatexTools() {
  return std::system(
             "command -v pdflatex > /dev/null 2>&1 && command -v pdftotext > /dev/null 2>&1") == 0;
}

// What the rows of a text report's tables show that the PDF of the site's
// LaTeX report must show as often: the star's id ("UNKNOWN 34096",
// "J192651.67-153303.1"), the asteroid's number and the first word of its name
// ("5264 Telephus") and each warning of the sky ("WARNING: twilight: the Sun 8
// deg below the horizon"); with the number of rows under "" .
std::map<std::string, int> RowTexts(const std::string& txt) {
  static const std::regex kRow("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d .*");
  static const std::regex kMagnitude("-?\\d+\\.\\d\\d");
  std::map<std::string, int> texts;
  std::istringstream lines(txt);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!std::regex_match(line, kRow)) continue;
    ++texts[""];
    std::istringstream words(line);
    std::string date, time, number, name;
    words >> date >> time >> number >> name;
    ++texts[number + " " + name];
    // The star's column follows the centre probability's "%", its magnitude after it.
    std::istringstream star(line.substr(line.find('%', line.find('%') + 1) + 1));
    std::string id, word;
    while (star >> word && !std::regex_match(word, kMagnitude))
      id += (id.empty() ? "" : " ") + word;
    ++texts[id];
    const std::string mark = "  WARNING: ";
    for (size_t at = line.find(mark); at != std::string::npos;) {
      const size_t next = line.find(mark, at + 1);
      std::string warning = line.substr(at + 2, next == std::string::npos ? next : next - at - 2);
      warning.erase(warning.find_last_not_of(' ') + 1);
      // The fade and the double star are the LaTeX report's notes under the table.
      if (warning.rfind("WARNING: gradual fade:", 0) != 0 &&
          warning.rfind("WARNING: double star:", 0) != 0)
        ++texts[warning];
      at = next;
    }
  }
  return texts;
}

// The PDF of a site's LaTeX report shows every row of its text report's
// `tables` (each of the report's "Events number"), with no box too wide or too
// tall. The PDF's build.
umtest::PdfOfLatex ExpectEveryRow(const std::string& dir, const std::string& site, int tables) {
  SCOPED_TRACE(site);
  const umtest::PdfOfLatex pdf = umtest::CompileLatex(dir, site + ".ltx");
  EXPECT_EQ(0, pdf.status) << pdf.log.substr(0, 4000);
  EXPECT_EQ(std::string::npos, pdf.log.find("Overfull"))
      << pdf.log.substr(pdf.log.find("Overfull"), 400);
  const std::string txt = umtest::ReadFile(dir + "/" + site + ".txt");
  const std::map<std::string, int> texts = RowTexts(txt);
  const size_t events = txt.find("Events number: ");
  EXPECT_NE(std::string::npos, events);
  EXPECT_EQ(std::atoi(txt.c_str() + events + 15) * tables, texts.count("") != 0 ? texts.at("") : 0);
  for (const auto& [text, count] : texts) {
    if (!text.empty()) {
      EXPECT_EQ(count, umtest::CountWords(pdf.text, text)) << text;
    }
  }
  // A table from a page of its own; the pages it runs over, each under its
  // heading; then the maps and charts, one a page.
  const std::string ltx = umtest::ReadFile(dir + "/" + site + ".ltx");
  int pictures = 0;
  for (size_t at = ltx.find("\\includegraphics"); at != std::string::npos;
       at = ltx.find("\\includegraphics", at + 1))
    ++pictures;
  EXPECT_EQ(pdf.pages - 1 - tables - pictures, umtest::CountWords(pdf.text, "(continued)"));
  EXPECT_EQ(std::string::npos, pdf.text.find("\xC2\xBF")) << "a > printed as an inverted ?";
  return pdf;
}

// 21 events of 38 Leda in the observer's report, in all nine orders: the rows,
// tall with the times at the site, run over pages (six a page, fixed, ran off
// it); the e-mail carries LaTeX's special characters, printed as written.
TEST(LatexPdf, ObserverTablesOfManyRowsKeepEveryRow) {
  if (!HaveLatexTools()) GTEST_SKIP() << "no pdflatex or pdftotext (tools/install-deps.sh tex)";
  umtest::TempDir work;
  umtest::PrepareCase(umtest::TestData("e2e/cases/report_21_entries_and_sort_types"), work.Path());
  umtest::WriteFile(work.File("Sites.txt"),
                    "Many a>b<c|d~e^f\\g&h%i$j#k_l{m}n 7 511 -43.238 49.907 100 3.4028235e38 0 0 0 "
                    "0 0 0 America/St_Johns\n");
  umtest::WriteFile(work.File("project.config"),
                    umtest::ReadFile(work.File("project.config")) + "int ObserverReport 1\n");
  const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
  ASSERT_EQ(0, run.status) << run.out;
  const umtest::PdfOfLatex pdf = ExpectEveryRow(work.Path(), "Many", 9);
  EXPECT_NE(std::string::npos,
            umtest::ReadFile(work.File("Many.txt")).find("Events number: 21\r\n"));
  EXPECT_GT(pdf.pages, 1 + 2 * 9) << "every table runs over pages";
  EXPECT_NE(std::string::npos, pdf.text.find("EMail: a>b<c|d~e^f\\g&h%i$j#k_l{m}n"))
      << pdf.text.substr(0, 600);
}

// (319) Leona in front of Betelgeuse, a cool supergiant whose size is a lower
// bound (">25.05 mas"), seen at night, in twilight and in daylight: the PDF
// carries the text report's warnings of the sky and of the star.
TEST(LatexPdf, TheSkysWarningsAsTheTextReportWordsThem) {
  if (!HaveLatexTools()) GTEST_SKIP() << "no pdflatex or pdftotext (tools/install-deps.sh tex)";
  umtest::TempDir work;
  ASSERT_EQ(0, umtest::ConvertStellariumExcerpt(work.Path()).status);
  ASSERT_EQ(0, umtest::CalculateLeonaOnBetelgeuse(work.Path()).status);
  // Anywhere within 20000 km, whatever the Sun and the star's altitude.
  umtest::WriteFile(work.File("Sites.txt"),
                    "Night n@example.org 3 1 60 40 20000 3.4028235e38 0 90 0 0 0 -90\n"
                    "Twilight t@example.org 3 1 80 40 20000 3.4028235e38 0 90 0 0 0 -90\n"
                    "Daylight d@example.org 3 1 139.7 40 20000 3.4028235e38 0 90 0 0 0 -90\n");
  umtest::WriteFile(work.File("report.config"),
                    "int CalculationMode 0\nstring InputEventsFilePath results.bin\n"
                    "string SitesFilePath Sites.txt\nstring StarCatalogFilePath stars.cat\n"
                    "string JPLEphemFilePath unxp2000.405\nint ObserverReport 1\n"
                    "int StartYear 2023\nint StartMonth 12\nint StartDay 11\n"
                    "int EndYear 2023\nint EndMonth 12\nint EndDay 13\n");
  const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"report.config"});
  ASSERT_EQ(0, run.status) << run.out;
  const struct {
    const char* site;
    const char* light;  // the text report's words, "" for none
  } cases[] = {{"Night", ""},
               {"Twilight", "WARNING: twilight: the Sun 8 deg below the horizon"},
               {"Daylight", "WARNING: daylight: the Sun 24 deg up"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    const umtest::PdfOfLatex pdf = ExpectEveryRow(work.Path(), c.site, 1);
    EXPECT_EQ(1, umtest::CountWords(pdf.text,
                                    "WARNING: star size: a cool supergiant, larger than its colour "
                                    "says: 25.0 mas is a lower bound"));
    EXPECT_EQ(*c.light ? 1 : 0, umtest::CountWords(pdf.text, "WARNING: twilight:") +
                                    umtest::CountWords(pdf.text, "WARNING: daylight:"));
    if (*c.light) {
      EXPECT_EQ(1, umtest::CountWords(pdf.text, c.light));
    }
    EXPECT_EQ(1, umtest::CountWords(pdf.text, ">25.05 mas, >32.8 km\u2021")) << pdf.text;
  }
}

// The quick start's own reports (examples/quickstart: December 2023 on the
// generated data, five sites, with maps and finder charts). Turned tables of a
// fixed six rows a page lost their fifth and sixth rows off the page ((5264)
// Telephus at Kharkiv among them), a J2000 place ran over the next column, 12
// to 36 lines a report were too full and ">25.05" printed as an inverted "?".
TEST(LatexPdf, TheQuickStartsReportsKeepEveryRow) {
  if (!HaveLatexTools()) GTEST_SKIP() << "no pdflatex or pdftotext (tools/install-deps.sh tex)";
  const std::string stars = umtest::GeneratedData("stars.cat");
  for (const char* name : {"astorb.dat", "unxp2000.405", "stars.names", "coastlines.txt"})
    if (stars.empty() || umtest::GeneratedData(name).empty())
      GTEST_SKIP() << "data/ not generated (tools/make-data.sh)";
  // The quick start's layout: data/ two levels above the output folder.
  umtest::TempDir work;
  ASSERT_EQ(0, symlink(stars.substr(0, stars.rfind('/')).c_str(), work.File("data").c_str()));
  umtest::MakeDir(work.File("output"));
  const std::string out = work.File("output/quickstart");
  umtest::MakeDir(out);
  const std::string examples = umtest::TestData("../examples/quickstart/");
  for (const char* name : {"umbracast.config", "calculation.config", "reports.config", "Sites.txt"})
    umtest::WriteFile(out + "/" + name, umtest::ReadFile(examples + name));
  ASSERT_EQ(0, umtest::RunUmbracast(out, {"calculation.config"}).status);
  const umtest::RunResult reports = umtest::RunUmbracast(out, {"reports.config"});
  ASSERT_EQ(0, reports.status) << reports.out;
  std::map<std::string, umtest::PdfOfLatex> pdfs;
  for (const char* site : {"Flagstaff", "Tokyo", "Sydney", "Kharkiv", "Murcia"})
    pdfs[site] = ExpectEveryRow(out, site, 2);
  EXPECT_EQ(2, umtest::CountWords(pdfs["Kharkiv"].text, "5264 Telephus"));
  EXPECT_EQ(2, umtest::CountWords(pdfs["Kharkiv"].text, "J192651.67-153303.1"));
  EXPECT_EQ(2, umtest::CountWords(pdfs["Murcia"].text, ">25.05 mas, >32.8 km\u2021"));
  EXPECT_EQ(2, umtest::CountWords(pdfs["Tokyo"].text,
                                  "WARNING: Moon: 47% lit, 1.4 deg from the star, 27 deg up"));
}

}  // namespace
