// The index of an events file against the full scan it stands in for: on
// 100,000 real events spread over every longitude, the events it names for a
// place hold every one --near keeps (the distance of the same code on every
// event's line), and its region and period answers are brute force's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "astro/Constants.h"
#include "engine/EventSummary.h"
#include "ephem/JplEphemeris.h"
#include "events/EventsFile.h"
#include "events/EventsIndex.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "shell/IndexedEvents.h"
#include "shell/UMProject.h"
#include "support/EventFiles.h"
#include "support/TestSupport.h"

namespace {

constexpr size_t kEvents = 100000;

int RunIndex(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"umbracast", "--index"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(&a[0]);
  testing::internal::CaptureStdout();
  const int code = IndexCommand(static_cast<int>(argv.size()), argv.data());
  testing::internal::GetCapturedStdout();
  return code;
}

// The quick start's events again and again, copy k shifted by k times 1.2137
// days about December 2023 (the test ephemeris's 2022 to 2024): the Earth turns
// under the same shadows, which fall 0.2137 of a turn further west each copy.
class BigIndex : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new umtest::TempDir;
    events_path_ = work_->File("big.bin");
    ephemeris_path_ = umtest::TestData("data/ephem/de405_2022_2024.405");
    UMRunData base;
    ASSERT_TRUE(umtest::LoadEvents(umtest::TestData("data/events/quickstart_2023_12.bin"), &base));
    const int n = base.Events()->Count();
    ASSERT_EQ(407, n);
    UMRunData big;
    events_ = new std::vector<OccultationEvent>;
    for (size_t k = 0; events_->size() < kEvents; ++k)
      for (int i = n - 1; i >= 0 && events_->size() < kEvents; --i) {
        OccultationEvent e = *base.Events()->Item(i);
        const double shift = (static_cast<double>(k) - 123.0) * 1.2137;
        e.BeginOccTime += shift;
        e.EndOccTime += shift;
        ASSERT_EQ("", CheckEvent(e)) << "copy " << k << " of event " << i;
        events_->push_back(e);
      }
    // The writer writes the frozen list from its first, the last added.
    for (size_t i = kEvents; i-- > 0;) big.Events()->Add((*events_)[i]);
    big.Events()->FreezeEvents();
    UMProject project("");
    testing::internal::CaptureStdout();
    EventsFileWriter writer(project.EventDataWriterView(), events_path_.c_str());
    const int written = writer.Run(&big);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, written);
    ASSERT_EQ(0, RunIndex({events_path_, "--ephemeris", ephemeris_path_, "--threads", "4"}));
    // Every event's central line as --near samples it, on four threads.
    lines_ = new std::vector<std::vector<GroundPoint>>(kEvents);
    closest_ = new std::vector<double>(kEvents);
    std::atomic<size_t> next{0};
    auto work = [&]() {
      EphemerisHandle ephemeris = OpenEphemerisHandle(ephemeris_path_.c_str(), nullptr, nullptr);
      for (size_t i = next++; i < kEvents; i = next++) {
        EventSummary s = SummarizeEvent(ephemeris.get(), (*events_)[i], 2.0);
        (*lines_)[i] = std::move(s.line);
        (*closest_)[i] = s.closest_ut;
      }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
  }
  static void TearDownTestSuite() {
    delete lines_;
    delete closest_;
    delete events_;
    delete work_;
  }
  void SetUp() override {
    ASSERT_TRUE(index_.Open(IndexPathOf(events_path_), events_path_).ok());
    ASSERT_EQ(kEvents, index_.Count());
  }
  static std::vector<uint32_t> NearByScan(double lon, double lat, double km) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < kEvents; ++i)
      if (NearestKm((*lines_)[i], lon, lat) <= km) out.push_back(i);
    return out;
  }

  static umtest::TempDir* work_;
  static std::string events_path_, ephemeris_path_;
  static std::vector<OccultationEvent>* events_;
  static std::vector<std::vector<GroundPoint>>* lines_;
  static std::vector<double>* closest_;
  EventsIndex index_;
};
umtest::TempDir* BigIndex::work_ = nullptr;
std::string BigIndex::events_path_, BigIndex::ephemeris_path_;
std::vector<OccultationEvent>* BigIndex::events_ = nullptr;
std::vector<std::vector<GroundPoint>>* BigIndex::lines_ = nullptr;
std::vector<double>* BigIndex::closest_ = nullptr;

