// Finder charts: every star where the sky puts it (ERFA's gnomonic projection,
// an independent code), north up and east left or mirrored, drawn where the
// picture says; the field's stars from an indexed catalog the same as a full
// read of it finds.
#include <cairo.h>
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

#include "astro/Constants.h"
#include "reports/FinderChart.h"
#include "starcat/FieldStars.h"
#include "starcat/StarCatalogFile.h"
#include "starcat/StarId.h"
#include "starcat/StarMotion.h"
#include "support/TestSupport.h"

namespace {

struct Png {
  cairo_surface_t* surface = nullptr;
  explicit Png(const std::string& bytes) {
    struct Reader {
      const std::string* bytes;
      size_t at;
    } reader{&bytes, 0};
    surface = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
          auto* r = static_cast<Reader*>(closure);
          if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
          std::copy_n(r->bytes->data() + r->at, length, data);
          r->at += length;
          return CAIRO_STATUS_SUCCESS;
        },
        &reader);
  }
  ~Png() { cairo_surface_destroy(surface); }
  Png(const Png&) = delete;
  Png& operator=(const Png&) = delete;
  bool Ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(surface); }
  int Height() const { return cairo_image_surface_get_height(surface); }
  // The green channel (0 black to 255 white) of the pixel holding (x, y).
  int Green(double x, double y) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
    return data[py * stride + px * 4 + 1];
  }
};

// The pixel ERFA's tangent-plane projection gives a star of a field.
void ErfaPixel(const ChartFrame& f, double ra_deg, double dec_deg, double* x, double* y) {
  double xi = 0, eta = 0;
  ASSERT_EQ(0, eraTpxes(ra_deg * kDegToRad, dec_deg * kDegToRad, f.Ra0Rad, f.Dec0Rad, &xi, &eta));
  *x = f.CentreX + (f.Mirror ? xi : -xi) * f.PixelsPerRad;
  *y = f.CentreY - eta * f.PixelsPerRad;
}

TEST(FinderChart, StarsLieWhereTheSkyPutsThemNorthUpEastLeftOrMirrored) {
  // A field near the celestial pole and one across RA 0, as a diagonal shows
  // them and as the sky is.
  const struct {
    double ra, dec;
    bool mirror;
  } kCases[] = {
      {88.79, 7.41, false}, {88.79, 7.41, true}, {359.9, -30.0, false}, {10.0, 84.0, false}};
  for (const auto& c : kCases) {
    FinderChartSpec request;
    request.RaDeg = c.ra, request.DecDeg = c.dec, request.Mirror = c.mirror;
    request.Title = "test field";
    request.TargetLabel = "target";
    // A star a degree north, one a degree east (RA grows), one 5' south-west.
    const double ddec = 1.0, dra = 1.0 / std::cos(c.dec * kDegToRad);
    request.Stars = {{HipStarId(1), c.ra, c.dec + ddec, 5.0},
                     {HipStarId(2), std::fmod(c.ra + dra, 360.0), c.dec, 6.0},
                     {HipStarId(3), std::fmod(c.ra - 0.06 + 360.0, 360.0), c.dec - 0.06, 7.0}};
    const ChartPictures pictures = DrawFinderChart(request);
    Png png(pictures.png);
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(kChartWidth, png.Width());
    EXPECT_EQ(kChartHeight, png.Height());
    EXPECT_NE(std::string::npos, pictures.svg.find("<svg"));
    for (int field = 0; field < 2; ++field) {
      const ChartFrame f = ChartFieldFrame(request, field);
      for (const FieldStar& s : request.Stars) {
        double x, y, ex, ey;
        ASSERT_TRUE(ChartPixel(f, s.RaDeg, s.DecDeg, &x, &y));
        ErfaPixel(f, s.RaDeg, s.DecDeg, &ex, &ey);
        // Measured: the same pixels as ERFA's to the last bit.
        EXPECT_NEAR(ex, x, 1e-6) << c.ra << " " << c.dec << " field " << field;
        EXPECT_NEAR(ey, y, 1e-6);
        const bool inside =
            x > f.Left + 2 && x < f.Left + f.Size - 2 && y > f.Top + 2 && y < f.Top + f.Size - 2;
        // The wide field holds all three; the narrow one the near star only.
        EXPECT_EQ(field == 0 || s.Id.Number == 3, inside) << s.Id.Number;
        if (inside) {
          EXPECT_LT(png.Green(x, y), 60) << "star " << s.Id.Number << " not drawn";
        }
      }
      double x, y;
      ChartPixel(f, request.Stars[0].RaDeg, request.Stars[0].DecDeg, &x, &y);
      EXPECT_LT(y, f.CentreY - 50);              // north up
      EXPECT_NEAR(f.CentreX, x, 1e-6 * f.Size);  // straight up
      ChartPixel(f, request.Stars[1].RaDeg, request.Stars[1].DecDeg, &x, &y);
      if (field == 0) {
        EXPECT_EQ(c.mirror, x > f.CentreX);  // east left, unless mirrored
      }
    }
    EXPECT_DOUBLE_EQ(7.0, ChartLimitingMagnitude(request, 0));
    EXPECT_DOUBLE_EQ(7.0, ChartLimitingMagnitude(request, 1));
  }
}

