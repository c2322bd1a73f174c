// The observer's files of a report run, read back by other programs: the KML
// files by GDAL (ogrinfo, Debian's gdal-bin), checked against the program's own
// trace rows; the maps as PNG and SVG pictures of the right size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

const std::string kCase = umtest::TestData("e2e/cases/report_for_observers");

// The report run of the observers' case in a fresh folder.
class ObserverOutputs : public ::testing::Test {
 protected:
  void SetUp() override { umtest::PrepareCase(kCase, work.Path()); }
  umtest::RunResult Run() { return umtest::RunUmbracast(work.Path(), {"project.config"}); }
  umtest::TempDir work;
};

// The output of a shell command, or "" when it failed.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return pclose(pipe) == 0 ? out : "";
}

struct Place {
  double lon, lat;
};

// The vertices of the geometry GDAL prints after the feature named `name`.
std::vector<Place> Vertices(const std::string& ogrinfo, const std::string& name) {
  std::vector<Place> places;
  const size_t at = ogrinfo.find("Name (String) = " + name + "\n");
  if (at == std::string::npos) return places;
  // The feature's fields come first, then its geometry.
  const size_t geometry =
      std::min(ogrinfo.find("\n  MULTILINESTRING", at), ogrinfo.find("\n  POINT", at));
  if (geometry == std::string::npos) return places;
  const size_t open = ogrinfo.find('(', geometry);
  const size_t end = ogrinfo.find('\n', open);
  std::string text = ogrinfo.substr(open, end - open);
  for (char& c : text)
    if (c == '(' || c == ')' || c == ',') c = ' ';
  std::istringstream in(text);
  double lon, lat, height;
  while (in >> lon >> lat >> height) places.push_back({lon, lat});
  return places;
}