// Whether every one of `wanted` is in `got` (both ascending); the first missing.
::testing::AssertionResult Holds(const std::vector<uint32_t>& got,
                                 const std::vector<uint32_t>& wanted) {
  for (uint32_t i : wanted)
    if (!std::binary_search(got.begin(), got.end(), i))
      return ::testing::AssertionFailure() << "event " << i << " missing";
  return ::testing::AssertionSuccess();
}

TEST_F(BigIndex, NamesEveryEventTheFullScanKeepsNearAPlace) {
  // Places from the tracks themselves: the first and last point of a line, a
  // point of one where it crosses the date line, and a point just outside a
  // shadow's edge (the central line half a width and 1 km off).
  const std::vector<GroundPoint>& a = (*lines_)[1234];
  ASSERT_GT(a.size(), 10u);
  const GroundPoint first = a.front(), last = a.back();
  GroundPoint crossing;
  bool found = false;
  for (size_t i = 0; i < kEvents && !found; ++i)
    for (size_t k = 1; k < (*lines_)[i].size() && !found; ++k)
      if (std::fabs((*lines_)[i][k].lon_deg - (*lines_)[i][k - 1].lon_deg) > 300.0 &&
          std::fabs((*lines_)[i][k].lat_deg) < 60.0)
        crossing = (*lines_)[i][k], found = true;
  ASSERT_TRUE(found);
  const OccultationEvent& edge_event = (*events_)[777];
  const GroundPoint mid = (*lines_)[777][(*lines_)[777].size() / 2];
  const double half_km = edge_event.Diameter / 2.0;
  const double edge_lat = mid.lat_deg + (half_km + 1.0) / kEarthRadiusKm / kDegToRad;
  struct Case {
    const char* what;
    double lon, lat, km;
  };
  const Case cases[] = {
      {"Murcia", -1.13, 37.99, 200},
      {"the north pole", 0, 90, 300},
      {"the south pole", 0, -90, 300},
      {"the north pole, from lon 123", 123, 90, 50},
      {"near the north pole", 45, 88.5, 80},
      {"near the south pole", -170, -86, 100},
      {"at 84.3 degrees", 10, 84.3, 60},
      {"on the date line, east", 180, 10, 100},
      {"on the date line, west", -180, -20, 100},
      {"by the date line", 179.9, 40, 30},
      {"a lon of 200", 200, 5, 40},
      {"a crossing of the date line", crossing.lon_deg, crossing.lat_deg, 5},
      {"a track's first point", first.lon_deg, first.lat_deg, 0},
      {"a track's first point, 1 km", first.lon_deg, first.lat_deg, 1},
      {"a track's last point", last.lon_deg, last.lat_deg, 0},
      {"just outside a shadow's edge", mid.lon_deg, edge_lat, half_km},
      {"the equator", 0, 0, 20},
      {"everywhere", 0, 0, 30000},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> scan = NearByScan(c.lon, c.lat, c.km);
    std::vector<uint32_t> got;
    ASSERT_TRUE(index_.Near(c.lon, c.lat, c.km, &got).ok()) << c.what;
    EXPECT_TRUE(Holds(got, scan)) << c.what;
    // Not the whole file: the index rules out what is far (but for "everywhere").
    if (c.km < 1000) {
      EXPECT_LT(got.size(), kEvents / 10) << c.what;
    }
    std::printf("%-32s %6zu of the scan's, %6zu candidates\n", c.what, scan.size(), got.size());
  }
  // The cases that keep an event keep it: the table tests something.
  EXPECT_FALSE(NearByScan(first.lon_deg, first.lat_deg, 0).empty());
  EXPECT_FALSE(NearByScan(crossing.lon_deg, crossing.lat_deg, 5).empty());
  EXPECT_FALSE(NearByScan(0, 90, 300).empty());
}

