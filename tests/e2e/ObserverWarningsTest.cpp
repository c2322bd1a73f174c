// The observer's warnings in every file an observer takes along: the text and
// HTML reports, the map, the KML file, the calendar and `--list`, on three
// events of the quick start (tests/data/events/quickstart_warnings.bin) seen
// from sites of case report_warnings_in_every_output: twilight, daylight, the
// Moon, a cool supergiant and a star below the horizon.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

const std::string kCase = umtest::TestData("e2e/cases/report_warnings_in_every_output");

// The case's inputs and fixtures, copied into `work`, and its report run.
umtest::RunResult RunCase(const umtest::TempDir& work) {
  for (const auto& name : umtest::ListFiles(kCase + "/input"))
    umtest::WriteFile(work.File(name), umtest::ReadGolden(kCase + "/input/" + name));
  std::ifstream fixtures(kCase + "/fixtures");
  std::string fixture, name;
  while (fixtures >> fixture >> name)
    umtest::WriteFile(work.File(name), umtest::ReadGolden(umtest::TestData(fixture)));
  return umtest::RunUmbracast(work.Path(), {"project.config"});
}

// The first line of `text` that holds `key` and begins with `lead`, or "".
std::string LineWith(const std::string& text, const std::string& lead, const std::string& key) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(lead, 0) == 0 && line.find(key) != std::string::npos) return line;
  return "";
}

// The HTML table's first row that names the asteroid, "<TR...>...</TR>".
std::string HtmlRow(const std::string& page, int asteroid) {
  const size_t at = page.find("<TD class=\"l\">(" + std::to_string(asteroid) + ")");
  if (at == std::string::npos) return "";
  const size_t begin = page.rfind("<TR", at);
  return page.substr(begin, page.find("</TR>", at) - begin);
}

// The calendar's VEVENT of the asteroid, unfolded and unescaped (RFC 5545).
std::string CalendarEvent(const std::string& ics, int asteroid) {
  std::string text;
  for (size_t k = 0; k < ics.size(); ++k) {
    if (ics.compare(k, 3, "\r\n ") == 0) {
      k += 2;
    } else if (ics[k] == '\\' && k + 1 < ics.size()) {
      text += ics[k + 1] == 'n' ? '\n' : ics[k + 1];
      ++k;
    } else {
      text += ics[k];
    }
  }
  const size_t at = text.find("SUMMARY:(" + std::to_string(asteroid) + ")");
  if (at == std::string::npos) return "";
  const size_t begin = text.rfind("BEGIN:VEVENT", at);
  return text.substr(begin, text.find("END:VEVENT", at) - begin);
}

// The file of the folder whose name begins with `stem` and ends with `extension`.
std::string FileOf(const umtest::TempDir& work, const std::string& stem,
                   const std::string& extension) {
  for (const auto& name : umtest::ListFiles(work.Path()))
    if (name.rfind(stem, 0) == 0 && name.size() > extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
      return work.File(name);
  return "";
}

// The red lines (the warnings' colour, 0.70 0 0, over white) of the box of
// notes and warnings at the top left of a map: its lines lie 16 pixels apart
// from y = 80, text from x = 12; the box ends at the first line of neither
// red nor black text.
int RedTextLines(const std::string& png_path) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(png_path.c_str());
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    return -1;
  }
  cairo_surface_flush(png);
  const unsigned char* data = cairo_image_surface_get_data(png);
  const int stride = cairo_image_surface_get_stride(png);
  int red_lines = 0;
  for (int line = 0; line < 20; ++line) {
    const int baseline = 80 + 16 * line;
    int red = 0, black = 0;
    for (int y = baseline - 11; y <= baseline + 3; ++y) {
      for (int x = 12; x < 400; ++x) {
        const unsigned char* p = data + y * stride + x * 4;  // B G R x
        if (p[2] - p[1] > 80 && std::abs(p[1] - p[0]) < 10) ++red;
        if (p[2] < 90 && p[1] < 90 && p[0] < 90) ++black;
      }
    }
    if (red > 20) {
      ++red_lines;
    } else if (black <= 20) {
      break;
    }
  }
  cairo_surface_destroy(png);
  return red_lines;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ObserverWarnings, EachWarningInEveryOutput) {
  umtest::TempDir work;
  const umtest::RunResult run = RunCase(work);
  ASSERT_EQ(0, run.status) << run.out;
  struct Case {
    const char* site;
    const char* near;  // --near's place and distance (km)
    int asteroid;
    const char* warning;
    // How --list says it: in its brackets (the light, the star down), else
    // as the files do.
    const char* in_list;
  };
  const Case cases[] = {
      {"Murcia", "-1.1307 37.9922 200", 319,
       "star size: a cool supergiant, larger than its colour says: 25.0 mas is a lower bound",
       nullptr},
      {"Murcia", "-1.1307 37.9922 200", 919, "daylight: the Sun 18 deg up",
       "Sun 18 deg, star 36 deg: daylight]"},
      {"Dawn", "75 38 300", 319, "twilight: the Sun 11 deg below the horizon",
       "Sun -11 deg, star 10 deg: twilight]"},
      {"Dawn", "75 38 300", 38600, "Moon: 99% lit, 14.6 deg from the star, 44 deg up", nullptr},
      {"Kharkiv", "36.2304 49.9935 500", 919, "twilight: the Sun 10 deg below the horizon",
       "Sun -10 deg, star 17 deg: twilight]"},
      {"Kharkiv", "36.2304 49.9935 500", 38600, "Moon: 99% lit, 14.1 deg from the star, 64 deg up",
       nullptr},
      // The plane's projection of FarSide lies 4 km from the shadow's axis, the
      // star 58 deg below its horizon: the Earth hides it.
      {"FarSide", "161.527 23.345 20000", 319,
       "star below the horizon: -57.7 deg; the Earth hides it from the site",
       "star -58 deg: daylight, star below the horizon]"},
      {"FarSide", "161.527 23.345 20000", 319, "daylight: the Sun 44 deg up",
       "Sun 44 deg, star -58 deg: daylight"},
  };
  for (const Case& c : cases) {
    const std::string site = c.site, number = std::to_string(c.asteroid), w = c.warning;
    SCOPED_TRACE(site + " (" + number + "): " + w);
    const std::string text = umtest::ReadFile(work.File(site + ".txt"));
    const std::string row = LineWith(text, "2023/12/", " " + number + " ");
    ASSERT_FALSE(row.empty());
    EXPECT_NE(std::string::npos, row.find("WARNING: " + w)) << "text report";
    EXPECT_NE(std::string::npos, HtmlRow(umtest::ReadFile(work.File(site + ".htm")), c.asteroid)
                                     .find("<SPAN class=\"warn\">" + w + "</SPAN>"))
        << "HTML report";
    const std::string stem = site + "_" + number + "_";
    EXPECT_NE(std::string::npos,
              umtest::ReadFile(FileOf(work, stem, ".kml")).find("WARNING: " + w + "\n"))
        << "KML file";
    EXPECT_NE(std::string::npos,
              CalendarEvent(umtest::ReadFile(work.File(site + ".ics")), c.asteroid)
                  .find("\nWARNING: " + w))
        << "calendar";
    // The map draws each warning of the row (none wraps here) and the
    // placeholder's, in red.
    EXPECT_EQ(Count(row, "WARNING: ") + 1, RedTextLines(FileOf(work, stem, ".png"))) << "map";
    std::vector<std::string> args = {"--list", "events.bin", "--near"};
    std::istringstream near(c.near);
    for (std::string word; near >> word;) args.push_back(word);
    args.insert(args.end(), {"--ephemeris", "unxp2000.405"});
    const umtest::RunResult list = umtest::RunUmbracast(work.Path(), args);
    ASSERT_EQ(0, list.status) << list.out;
    const std::string line = LineWith(list.out, "2023-12-", "(" + number + ")");
    EXPECT_NE(std::string::npos,
              line.find(c.in_list != nullptr ? std::string(c.in_list) : "WARNING: " + w))
        << "--list: " << line;
  }
  // Without a place, --list still says what the star is.
  const umtest::RunResult list =
      umtest::RunUmbracast(work.Path(), {"--list", "events.bin", "--ephemeris", "unxp2000.405"});
  ASSERT_EQ(0, list.status) << list.out;
  EXPECT_NE(std::string::npos,
            LineWith(list.out, "2023-12-", "(319)")
                .find("  WARNING: star size: a cool supergiant, larger than its colour says: "
                      "25.0 mas is a lower bound"))
      << list.out;
  EXPECT_EQ(1, Count(list.out, "WARNING: "));
}