TEST_F(ObserverOutputs, KmlCentralLineFollowsTheTraceRows) {
  if (std::system("command -v ogrinfo > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no ogrinfo (Debian package gdal-bin)";
  const umtest::RunResult run = Run();
  ASSERT_EQ(0, run.status) << run.out;
  // The trace rows of 38 Leda's event: time, longitude and latitude every minute.
  std::vector<Place> rows;
  std::istringstream log(run.out);
  std::string line;
  while (std::getline(log, line)) {
    int y, mo, d, h, mi, s;
    double lon, lat;
    if (std::sscanf(line.c_str(), "%d/%d/%d %d:%d:%d %lf(%*[^)]) %lf", &y, &mo, &d, &h, &mi, &s,
                    &lon, &lat) == 8)
      rows.push_back({lon, lat});
  }
  ASSERT_GE(rows.size(), 15u);

  const struct {
    const char* site;
    double lon;
  } sites[] = {{"OnTrack", -43.238}, {"NearEdge", -42.538}, {"Outside", -42.038}};
  for (const auto& [site_name, site_lon] : sites) {
    const std::string site = site_name;
    SCOPED_TRACE(site);
    std::string kml;
    for (const auto& name : umtest::ListFiles(work.Path()))
      if (name.rfind(site + "_38_", 0) == 0 && name.size() > 4 &&
          name.compare(name.size() - 4, 4, ".kml") == 0)
        kml = name;
    ASSERT_FALSE(kml.empty());
    const std::string info = Output("ogrinfo -ro -al -geom=ISO_WKT '" + work.File(kml) + "' 2>&1");
    ASSERT_FALSE(info.empty()) << "GDAL could not read " << kml;
    const std::vector<Place> central = Vertices(info, "Central line");
    ASSERT_GE(central.size(), 6 * (rows.size() - 1));
    // Every trace row is a vertex of the central line (sampled every 10 s, through
    // the rows' instants); the rows print three decimals.
    double worst = 0;
    for (const Place& row : rows) {
      const Place* nearest = &central[0];
      for (const Place& v : central)
        if (std::hypot(v.lon - row.lon, v.lat - row.lat) <
            std::hypot(nearest->lon - row.lon, nearest->lat - row.lat))
          nearest = &v;
      worst =
          std::max({worst, std::fabs(nearest->lon - row.lon), std::fabs(nearest->lat - row.lat)});
    }
    // Measured: 0.00050 degrees, the rounding of the rows to three decimals:
    // each row is a vertex.
    EXPECT_LT(worst, 0.00051);
    RecordProperty("worst_row_degrees_" + site, std::to_string(worst));
    // The edges and the 1- and 3-sigma limits are there too, and the site and the
    // minutes.
    for (const char* name :
         {"Shadow edge (left of the motion)", "Shadow edge (right of the motion)",
          "1-sigma limit (left of the motion)", "1-sigma limit (right of the motion)",
          "3-sigma limit (left of the motion)", "3-sigma limit (right of the motion)"})
      EXPECT_GE(Vertices(info, name).size(), rows.size()) << name;
    const std::vector<Place> marked = Vertices(info, site);
    ASSERT_EQ(1u, marked.size());
    EXPECT_NEAR(site_lon, marked[0].lon, 1e-5);
    EXPECT_NEAR(49.907, marked[0].lat, 1e-5);
    EXPECT_NE(std::string::npos, info.find("Name (String) = 08:50 UT"));
  }
}

// The minute placemarks of a KML file: "08:50 UT" -> place.
std::vector<std::pair<std::string, Place>> Minutes(const std::string& ogrinfo) {
  std::vector<std::pair<std::string, Place>> minutes;
  for (size_t at = ogrinfo.find(" UT\n"); at != std::string::npos;
       at = ogrinfo.find(" UT\n", at + 1)) {
    const size_t start = ogrinfo.rfind("= ", at);
    const std::string name = ogrinfo.substr(start + 2, at - start - 2);
    const std::vector<Place> place = Vertices(ogrinfo, name + " UT");
    if (name.size() == 5 && place.size() == 1) minutes.emplace_back(name, place[0]);
  }
  return minutes;
}

TEST_F(ObserverOutputs, OneAsteroidModeWritesTheSameShadowAsKml) {
  if (std::system("command -v ogrinfo > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no ogrinfo (Debian package gdal-bin)";
  const umtest::RunResult run = Run();
  ASSERT_EQ(0, run.status) << run.out;
  const std::string report_kml = work.File("OnTrack_38_20231220_085019.kml");
  ASSERT_TRUE(umtest::FileExists(report_kml));
  // 38 Leda followed by its own integration, a step every 10 s.
  umtest::WriteFile(work.File("catalogs.config"),
                    "string AstOrbFilePath astorb.dat\nstring StarCatalogFilePath Tycho2.dat\n");
  umtest::WriteFile(work.File("astorb.dat"),
                    umtest::ReadFile(umtest::TestData("data/catalogs/astorb_events.dat")));
  umtest::WriteFile(work.File("Tycho2.dat"),
                    umtest::ReadFile(umtest::TestData("data/catalogs/tycho2_events.dat")));
  umtest::WriteFile(work.File("leda.config"),
                    "string AstOrbFilePath astorb.dat\nint AsteroidNumber 1\nint StartYear 2023\n"
                    "int StartMonth 12\nint StartDay 20\nint CalculationMode 1\n"
                    "int PathFiles 1\nint ScanStep 8640\n");
  const umtest::RunResult traced = umtest::RunUmbracast(work.Path(), {"leda.config"});
  ASSERT_EQ(0, traced.status) << traced.out;
  const std::string traced_kml = work.File("38_34096_20231220_090515.kml");
  ASSERT_NE(std::string::npos,
            traced.out.find("Shadow path written to 38_34096_20231220_090515.kml"))
      << traced.out;
  const auto report = Minutes(Output("ogrinfo -ro -al -geom=ISO_WKT '" + report_kml + "'"));
  const auto mode = Minutes(Output("ogrinfo -ro -al -geom=ISO_WKT '" + traced_kml + "'"));
  ASSERT_GE(report.size(), 15u);
  int compared = 0;
  double worst = 0;
  for (const auto& [minute, place] : report) {
    for (const auto& [other_minute, other] : mode) {
      if (minute != other_minute) continue;
      ++compared;
      worst = std::max({worst, std::fabs(place.lon - other.lon), std::fabs(place.lat - other.lat)});
    }
  }
  EXPECT_EQ(static_cast<int>(report.size()), compared);
  // Measured: 0.00089 degrees (the event's stored Chebyshev fit against the
  // mode's own step-by-step orbit; some 30 m on the ground at 08:40, where the
  // shadow grazes the Earth at 75 N).
  EXPECT_LT(worst, 0.0018);
  RecordProperty("worst_minute_degrees", std::to_string(worst));
}

TEST_F(ObserverOutputs, MapsArePicturesOfTheirSize) {
  const umtest::RunResult run = Run();
  ASSERT_EQ(0, run.status) << run.out;
  int maps = 0;
  for (const auto& name : umtest::ListFiles(work.Path())) {
    if (name.size() < 4) continue;
    const std::string extension = name.substr(name.size() - 4);
    const std::string bytes = umtest::ReadFile(work.File(name));
    if (extension == ".png") {
      ++maps;
      // The signature, then IHDR with the width and height, big-endian.
      ASSERT_GT(bytes.size(), 24u) << name;
      EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), bytes.substr(0, 8)) << name;
      auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
      };
      EXPECT_EQ(960u, be32(16)) << name;
      EXPECT_EQ(640u, be32(20)) << name;
    } else if (extension == ".svg") {
      EXPECT_NE(std::string::npos, bytes.find("<svg")) << name;
      EXPECT_NE(std::string::npos, bytes.find("width=\"960")) << name;
      EXPECT_NE(std::string::npos, bytes.find("</svg>")) << name;
    }
  }
  EXPECT_EQ(3, maps);
  // The HTML pages show them.
  EXPECT_NE(std::string::npos,
            umtest::ReadFile(work.File("OnTrack.htm")).find("<IMG src=\"OnTrack_38_"));
}

// PathFiles 8: a finder chart beside every map, from the run's star catalog
// (here the 27-byte Tycho2.dat), shown on the site's page; without the catalog
// the site's reports fail and name it. PathFiles 16: a path table, as text and CSV.
TEST_F(ObserverOutputs, FinderChartsStandBesideTheMaps) {
  umtest::WriteFile(work.File("Tycho2.dat"),
                    umtest::ReadFile(umtest::TestData("data/catalogs/tycho2_events.dat")));
  std::string project = umtest::ReadFile(work.File("project.config"));
  project.replace(project.find("int PathFiles 7"), 15, "int PathFiles 31");
  umtest::WriteFile(work.File("project.config"), project);
  umtest::RunResult run = Run();
  ASSERT_EQ(0, run.status) << run.out;
  int maps = 0, charts = 0, tables = 0;
  for (const auto& name : umtest::ListFiles(work.Path())) {
    if (name.size() > 10 && name.substr(name.size() - 10) == "-chart.png") {
      ++charts;
      const std::string bytes = umtest::ReadFile(work.File(name));
      ASSERT_GT(bytes.size(), 24u);
      EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), bytes.substr(0, 8)) << name;
      EXPECT_EQ(std::string("\0\0\x04\xb0\0\0\x02\xb2", 8), bytes.substr(16, 8))
          << name;  // 1200 x 690
      const std::string svg = name.substr(0, name.size() - 4) + ".svg";
      EXPECT_NE(std::string::npos, umtest::ReadFile(work.File(svg)).find("</svg>")) << svg;
    } else if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
      ++maps;
    } else if (name.size() > 9 && name.substr(name.size() - 9) == "-path.csv") {
      ++tables;
      const std::string csv = umtest::ReadFile(work.File(name));
      EXPECT_EQ(0u, csv.find("step_deg,line,lon,lat,utc,star_alt_deg,sun_alt_deg\r\n")) << name;
      EXPECT_NE(std::string::npos, csv.find(",central line,")) << name;
      const std::string text = name.substr(0, name.size() - 4) + ".txt";
      EXPECT_EQ(0u, umtest::ReadFile(work.File(text)).find("(38) Leda occults ")) << text;
    }
  }
  EXPECT_EQ(3, maps);
  EXPECT_EQ(3, charts);
  EXPECT_EQ(3, tables);
  const std::string page = umtest::ReadFile(work.File("OnTrack.htm"));
  EXPECT_NE(std::string::npos,
            page.find("<H2>Finder charts</H2>\r\n<DIV class=\"map\" id=\"OnTrack_38_"));
  EXPECT_NE(std::string::npos, page.find("-chart.svg\" width=\"800\" height=\"460\""));

  std::remove(work.File("Tycho2.dat").c_str());
  run = Run();
  EXPECT_NE(0, run.status);
  EXPECT_NE(std::string::npos, run.out.find("finder chart: Tycho2.dat: ")) << run.out;
}