TEST_F(BigIndex, NamesEveryEventTheFullScanKeepsAtManyPlaces) {
  uint64_t seed = 12345;
  auto next = [&]() {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (int k = 0; k < 30; ++k) {
    const double lon = next() * 360.0 - 180.0;
    const double lat = std::asin(next() * 2.0 - 1.0) / kDegToRad;
    const double km = next() * 100.0;
    std::vector<uint32_t> got;
    ASSERT_TRUE(index_.Near(lon, lat, km, &got).ok());
    EXPECT_TRUE(Holds(got, NearByScan(lon, lat, km))) << lon << " " << lat << " " << km;
  }
}

TEST_F(BigIndex, RegionHoldsEveryEventWithALinePointInIt) {
  struct Case {
    const char* what;
    double west, east, south, north;
  };
  const Case cases[] = {
      {"Europe", -10, 30, 35, 60},          {"across the date line", 170, -170, -10, 10},
      {"the north cap", -180, 180, 80, 90}, {"the south cap", -180, 180, -90, -75},
      {"a small box", 100, 101, 20, 21},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> scan;
    const double width = c.east >= c.west ? c.east - c.west : c.east - c.west + 360.0;
    for (uint32_t i = 0; i < kEvents; ++i)
      for (const GroundPoint& p : (*lines_)[i]) {
        const double d = p.lon_deg - c.west - 360.0 * std::floor((p.lon_deg - c.west) / 360.0);
        if (p.lat_deg >= c.south && p.lat_deg <= c.north && (d <= width || width >= 360.0)) {
          scan.push_back(i);
          break;
        }
      }
    std::vector<uint32_t> got;
    ASSERT_TRUE(index_.Region(c.west, c.east, c.south, c.north, &got).ok()) << c.what;
    EXPECT_TRUE(Holds(got, scan)) << c.what;
    EXPECT_FALSE(scan.empty()) << c.what;
    std::printf("%-22s %6zu of the scan's, %6zu candidates\n", c.what, scan.size(), got.size());
  }
}

TEST_F(BigIndex, PeriodsAreBruteForces) {
  const double day = 60300.0;  // 2023-12-22
  for (double from : {day - 200.0, day, day + 0.37, day + 120.5})
    for (double length : {0.0, 0.01, 1.0, 30.0}) {
      std::vector<uint32_t> overlapping, closest, want_overlapping, want_closest;
      ASSERT_TRUE(index_.Overlapping(from, from + length, &overlapping).ok());
      ASSERT_TRUE(index_.ClosestIn(from, from + length, &closest).ok());
      for (uint32_t i = 0; i < kEvents; ++i) {
        const OccultationEvent& e = (*events_)[i];
        if (EventDateFilter(from, from + length, e.BeginOccTime, e.EndOccTime))
          want_overlapping.push_back(i);
        if ((*closest_)[i] >= from && (*closest_)[i] < from + length) want_closest.push_back(i);
      }
      EXPECT_EQ(want_overlapping, overlapping) << from << " " << length;
      EXPECT_EQ(want_closest, closest) << from << " " << length;
    }
}

TEST_F(BigIndex, EveryRecordOffsetReadsItsEvent) {
  UMProject project("");
  EventsFileReader reader(project.EventDataReaderView(), events_path_.c_str());
  int32_t count = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(0, reader.Open(&count));
  for (uint32_t i = 0; i < kEvents; i += 997) {
    OccultationEvent e;
    ASSERT_EQ(0, reader.ReadAt(index_.Offset(i), &e));
    EXPECT_EQ((*events_)[i].BeginOccTime, e.BeginOccTime);
    EXPECT_EQ((*events_)[i].AsteroidID, e.AsteroidID);
  }
  testing::internal::GetCapturedStdout();
}

}  // namespace