// The width (pixels) of the dark run through (x, y) along its row.
double DarkWidth(Png& png, double x, double y) {
  double left = x, right = x;
  while (left > x - 30 && png.Green(left - 1, y) < 128) left -= 1;
  while (right < x + 30 && png.Green(right + 1, y) < 128) right += 1;
  return right - left + 1;
}

// A sky whose counts rise by 1.4 a half magnitude to V 10.5 and fall beyond it
// (a catalog complete to 10.5 with a few fainter stars, to 13.4), scattered
// over the wide field around the target, `peak` of them in the fullest half
// magnitude; `cut` drops the stars fainter.
std::vector<FieldStar> SkyCompleteTo105(double ra, double dec, double cut = 99, int peak = 60) {
  std::vector<FieldStar> stars;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> offset(-2.3, 2.3), within(0.0, 0.5);
  auto add = [&](double bright_edge, int count) {
    for (int k = 0; k < count; ++k) {
      const double v = bright_edge + within(random);
      if (v > cut) continue;
      stars.push_back({HipStarId(static_cast<uint32_t>(stars.size() + 1)),
                       ra + offset(random) / std::cos(dec * kDegToRad), dec + offset(random), v});
    }
  };
  for (int bin = 0; bin < 13; ++bin)
    add(4.0 + 0.5 * bin, static_cast<int>(std::lround(peak * std::pow(1.4, bin - 12))));
  const int tail[] = {18, 6, 3, 2, 1, 1};
  for (int bin = 0; bin < 6; ++bin) add(10.5 + 0.5 * bin, tail[bin]);
  stars.push_back({HipStarId(99999), ra + 0.1, dec + 0.1, 13.4});
  std::stable_sort(stars.begin(), stars.end(),
                   [](const FieldStar& a, const FieldStar& b) { return a.V < b.V; });
  return stars;
}

// How deep a chart's sky goes is the catalog's turnover, not its faintest
// star: a sky complete to V 10.5 with stars to 13.4 is said complete to 10.5;
// cut at 9.0, to 9.0; fewer than 100 stars tell nothing.
TEST(FinderChart, TheCatalogsCompletenessFromItsOwnCounts) {
  const double ra = 150.0, dec = 20.0;
  FinderChartSpec request;
  request.RaDeg = ra, request.DecDeg = dec;
  request.Stars = SkyCompleteTo105(ra, dec);
  ASSERT_GT(request.Stars.size(), 200u);
  EXPECT_LT(request.Stars.size(), static_cast<size_t>(kWideFieldStars));
  EXPECT_DOUBLE_EQ(10.5, CatalogCompleteness(request.Stars));
  EXPECT_DOUBLE_EQ(13.4, ChartLimitingMagnitude(request, 0));  // the faintest drawn
  const std::string caption = ChartCaption(request, 0);
  EXPECT_EQ(0u, caption.find("Finding field 5\xc2\xb0: ")) << caption;
  EXPECT_NE(std::string::npos, caption.find("complete to about V 10.5, a few fainter to V 13.4"))
      << caption;
  request.Stars = SkyCompleteTo105(ra, dec, 9.0, 400);
  EXPECT_DOUBLE_EQ(9.0, CatalogCompleteness(request.Stars));
  request.Stars.resize(99);
  EXPECT_TRUE(std::isnan(CatalogCompleteness(request.Stars)));
  EXPECT_NE(std::string::npos, ChartCaption(request, 0).find("too few catalog stars around"));
}