TEST_F(ObserverOutputs, PlainReportsWriteNoPathFiles) {
  umtest::WriteFile(work.File("project.config"),
                    "string InputEventsFilePath results.bin\nstring SitesFilePath Sites.txt\n");
  const umtest::RunResult run = Run();
  ASSERT_EQ(0, run.status) << run.out;
  for (const auto& name : umtest::ListFiles(work.Path())) {
    EXPECT_EQ(std::string::npos, name.find(".kml")) << name;
    EXPECT_EQ(std::string::npos, name.find(".svg")) << name;
    EXPECT_EQ(std::string::npos, name.find(".png")) << name;
  }
}

// Seconds of the day of an hh:mm:ss text.
double SecondsOfDay(const std::string& hms) {
  int h = 0, m = 0, sec = 0;
  std::sscanf(hms.c_str(), "%d:%d:%d", &h, &m, &sec);
  return h * 3600.0 + m * 60.0 + sec;
}

// (197) Arete's shadow crosses Chile at 95 km/s under a star 14 degrees up:
// sampled once a second, the nearest point of a site could be 47 km off, and
// the ground distance (stretched 1.6 times here) is not the distance across
// the shadow that the radius and the path uncertainty are measured in.
TEST(FastShadow, SitesAcrossThePathGetTheirDistanceAndProbability) {
  umtest::TempDir work;
  umtest::PrepareCase(umtest::TestData("e2e/cases/report_across_a_fast_low_shadow"), work.Path());
  const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
  ASSERT_EQ(0, run.status) << run.out;
  const double radius_km = 31.7 / 2, sigma_km = 5;
  int inside = 0;
  double flat_on_line_km = -1, raised_on_line_km = -1;
  for (const std::string site :
       {"S00", "S01", "S02", "S03", "S04", "S05", "S06", "S07", "S08", "S09", "S10", "S11", "S12",
        "S13", "S14", "S15", "S16", "S08_3000m"}) {
    SCOPED_TRACE(site);
    std::istringstream report(umtest::ReadFile(work.File(site + ".txt")));
    std::string line;
    std::vector<std::string> f;
    while (std::getline(report, line)) {
      if (line.rfind("2023/12/17", 0) != 0) continue;
      std::istringstream fields(line);
      for (std::string word; fields >> word;) f.push_back(word);
      break;
    }
    // date time number name diam amag drop dist durat lon lat azimuth prob cprob cat
    // star smag ra dec alt az sun alt moon alt phase sigma closest disapp reapp dur
    // window speed across (signed) side widths sigmas ...
    ASSERT_GT(f.size(), 35u);
    const double ground_km = std::stod(f[7]), probability = std::stod(f[12]);
    const double across_km = std::fabs(std::stod(f[33]));
    // + north (east of a line that runs north-south), with the side in words.
    const std::string side = f[34];
    EXPECT_TRUE(std::stod(f[33]) >= 0 ? side == "north" || side == "east"
                                      : side == "south" || side == "west")
        << f[33] << " " << side;
    const bool disappears = f[28] != "-";
    EXPECT_EQ(across_km < radius_km, disappears);
    // The report's formula with its own numbers (printed to 0.1 km).
    const double expected = 100 * (0.5 * std::erfc(-(across_km + radius_km) / sigma_km / M_SQRT2) -
                                   0.5 * std::erfc(-(across_km - radius_km) / sigma_km / M_SQRT2));
    EXPECT_NEAR(expected, probability, 1.0);
    if (disappears) {
      ++inside;
      EXPECT_GE(probability, 50.0);
    }
    // The ground distance is never shorter than the distance across the shadow.
    EXPECT_GE(ground_km + 0.5, across_km);
    // The nearest point's time and the closest approach, both printed to the second.
    EXPECT_LE(std::fabs(SecondsOfDay(f[1]) - SecondsOfDay(f[27])), 1.0);
    if (site == "S08") {
      flat_on_line_km = across_km;
      EXPECT_LE(ground_km, 1.0);  // was 10 km, sampled once a second
    }
    if (site == "S08_3000m") raised_on_line_km = across_km;
  }
  EXPECT_EQ(12, inside);  // eleven of the seventeen, and the raised one
  // 3000 m up, the site moves by at most h cos(13.8 deg) = 2.9 km across the
  // shadow. Measured: 0.2 -> 2.5 km.
  EXPECT_GT(raised_on_line_km - flat_on_line_km, 1.0);
  EXPECT_LT(std::fabs(raised_on_line_km - flat_on_line_km), 2.92);
}

