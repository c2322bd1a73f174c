// The indexed catalog searched where it is mapped finds exactly the stars the
// k-d tree over the same stars read into memory finds, for boxes anywhere on
// the sky (across RA 0, over the poles) and with a magnitude limit; a damaged
// index is refused or reported, never read out of bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/LittleEndian.h"
#include "engine/CalcMessages.h"
#include "starcat/StarCatalogFile.h"
#include "starcat/StarCatalogIndex.h"
#include "starcat/StarCatalogWriter.h"
#include "starindex/MappedStarSky.h"
#include "starindex/StarKdTree.h"
#include "starindex/StarStore.h"
#include "support/TestSupport.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

std::vector<CatalogStar> RandomSky(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> ra(0.0, 360.0), z(-1.0, 1.0), v(1.0, 16.0);
  std::vector<CatalogStar> stars;
  auto add = [&](double ra_deg, double dec_deg) {
    CatalogStar s;
    s.Id = GaiaDr3StarId(stars.size() + 1);
    s.RaDeg = ra_deg;
    s.DecDeg = dec_deg;
    s.V = static_cast<float>(v(random));
    stars.push_back(s);
  };
  for (int i = 0; i < count; ++i) add(ra(random), std::asin(z(random)) / kDeg);
  // Crowds where boxes are awkward: at RA 0 and 360, at the poles, on one place.
  for (int i = 0; i < count / 20; ++i) {
    add(std::fmod(360.0 + (ra(random) - 180.0) / 3600.0, 360.0), std::asin(z(random)) / kDeg);
    add(ra(random), 90.0 - ra(random) / 360.0);
    add(ra(random), -90.0 + ra(random) / 360.0);
    add(88.5, -7.25);
  }
  add(359.99999999999, 0.5);
  add(0.0, 90.0);
  return stars;
}

class MappedStarSkyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stars = RandomSky(20000, 7);
    StarCatalogWriter writer(dir.File("sky.cat"), "test", "random", 2000.0);
    ASSERT_TRUE(writer.Open());
    for (const CatalogStar& s : stars) ASSERT_TRUE(writer.Add(s));
    ASSERT_TRUE(writer.Commit()) << writer.Error();
  }
  std::unique_ptr<MappedStarSky> Mapped(double max_v) {
    auto catalog = std::make_unique<MappedStarCatalog>();
    EXPECT_TRUE(catalog->Open(dir.File("sky.cat"))) << catalog->Error().Text();
    return std::make_unique<MappedStarSky>(std::move(catalog), max_v);
  }
  umtest::TempDir dir;
  std::vector<CatalogStar> stars;
};

std::multiset<uint64_t> Numbers(const CandidateList& list) {
  std::multiset<uint64_t> numbers;
  for (uint32_t i = 0; i < list.count; ++i) numbers.insert(list.stars[i]->Id.Number);
  return numbers;
}

TEST_F(MappedStarSkyTest, FindsWhatTheTreeFinds) {
  const StarSky::Box boxes[] = {
      {1.0, -0.2, 1.05, -0.15},                                         // a day's path
      {-0.0003, 0.0, 0.02, 0.02},                                       // from below RA 0
      {2 * M_PI - 0.02, -0.02, 2 * M_PI + 0.0003, 0.02},                // to beyond 2 pi
      {-0.0003, M_PI / 2 - 0.035, 2 * M_PI + 0.0003, M_PI / 2 + 0.01},  // the north pole
      {-0.0003, -M_PI / 2 - 0.01, 2 * M_PI + 0.0003, -M_PI / 2 + 0.035},
      {88.5 * kDeg - 1e-6, -7.25 * kDeg - 1e-6, 88.5 * kDeg + 1e-6, -7.25 * kDeg + 1e-6},
      {3.0, 0.3, 3.0 + 2 * 0.0349, 0.3 + 2 * 0.0349},  // the tracer's box
      {0.5, 0.1, 0.4, 0.2},                            // empty: reversed
  };
  for (double max_v : {DBL_MAX, 9.5}) {
    StarStore store(static_cast<int>(stars.size()));
    for (const CatalogStar& s : stars)
      if (!(max_v < static_cast<double>(s.V))) store.AddStar(StarRecordOf(s));
    store.BuildTree();
    const auto mapped = Mapped(max_v);
    for (const StarSky::Box& box : boxes) {
      CandidateList from_tree, from_file;
      ASSERT_EQ(0, store.Tree().SearchBoxes(&box, 1, &from_tree));
      ASSERT_EQ(0, mapped->SearchBoxes(&box, 1, &from_file));
      EXPECT_EQ(Numbers(from_tree), Numbers(from_file))
          << "box " << box.ra1 << " " << box.dec1 << " " << box.ra2 << " " << box.dec2 << " V "
          << max_v;
      EXPECT_EQ(from_file.count > 0, mapped->AnyStarIn(box));
      // What the calculation uses of a star comes through whole.
      for (uint32_t i = 0; i < from_file.count; ++i) {
        const StarRecord& s = *from_file.stars[i];
        const StarRecord expected = StarRecordOf(stars[s.Id.Number - 1]);
        EXPECT_EQ(expected.RaUnits, s.RaUnits);
        EXPECT_EQ(expected.Mv, s.Mv);
        EXPECT_EQ(expected.PmDecRadYr, s.PmDecRadYr);
      }
    }
    // Two boxes either side of RA 0 as one search: each star once.
    CandidateList both, one;
    ASSERT_EQ(0, mapped->SearchBoxes(boxes + 1, 2, &both));
    ASSERT_EQ(0, mapped->SearchBoxes(boxes + 1, 1, &one));
    EXPECT_GT(both.count, one.count);
    const std::multiset<uint64_t> numbers = Numbers(both);
    EXPECT_EQ(std::set<uint64_t>(numbers.begin(), numbers.end()).size(), both.count);
  }
}

