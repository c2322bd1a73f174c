// Finder charts: every star where the sky puts it (ERFA's gnomonic projection,
// an independent code), north up and east left or mirrored, drawn where the
// picture says; the field's stars from an indexed catalog the same as a full
// read of it finds.
#include <cairo.h>
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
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
}

}  // namespace