// Great-circle distance (km, on a sphere of the Earth's radius) between places in degrees.
double ArcKm(double lat1, double lon1, double lat2, double lat2_lon) {
  const double d = M_PI / 180;
  const double c = std::sin(lat1 * d) * std::sin(lat2 * d) +
                   std::cos(lat1 * d) * std::cos(lat2 * d) * std::cos((lon1 - lat2_lon) * d);
  return 6378.137 * std::acos(std::min(1.0, c));
}

// The shadow-path rows of the one-asteroid mode: the edges and the 1-sigma
// limits of a row stand on either side of that row's centre (they once lagged
// a step behind it: a minute, some 600 km here).
TEST(OneAsteroidShadowPath, EdgesStandBesideTheirOwnCentre) {
  umtest::TempDir work;
  umtest::PrepareCase(umtest::TestData("e2e/cases/one_asteroid_shadow_path"), work.Path());
  const umtest::RunResult run = umtest::RunUmbracast(work.Path(), {"project.config"});
  ASSERT_EQ(0, run.status) << run.out;
  std::istringstream out(run.out);
  int rows = 0;
  double worst = 0;
  for (std::string line; std::getline(out, line);) {
    if (line.rfind("2023/12/20 ", 0) != 0 || line.find(',') == std::string::npos) continue;
    double v[10];
    ASSERT_EQ(10, std::sscanf(line.c_str() + 19, ",%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &v[0],
                              &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]))
        << line;
    ++rows;
    // widened edge, edge, centre, edge, widened edge: latitude and longitude each.
    const double centre_to_edges[] = {ArcKm(v[4], v[5], v[2], v[3]), ArcKm(v[4], v[5], v[6], v[7])};
    const double centre_to_sigma[] = {ArcKm(v[4], v[5], v[0], v[1]), ArcKm(v[4], v[5], v[8], v[9])};
    const double width = ArcKm(v[2], v[3], v[6], v[7]);
    // The edges lie 46 km or more (the shadow stretched on the ground) from the
    // centre, on either side: the two distances add up to the width.
    EXPECT_GE(centre_to_edges[0], 46.0) << line;
    EXPECT_NEAR(width, centre_to_edges[0] + centre_to_edges[1], 0.01 * width) << line;
    EXPECT_GT(centre_to_sigma[0], centre_to_edges[0]) << line;
    EXPECT_GT(centre_to_sigma[1], centre_to_edges[1]) << line;
    worst = std::max(worst, std::fabs(centre_to_edges[0] - centre_to_edges[1]) / width);
  }
  EXPECT_GE(rows, 10);
  RecordProperty("worst_edge_asymmetry", std::to_string(worst));
}