// The file holds the stars cell by cell, brightest first, each in the cell
// its place names; the index's starts cover every star once.
TEST_F(MappedStarSkyTest, StoresEachCellsStarsBrightestFirst) {
  MappedStarCatalog catalog;
  ASSERT_TRUE(catalog.Open(dir.File("sky.cat"))) << catalog.Error().Text();
  ASSERT_EQ(stars.size(), catalog.Count());
  const SkyGrid& grid = catalog.Grid();
  // 24002 stars: 20 bands, 508 cells, about 48 stars a cell on average.
  EXPECT_EQ(20u, grid.Bands());
  EXPECT_EQ(508u, grid.Cells());
  uint64_t expected_first = 0;
  std::set<uint64_t> numbers;
  for (uint32_t cell = 0; cell < grid.Cells(); ++cell) {
    uint64_t first = 0, end = 0;
    ASSERT_TRUE(catalog.CellRecords(cell, &first, &end));
    ASSERT_EQ(expected_first, first);
    expected_first = end;
    for (uint64_t i = first; i < end; ++i) {
      const unsigned char* r = catalog.Record(i);
      ASSERT_EQ(cell, grid.CellOf(CatalogRecordRaDeg(r) * kDeg, CatalogRecordDecDeg(r) * kDeg));
      if (i > first) {
        EXPECT_LE(CatalogRecordV(catalog.Record(i - 1)), CatalogRecordV(r));
      }
      numbers.insert(DecodeCatalogStar(r).Id.Number);
    }
  }
  EXPECT_EQ(catalog.Count(), expected_first);
  EXPECT_EQ(stars.size(), numbers.size());
}