// A narrow field that holds only the target is widened to the first of 1 and 2
// degrees that holds a neighbour, and says so; with none within 2 degrees it
// stays 30' and says that.
TEST(FinderChart, ANarrowFieldOfTheTargetAloneIsWidened) {
  const double ra = 150.0, dec = 20.0;
  const struct {
    double neighbour_north_deg;  // a star of V 9 this far north of the target (V 8)
    double width_deg;
    const char* caption;
  } kCases[] = {
      {0.2, 0.5, "Narrow field 30': 2 stars to V 9.0 (catalog complete to about V 10.5)"},
      {0.4, 1.0,
       "Narrow field 1\xc2\xb0 (30' holds only the target): 2 stars to V 9.0 (catalog complete "
       "to about V 10.5)"},
      {0.9, 2.0,
       "Narrow field 2\xc2\xb0 (30' holds only the target): 2 stars to V 9.0 (catalog complete "
       "to about V 10.5)"},
      {1.1, 0.5,
       "Narrow field 30': only the target, no other catalog star (catalog complete to about V "
       "10.5)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.neighbour_north_deg);
    FinderChartSpec request;
    request.RaDeg = ra, request.DecDeg = dec;
    // The sky beyond 1.2 degrees, complete to V 10.5, and the two stars.
    for (const FieldStar& s : SkyCompleteTo105(ra, dec))
      if (std::fabs(s.DecDeg - dec) > 1.2) request.Stars.push_back(s);
    request.Stars.push_back({HipStarId(100001), ra, dec, 8.0});
    request.Stars.push_back({HipStarId(100002), ra, dec + c.neighbour_north_deg, 9.0});
    std::stable_sort(request.Stars.begin(), request.Stars.end(),
                     [](const FieldStar& a, const FieldStar& b) { return a.V < b.V; });
    EXPECT_DOUBLE_EQ(c.width_deg, ChartFieldDeg(request, 1));
    EXPECT_EQ(c.caption, ChartCaption(request, 1));
    // The frame is the field's width: the neighbour inside the panel or not.
    const ChartFrame f = ChartFieldFrame(request, 1);
    double x, y;
    ASSERT_TRUE(ChartPixel(f, ra, dec + c.neighbour_north_deg, &x, &y));
    EXPECT_EQ(c.width_deg > 0.5 || c.neighbour_north_deg<0.25, y> f.Top);
  }
}

// The key above each panel: a disc a whole magnitude from the field's faintest
// up to 5 brighter, each drawn as large as a star of that V is in the field.
TEST(FinderChart, TheKeysDiscsAreTheFieldsStarSizes) {
  const double ra = 150.0, dec = 20.0;
  FinderChartSpec request;
  request.RaDeg = ra, request.DecDeg = dec;
  // Stars of whole magnitudes 1 deg apart along the wide field's middle row,
  // and the narrow field's own, to V 10.4.
  for (int v = 5; v <= 10; ++v)
    request.Stars.push_back({HipStarId(static_cast<uint32_t>(v)),
                             ra + (v - 7.5) * 0.8 / std::cos(dec * kDegToRad), dec - 1.0,
                             static_cast<double>(v)});
  request.Stars.push_back({HipStarId(20), ra + 0.05, dec + 0.05, 9.0});
  request.Stars.push_back({HipStarId(21), ra - 0.05, dec - 0.05, 10.4});
  const ChartPictures pictures = DrawFinderChart(request);
  Png png(pictures.png);
  ASSERT_TRUE(png.Ok());
  for (int field = 0; field < 2; ++field) {
    SCOPED_TRACE(field);
    const std::vector<ChartKeyEntry> key = ChartKeyOf(request, field);
    ASSERT_EQ(6u, key.size());
    const ChartFrame f = ChartFieldFrame(request, field);
    EXPECT_EQ(10, key.back().Magnitude);  // the faintest drawn, 10.0 and 10.4
    for (size_t k = 0; k < key.size(); ++k) {
      const ChartKeyEntry& e = key[k];
      if (k > 0) {
        EXPECT_EQ(key[k - 1].Magnitude + 1, e.Magnitude);
        EXPECT_GT(e.X, key[k - 1].X);  // brightest left
      }
      EXPECT_DOUBLE_EQ(ChartDiscRadius(request, field, e.Magnitude), e.Radius);
      // Above the panel, inside its width.
      EXPECT_LT(e.Y + e.Radius, f.Top);
      EXPECT_GT(e.X - e.Radius, f.Left);
      EXPECT_LT(e.X + e.Radius, f.Left + f.Size);
      // Drawn so: the disc's width in the picture (antialiased, to a pixel).
      EXPECT_NEAR(2 * e.Radius, DarkWidth(png, e.X, e.Y), 1.5) << e.Magnitude;
    }
    if (field != 0) continue;
    // The wide field's stars as large as their key's discs. Measured: 0 to 1 px.
    for (const ChartKeyEntry& e : key) {
      double x, y;
      ASSERT_TRUE(ChartPixel(f, request.Stars[static_cast<size_t>(e.Magnitude - 5)].RaDeg,
                             request.Stars[static_cast<size_t>(e.Magnitude - 5)].DecDeg, &x, &y));
      EXPECT_NEAR(DarkWidth(png, e.X, e.Y), DarkWidth(png, x, y), 1.0) << e.Magnitude;
    }
  }
}

// The quick start's sky around Betelgeuse (the (319) Leona event of December
// 2023): the index finds every star a full read finds, each drawn where it is.
TEST(FinderChart, TheRealFieldOfBetelgeuseFromTheIndexedCatalog) {
  const std::string catalog = umtest::GeneratedData("stars.cat");
  if (catalog.empty()) GTEST_SKIP() << "data/stars.cat not generated (tools/make-data.sh)";
  const double ra = 88.792939, dec = 7.407064, epoch = 2023.95;
  std::vector<FieldStar> stars;
  const Status field = FieldStarsAround(catalog, ra, dec, kChartReachDeg, epoch, &stars);
  ASSERT_TRUE(field.ok()) << field.Text();
  // A full read, each star moved by ERFA here.
  StarCatalogFileReader reader;
  ASSERT_TRUE(reader.Open(catalog)) << reader.Error().Text();
  std::set<std::pair<int, uint64_t>> expected;
  CatalogStar s;
  while (reader.Next(&s)) {
    if (std::fabs(s.DecDeg - dec) > kChartReachDeg + 1) continue;
    double ra_t, dec_t;
    ASSERT_TRUE(MoveStarPlace(s.RaDeg, s.DecDeg, s.PmRaCosDecMasYr, s.PmDecMasYr, s.ParallaxMas,
                              s.RvKmS, reader.Header().Epoch, epoch, &ra_t, &dec_t));
    double a[3], b[3];
    eraS2c(ra_t * kDegToRad, dec_t * kDegToRad, a);
    eraS2c(ra * kDegToRad, dec * kDegToRad, b);
    if (eraSepp(a, b) <= kChartReachDeg * kDegToRad)
      expected.insert({s.Id.Kind, uint64_t{s.Id.Number}});
  }
  std::set<std::pair<int, uint64_t>> found;
  for (const FieldStar& f : stars) found.insert({f.Id.Kind, uint64_t{f.Id.Number}});
  EXPECT_EQ(expected, found);
  ASSERT_FALSE(stars.empty());
  EXPECT_EQ(HipStarId(27989), stars.front().Id);  // Betelgeuse, the brightest
  FinderChartSpec request;
  request.RaDeg = ra, request.DecDeg = dec, request.Stars = stars;
  const ChartPictures pictures = DrawFinderChart(request);
  Png png(pictures.png);
  ASSERT_TRUE(png.Ok());
  const ChartFrame f = ChartFieldFrame(request, 0);
  const double limit = ChartLimitingMagnitude(request, 0);
  std::vector<std::pair<double, double>> pixels;
  for (const FieldStar& star : stars) {
    double x, y;
    ChartPixel(f, star.RaDeg, star.DecDeg, &x, &y);
    pixels.emplace_back(x, y);
  }
  int drawn = 0;
  for (size_t k = 0; k < stars.size(); ++k) {
    const FieldStar& star = stars[k];
    const double x = pixels[k].first, y = pixels[k].second;
    if (star.V >= limit || x < f.Left + 3 || x > f.Left + f.Size - 3 || y < f.Top + 3 ||
        y > f.Top + f.Size - 3)
      continue;
    // A star beside a brighter one is partly under its white rim: the pair is
    // seen as two, but the fainter one's centre may be covered.
    bool crowded = false;
    for (size_t j = 0; j < stars.size(); ++j)
      if (j != k && stars[j].V <= star.V &&
          std::hypot(pixels[j].first - x, pixels[j].second - y) < 12)
        crowded = true;
    if (crowded) continue;
    ++drawn;
    EXPECT_LT(png.Green(x, y), 128) << StarIdText(star.Id) << " V " << star.V;
  }
  // Measured: 255 of the 350 drawn stars checked, the rest beside a brighter
  // one or at the limiting magnitude.
  EXPECT_GT(drawn, 200) << drawn;
  // Stellarium's catalog to V 10.5 (a few fainter stars): its own counts turn
  // over there. Measured: 10.5 around every 8th event of the quick start's 406.
  EXPECT_DOUBLE_EQ(10.5, CatalogCompleteness(stars));
}

}  // namespace