// Site names that once broke the files made of them: the LaTeX report (the
// text escaping applied to the map's file name), the HTML page (a quote ending
// an attribute), the KML file (a control byte, broken UTF-8).
TEST_F(ObserverOutputs, NamesThatWorkEverywhere) {
  const std::vector<std::string> names = {
      "Besançon", "東京",       "São_Paulo", "A#B", "50%", "O'Brien", "Q\"onerror=alert(1)",
      "Ctl\x01x", "Bad\xffname"};
  std::string sites;
  for (const std::string& name : names)
    sites += name + " a@b 7 1 -43.238 49.907 100 3.4028235e38 0 0 0 0 0 0\n";
  umtest::WriteFile(work.File("Sites.txt"), sites);
  const umtest::RunResult run = Run();
  ASSERT_EQ(0, run.status) << run.out;
  const bool latex = std::system("command -v pdflatex > /dev/null 2>&1") == 0;
  const bool gdal = std::system("command -v ogrinfo > /dev/null 2>&1") == 0;
  int kml_files = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The report under a plain name: pdflatex's command line is not under test.
    const std::string ltx = umtest::ReadFile(work.File(name + ".ltx"));
    ASSERT_NE(std::string::npos, ltx.find("\\includegraphics"));
    if (latex) {
      umtest::WriteFile(work.File("report.ltx"), ltx);
      EXPECT_EQ(0, std::system(("cd '" + work.Path() +
                                "' && pdflatex -interaction=nonstopmode -halt-on-error report.ltx "
                                "> /dev/null 2>&1")
                                   .c_str()));
      EXPECT_TRUE(umtest::FileExists(work.File("report.pdf")));
      std::remove(work.File("report.pdf").c_str());
    }
    // No tag of the page carries the name's text: file names are safe stems.
    const std::string htm = umtest::ReadFile(work.File(name + ".htm"));
    for (size_t at = htm.find('<'); at != std::string::npos; at = htm.find('<', at + 1))
      EXPECT_EQ(std::string::npos, htm.substr(at, htm.find('>', at) - at).find("onerror="));
  }
  for (const auto& file : umtest::ListFiles(work.Path())) {
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".kml") != 0) continue;
    ++kml_files;
    // Stems of ASCII letters, digits, - and _ only.
    for (char c : file.substr(0, file.size() - 4))
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << file;
    if (gdal) {
      EXPECT_FALSE(Output("ogrinfo -ro -al '" + work.File(file) + "' 2>&1").empty()) << file;
    }
  }
  EXPECT_EQ(static_cast<int>(names.size()), kml_files);
}