TEST_F(MappedStarSkyTest, ADamagedIndexIsRefusedOrReported) {
  const std::string bytes = umtest::ReadFile(dir.File("sky.cat"));
  const size_t index = 128 + stars.size() * (kCatalogStarBytes + kSearchEntryBytes);
  auto with = [&](size_t at, uint64_t value, int size) {
    std::string b = bytes;
    if (size == 4)
      PutLittleEndian<uint32_t>(reinterpret_cast<unsigned char*>(&b[at]),
                                static_cast<uint32_t>(value));
    else
      PutLittleEndian<uint64_t>(reinterpret_cast<unsigned char*>(&b[at]), value);
    return b;
  };
  const size_t first_cells = index + 32, cell_starts = first_cells + 4 * 21;
  const struct {
    std::string content, expected;
    bool sequential_reader_refuses;  // it reads the records in file order only
  } refused[] = {
      {bytes.substr(0, bytes.size() - 8), "index: 20 bands and 508 cells, but the file holds",
       true},
      {bytes.substr(0, index + 10), "header: 24002 stars, but the file holds", true},
      {with(index, 0x58, 4), "index: not found after the 24002 stars", true},
      {with(first_cells + 4 * 5, 3, 4), "index: the table of bands is damaged", false},
      {with(index + 16, 5401, 4), "index: 5401 bands", true},
  };
  for (const auto& d : refused) {
    umtest::WriteFile(dir.File("bad.cat"), d.content);
    MappedStarCatalog bad;
    EXPECT_FALSE(bad.Open(dir.File("bad.cat")));
    EXPECT_NE(std::string::npos, bad.Error().Text().find(dir.File("bad.cat") + ": " + d.expected))
        << bad.Error().Text();
    StarCatalogFileReader reader;
    EXPECT_EQ(!d.sequential_reader_refuses, reader.Open(dir.File("bad.cat"))) << d.expected;
  }
  // A changed cell table is refused at open: by its checksum, or (a catalog
  // written before the checksum, zeros in its place) by the cells' order. A
  // change that keeps the cells in order would hide stars silently: the
  // checksum catches it.
  auto without_crc = [&](std::string b) {
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(index + 24),
              b.begin() + static_cast<std::ptrdiff_t>(index + 32), '\0');
    return b;
  };
  const uint64_t cell1 = GetLittleEndian<uint64_t>(
      reinterpret_cast<const unsigned char*>(bytes.data() + cell_starts + 8));
  const struct {
    std::string content, expected;
  } changed[] = {
      {with(cell_starts + 8 * 1, uint64_t{1} << 40, 8), "index: the checksum of its tables"},
      {with(cell_starts + 8 * 1, cell1 + 1, 8), "index: the checksum of its tables"},
      {without_crc(with(cell_starts + 8 * 1, uint64_t{1} << 40, 8)), "index: cell 1 starts at"},
  };
  for (const auto& d : changed) {
    umtest::WriteFile(dir.File("bad.cat"), d.content);
    MappedStarCatalog bad;
    EXPECT_FALSE(bad.Open(dir.File("bad.cat"))) << d.expected;
    EXPECT_NE(std::string::npos, bad.Error().Text().find(dir.File("bad.cat") + ": " + d.expected))
        << bad.Error().Text();
  }
  // A catalog written before the checksum opens as it did.
  umtest::WriteFile(dir.File("old.cat"), without_crc(bytes));
  MappedStarCatalog old;
  EXPECT_TRUE(old.Open(dir.File("old.cat"))) << old.Error().Text();
  // Changed in place after it was opened (another program writing into it): the
  // search says the sky cannot be read, and names the file.
  umtest::WriteFile(dir.File("bad.cat"), bytes);
  auto catalog = std::make_unique<MappedStarCatalog>();
  ASSERT_TRUE(catalog->Open(dir.File("bad.cat")));
  {
    const std::string changed_bytes = with(cell_starts + 8 * 1, uint64_t{1} << 40, 8);
    FILE* f = std::fopen(dir.File("bad.cat").c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    std::fseek(f, static_cast<long>(cell_starts + 8), SEEK_SET);
    std::fwrite(changed_bytes.data() + cell_starts + 8, 1, 8, f);
    std::fclose(f);
  }
  const MappedStarSky sky(std::move(catalog), DBL_MAX);
  testing::internal::CaptureStdout();
  ReportSkySearchFailure(UnsearchableSky(sky));
  EXPECT_EQ("ERROR: File `" + dir.File("bad.cat") +
                "`: the star catalog's index is damaged: its stars cannot be searched\n",
            testing::internal::GetCapturedStdout());
  const StarSky::Box south_pole{-0.0003, -M_PI / 2 - 0.01, 2 * M_PI + 0.0003, -M_PI / 2 + 0.1};
  CandidateList list;
  EXPECT_EQ(2, sky.SearchBoxes(&south_pole, 1, &list));
  EXPECT_TRUE(sky.AnyStarIn(south_pole));
  // A search entry that is no star (an id kind no one knows): not searched with.
  std::string entry = bytes;
  entry[128 + stars.size() * kCatalogStarBytes + 32] = 99;
  umtest::WriteFile(dir.File("entry.cat"), entry);
  auto damaged = std::make_unique<MappedStarCatalog>();
  ASSERT_TRUE(damaged->Open(dir.File("entry.cat")));
  const MappedStarSky entry_sky(std::move(damaged), DBL_MAX);
  const StarSky::Box first_band{-0.0003, -M_PI / 2 - 0.01, 2 * M_PI + 0.0003, -M_PI / 2 + 0.157};
  EXPECT_EQ(2, entry_sky.SearchBoxes(&first_band, 1, &list));
}

}  // namespace