// A site whose projection on the fundamental plane lies inside the shadow, the
// star far below its horizon: not in the shadow (no disappearance, no green
// row), no speed over the ground (blank, the warning says why). It was green,
// "inside", at 0.00 km/s, with no warning.
TEST(ObserverWarnings, AStarBelowTheHorizonIsNeverInTheShadow) {
  umtest::TempDir work;
  const umtest::RunResult run = RunCase(work);
  ASSERT_EQ(0, run.status) << run.out;
  const std::string row =
      LineWith(umtest::ReadFile(work.File("FarSide.txt")), "2023/12/12", " 319 ");
  std::istringstream fields(row);
  std::vector<std::string> f;
  for (std::string word; fields >> word;) f.push_back(word);
  // date time number name diam amag drop dist durat lon lat azimuth prob cprob cat
  // star smag ra dec alt az sun alt moon alt phase sigma closest disapp reapp dur
  // window speed across (signed) side ...
  ASSERT_GT(f.size(), 35u) << row;
  EXPECT_EQ("-57.7", f[19]) << "the star's altitude";
  const double radius_km = 50.0 / 2;  // Leona's path, 50 km wide
  EXPECT_LT(std::fabs(std::stod(f[33])), radius_km) << "the plane puts it in the shadow";
  EXPECT_EQ("-", f[28]) << "disappearance";
  EXPECT_EQ("-", f[29]) << "reappearance";
  EXPECT_EQ("-", f[32]) << "speed over the ground";
  EXPECT_NE(std::string::npos, row.find("WARNING: star below the horizon"));
  const std::string html = HtmlRow(umtest::ReadFile(work.File("FarSide.htm")), 319);
  EXPECT_EQ(0u, html.find("<TR>")) << "not green: " << html.substr(0, 20);
  EXPECT_NE(std::string::npos, html.find("<TD>star<BR>down</TD>"));
  EXPECT_NE(std::string::npos, html.find("<BR>-</TD>")) << "the speed blank";
  EXPECT_EQ(std::string::npos, html.find("0.00</TD>"));
  const std::string ics = CalendarEvent(umtest::ReadFile(work.File("FarSide.ics")), 319);
  EXPECT_EQ(std::string::npos, ics.find("disappearance"));
  EXPECT_EQ(std::string::npos,
            umtest::ReadFile(FileOf(work, "FarSide_319_", ".kml")).find("Disappearance"));
  // Murcia, with the star 60 deg up, still sees Betelgeuse vanish.
  EXPECT_EQ(0u, HtmlRow(umtest::ReadFile(work.File("Murcia.htm")), 319).find("<TR class=\"in\">"));
}

}  // namespace