// The sites' calendars (PathFiles 4) read by a calendar library (Debian's
// python3-icalendar), and against RFC 5545's own rules: CR LF, lines of at most
// 75 octets.
TEST_F(ObserverOutputs, CalendarsReadBackInIcalendar) {
  const umtest::RunResult run = Run();
  ASSERT_EQ(0, run.status) << run.out;
  for (const std::string site : {"OnTrack", "NearEdge", "Outside"}) {
    SCOPED_TRACE(site);
    const std::string ics = umtest::ReadFile(work.File(site + ".ics"));
    ASSERT_FALSE(ics.empty());
    size_t start = 0;
    for (size_t end = ics.find("\r\n"); end != std::string::npos; end = ics.find("\r\n", start)) {
      EXPECT_LE(end - start, 75u) << ics.substr(start, end - start);
      EXPECT_EQ(std::string::npos, ics.substr(start, end - start).find('\n'));
      start = end + 2;
    }
    EXPECT_EQ(ics.size(), start) << "the last line ends in CR LF";
  }
  if (std::system("/usr/bin/python3 -c 'import icalendar' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no python3-icalendar";
  const std::string check =
      "cd '" + work.Path() +
      "' && /usr/bin/python3 -c \"import icalendar, datetime\n"
      "for site in ('OnTrack', 'NearEdge', 'Outside'):\n"
      "    cal = icalendar.Calendar.from_ical(open(site + '.ics', 'rb').read())\n"
      "    events = [c for c in cal.walk('VEVENT')]\n"
      "    assert len(events) == 1, len(events)\n"
      "    e = events[0]\n"
      "    start, end = e['DTSTART'].dt, e['DTEND'].dt\n"
      "    assert start.tzinfo is not None and start.utcoffset() == datetime.timedelta(0)\n"
      "    assert datetime.datetime(2023, 12, 20, 8, 45, tzinfo=start.tzinfo) < start < end\n"
      "    assert end < datetime.datetime(2023, 12, 20, 8, 55, tzinfo=start.tzinfo)\n"
      "    assert '(38) Leda' in str(e['SUMMARY']), e['SUMMARY']\n"
      "    assert 'probability' in str(e['DESCRIPTION'])\n"
      "    assert abs(e['GEO'].latitude - 49.907) < 1e-4, e['GEO'].latitude\n"
      "\"";
  EXPECT_EQ(0, std::system(check.c_str()));
}

}  // namespace

namespace {

// The observer's page fits 1400 pixels, as the README says: each page of the
// observers' case, opened in headless Chromium at that width, is no wider
// than the window (its document's scroll width, written into the DOM by a
// line added for the test). The quick start's five pages measured 1385 to
// 1387 (the window less its scroll bar), 1542 to 1708 before the cells were
// made narrow.
TEST(ObserverPage, FitsFourteenHundredPixels) {
  if (std::system("command -v chromium > /dev/null 2>&1") != 0) GTEST_SKIP() << "no chromium";
  umtest::TempDir work;
  const std::string dir = umtest::TestData("e2e/cases/report_for_observers/expected");
  int pages = 0;
  for (const std::string& name : umtest::ListFiles(dir)) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".htm") continue;
    std::string html = umtest::ReadGolden(dir + "/" + name);
    const size_t end = html.rfind("</BODY>");
    ASSERT_NE(std::string::npos, end) << name;
    html.insert(end,
                "<SCRIPT>document.body.setAttribute('data-w', "
                "document.documentElement.scrollWidth)</SCRIPT>");
    umtest::WriteFile(work.File(name), html);
    const std::string dom = work.File(name + ".dom");
    ASSERT_EQ(0,
              std::system(("chromium --headless --no-sandbox --disable-gpu --no-first-run "
                           "--disable-background-networking --disable-component-update "
                           "--user-data-dir='" +
                           work.File("profile") + "' --window-size=1400,900 --dump-dom 'file://" +
                           work.File(name) + "' > '" + dom + "' 2> /dev/null")
                              .c_str()));
    const std::string text = umtest::ReadFile(dom);
    const size_t at = text.find("data-w=\"");
    ASSERT_NE(std::string::npos, at) << name;
    EXPECT_LE(std::stoi(text.substr(at + 8)), 1400) << name;
    ++pages;
  }
  EXPECT_GT(pages, 0);
}

}  // namespace

// The distinct steps of a path table's CSV, in its order.
std::vector<double> TableSteps(const std::string& csv) {
  std::vector<double> steps;
  std::istringstream in(csv);
  std::string row;
  std::getline(in, row);  // the header
  while (std::getline(in, row)) {
    const double step = std::atof(row.c_str());
    if (steps.empty() || steps.back() != step) steps.push_back(step);
  }
  return steps;
}

// A report run's path tables (PathFiles 16) of every event, from a site that
// takes them all, are those `--path-table` prints for the event (its rows and
// CSV to the byte; they once came from paths sampled apart, 1 km different
// near the limb), and their steps run one way along the track, the meridians
// unwrapped over the date line: they once went 85, 82, 84, 81, 83 at an end,
// ordered by the time an edge crossed where the central line did not.
TEST_F(ObserverOutputs, PathTablesAreTheCommandsAndTheirStepsRunOneWay) {
  umtest::WriteFile(work.File("Sites.txt"),
                    "Everywhere e@example.org 7 1 0 0 20000 3.4028235e38 0 90 0 0 0 -90\n");
  umtest::WriteFile(work.File("project.config"),
                    "string InputEventsFilePath results.bin\nstring SitesFilePath Sites.txt\n"
                    "int PathFiles 16\n");
  const umtest::RunResult run = Run();
  ASSERT_EQ(0, run.status) << run.out;
  int tables = 0;
  for (const auto& name : umtest::ListFiles(work.Path())) {
    if (name.size() < 9 || name.substr(name.size() - 9) != "-path.csv") continue;
    ++tables;
    // Everywhere_<asteroid>_<yyyymmdd>_<hhmmss>-path.csv
    const size_t a = name.find('_') + 1, d = name.find('_', a) + 1;
    const std::string asteroid = name.substr(a, d - a - 1);
    const std::string day =
        name.substr(d, 4) + "-" + name.substr(d + 4, 2) + "-" + name.substr(d + 6, 2);
    const std::string csv = umtest::ReadFile(work.File(name));
    const umtest::RunResult command =
        umtest::RunUmbracast(work.Path(), {"--path-table", "results.bin", asteroid, day, "--csv"});
    ASSERT_EQ(0, command.status) << command.out;
    EXPECT_EQ(csv, command.out) << name << "\n" << umtest::FirstDifference(csv, command.out);
    // The text: the heading names the site's time or the event's start; the rows match.
    // (The report's text has CR LF line ends, the command's output LF.)
    std::string text = umtest::ReadFile(work.File(name.substr(0, name.size() - 4) + ".txt"));
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    const umtest::RunResult printed =
        umtest::RunUmbracast(work.Path(), {"--path-table", "results.bin", asteroid, day});
    ASSERT_EQ(0, printed.status) << printed.out;
    const std::string rows = text.substr(text.find('\n'));
    EXPECT_EQ(rows, printed.out.substr(printed.out.find('\n')))
        << name << "\n"
        << umtest::FirstDifference(rows, printed.out.substr(printed.out.find('\n')));
    EXPECT_EQ(std::string::npos, csv.find("-0.000000,")) << name << ": a meridian -0";
    // One way: every step beyond the one before it, in one sense.
    const std::vector<double> steps = TableSteps(csv);
    ASSERT_GT(steps.size(), 10u) << name;
    const bool by_latitude = text.find("crosses a parallel") != std::string::npos;
    std::vector<double> unwrapped = {steps[0]};
    for (size_t k = 1; k < steps.size(); ++k) {
      double d_deg = steps[k] - steps[k - 1];
      if (!by_latitude) d_deg -= 360.0 * std::floor((d_deg + 180.0) / 360.0);
      unwrapped.push_back(unwrapped.back() + d_deg);
    }
    const double sense = unwrapped.back() > unwrapped.front() ? 1.0 : -1.0;
    for (size_t k = 1; k < unwrapped.size(); ++k)
      EXPECT_GT(sense * (unwrapped[k] - unwrapped[k - 1]), 0.0)
          << name << ": step " << steps[k] << " after " << steps[k - 1];
  }
  EXPECT_EQ(3, tables);
}

// A path table's step so fine that its rows could not be held is refused with
// the rows it would have and the finest step the path allows, and that step is
// taken: `--step 1e-20` (and `--step-km 1e-20`, and a report run's
// PathTableStep 1e-20) never ended, the step added to a longitude leaving it
// as it was; `--step 1e-6` ran out of memory. (38) Leda's path of the fixture
// spans about 910 degrees of its seven lines' longitudes, 9e+22 rows of 1e-20.
// A report run stops at the first site's table (Outside), writing no report.
TEST_F(ObserverOutputs, PathTableStepsTooFineAreRefused) {
  const std::string bound =
      " rows, more than the 200000 it may have: a step of at least 0.00455 deg (0.478 km) for "
      "this path";
  const struct {
    std::vector<std::string> args;
    std::string config;  // a report run's keys, when args is empty
    int status;
    std::string line;
  } cases[] = {
      {{"--step", "1e-20"}, "", 2, "ERROR: --step 1e-20: the path table would have 9e+22" + bound},
      {{"--step-km", "1e-20"},
       "",
       2,
       "ERROR: --step-km 1e-20: the path table would have 9.45e+24" + bound},
      {{"--step", "1e-6"}, "", 2, "ERROR: --step 1e-06: the path table would have 9e+08" + bound},
      {{"--step", "1e-320"},
       "",
       2,
       "ERROR: --step 9.99989e-321: the path table would have countless" + bound},
      {{"--step", "0.00455"},
       "",
       0,
       "A row where each line crosses a meridian of 0.00455 deg; times UT, altitudes in degrees."},
      {{"--step-km", "0.478"},
       "",
       0,
       "A row where each line crosses a meridian of 0.00455299 deg; times UT, altitudes in "
       "degrees."},
      {{},
       "double PathTableStep 1e-20\n",
       2,
       "ERROR: UMModuleEventPosWriter:  File `Outside_38_20231220_085014-path.txt`: PathTableStep "
       "1e-20: the path table would have 9e+22" +
           bound + "; not written"},
      {{},
       "double PathTableStepKm 1e-20\n",
       2,
       "ERROR: UMModuleEventPosWriter:  File `Outside_38_20231220_085014-path.txt`: "
       "PathTableStepKm 1e-20: the path table would have 9.45e+24" +
           bound + "; not written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? c.config : c.args[0] + " " + c.args[1]);
    umtest::RunResult run;
    if (c.args.empty()) {
      umtest::WriteFile(work.File("p.config"),
                        "string InputEventsFilePath results.bin\nstring SitesFilePath "
                        "Sites.txt\nint PathFiles 16\n" +
                            c.config);
      run = umtest::RunUmbracast(work.Path(), {"p.config"});
      for (const auto& name : umtest::ListFiles(work.Path()))
        EXPECT_EQ(std::string::npos, name.find("-path.")) << name << " was written";
    } else {
      std::vector<std::string> args = {"--path-table", "results.bin", "38"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      run = umtest::RunUmbracast(work.Path(), args);
    }
    EXPECT_EQ(c.status, run.status) << run.out.substr(0, 2000);
    EXPECT_NE(std::string::npos, ("\n" + run.out).find("\n" + c.line + "\n"))
        << run.out.substr(0, 2000);
    if (c.status == 0) {
      const long rows = std::count(run.out.begin(), run.out.end(), '\n') - 3;  // less the heading
      EXPECT_GT(rows, 150000) << "the finest step allowed gives rows near the bound";
      EXPECT_LE(rows, 200000);
    }
  }
}

// The rows of one step stand together, from north to south (west to east on a
// parallel), whatever the step: steps that are no binary fraction (0.1 degree,
// and every step in km) went out of order, each line's crossing of one meridian
// a bit apart from the others' (the steps were summed from each segment's
// start), and near the date line a wrapped meridian stood apart from the same
// meridian of the other lines (1,062 runs of (47) Aglaja's 0.1-degree table
// out of order).
TEST_F(ObserverOutputs, PathTableRowsOfAStepStandTogetherNorthToSouth) {
  for (const char* asteroid : {"38", "47", "79"}) {
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {"--step", "0.1"}, {"--step", "0.7"}, {"--step-km", "7.5"}, {"--step-km", "100"}}) {
      SCOPED_TRACE(std::string(asteroid) + " " + step[0] + " " + step[1]);
      const umtest::RunResult run = umtest::RunUmbracast(
          work.Path(), {"--path-table", "results.bin", asteroid, step[0], step[1], "--csv"});
      ASSERT_EQ(0, run.status) << run.out;
      std::istringstream csv(run.out);
      std::string line;
      std::getline(csv, line);        // the header
      std::vector<std::string> seen;  // each step's text, once
      std::vector<double> last;       // the last row's longitude and latitude
      int rows = 0, apart = 0, unordered = 0;
      while (std::getline(csv, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
        ASSERT_GE(f.size(), 4u) << line;
        const double lon = std::stod(f[2]), lat = std::stod(f[3]);
        ++rows;
        if (seen.empty() || seen.back() != f[0]) {
          if (std::find(seen.begin(), seen.end(), f[0]) != seen.end()) ++apart;
          seen.push_back(f[0]);
        } else if (!(lat < last[1] || (lat == last[1] && lon > last[0]))) {
          ++unordered;
        }
        last = {lon, lat};
      }
      EXPECT_GT(rows, 50);
      EXPECT_EQ(0, apart) << "steps whose rows stand apart";
      EXPECT_EQ(0, unordered) << "rows of a step not from north to south";
    }
  }
}
