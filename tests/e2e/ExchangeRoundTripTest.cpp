// The quick start's events written as elements XML and read back: each event
// keeps what a planner relies on (the sigma's source, the star's size bound and
// flags, the greatest duration), and the run merged with its read-back export
// holds each occultation once, the run's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/EventSummary.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "starcat/StarCatalogFile.h"
#include "support/EventFiles.h"
#include "support/TestSupport.h"

namespace {

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The events of a store as (asteroid, begin, end, orbit's source), in order.
std::vector<std::tuple<int, double, double, std::string>> Keys(UMRunData* store) {
  std::vector<std::tuple<int, double, double, std::string>> keys;
  for (int i = 0; i < store->Events()->Count(); ++i) {
    const OccultationEvent& e = *store->Events()->Item(i);
    keys.emplace_back(e.AsteroidID, e.BeginOccTime, e.EndOccTime, e.OrbitSource);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(ExchangeRoundTrip, TheQuickStartsEventsReadBackKeepTheirFactsAndMergeOnce) {
  const std::string stars = umtest::GeneratedData("stars.cat");
  if (stars.empty() || umtest::GeneratedData("astorb.dat").empty() ||
      umtest::GeneratedData("unxp2000.405").empty() || umtest::GeneratedData("stars.names").empty())
    GTEST_SKIP() << "the data are not generated (tools/make-data.sh)";
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  const std::string repo = Parent(Parent(umtest::TestData("README.md")));
  umtest::TempDir work;
  ASSERT_EQ(0, symlink(Parent(stars).c_str(), work.File("data").c_str()));
  ASSERT_EQ(0, mkdir(work.File("output").c_str(), 0755));
  const std::string out = work.File("output/quickstart");
  ASSERT_EQ(0, mkdir(out.c_str(), 0755));
  for (const char* name : {"umbracast.config", "calculation.config"})
    umtest::WriteFile(out + "/" + name, umtest::ReadFile(repo + "/examples/quickstart/" + name));
  umtest::RunResult r = umtest::RunUmbracast(out, {"calculation.config"});
  ASSERT_EQ(0, r.status) << r.out;
  const std::vector<std::string> data = {"--ephemeris", "../../data/unxp2000.405"};
  auto run = [&](std::vector<std::string> args, bool with_data) {
    if (with_data) args.insert(args.end(), data.begin(), data.end());
    const umtest::RunResult result = umtest::RunUmbracast(out, args);
    EXPECT_EQ(0, result.status) << result.out;
    return result.out;
  };
  run({"--export", "xml", "events-2023-12.bin", "events.xml", "--names", "../../data/stars.names"},
      true);
  run({"--import", "xml", "events.xml", "imported.bin"}, true);

  UMRunData computed, imported;
  ASSERT_TRUE(umtest::LoadEvents(out + "/events-2023-12.bin", &computed));
  ASSERT_TRUE(umtest::LoadEvents(out + "/imported.bin", &imported));
  ASSERT_EQ(407, computed.Events()->Count());
  ASSERT_EQ(407, imported.Events()->Count());
  // Each imported event is the computed one of its asteroid and star whose
  // closest approach is nearest its own.
  std::multimap<std::pair<int32_t, uint64_t>, std::pair<double, const OccultationEvent*>> of;
  for (int i = 0; i < imported.Events()->Count(); ++i) {
    const OccultationEvent* e = imported.Events()->Item(i);
    of.insert({{e->AsteroidID, e->Star.Number}, {ClosestApproachUt(*e), e}});
  }
  int placeholders = 0, size_bounds = 0, with_flags = 0, with_neighbours = 0;
  double worst_duration_s = 0;
  for (int i = 0; i < computed.Events()->Count(); ++i) {
    const OccultationEvent& e = *computed.Events()->Item(i);
    const double t = ClosestApproachUt(e);
    const OccultationEvent* f = nullptr;
    double nearest = 1e300;
    const auto range = of.equal_range({e.AsteroidID, e.Star.Number});
    for (auto it = range.first; it != range.second; ++it)
      if (std::fabs(it->second.first - t) < nearest)
        nearest = std::fabs(it->second.first - t), f = it->second.second;
    ASSERT_NE(nullptr, f) << e.AsteroidID;
    EXPECT_EQ(e.UncertaintySource, f->UncertaintySource) << e.AsteroidID;
    EXPECT_EQ(e.StarFlags, f->StarFlags) << e.AsteroidID;
    // A double's component and the neighbours' light come back (written to
    // 0.001 mag and 0.01"; the drop alone within 0.0005 mag).
    EXPECT_EQ(e.Star, f->Star) << e.AsteroidID;
    EXPECT_EQ(HasNeighbourLight(e), HasNeighbourLight(*f)) << e.AsteroidID;
    if (HasNeighbourLight(e)) {
      ++with_neighbours;
      EXPECT_NEAR(e.NeighbourMv, f->NeighbourMv, 0.001) << e.AsteroidID;
      EXPECT_NEAR(e.NeighbourArcsec, f->NeighbourArcsec, 0.01) << e.AsteroidID;
      EXPECT_NEAR(e.DropAlone, f->DropAlone, 0.001) << e.AsteroidID;
    }
    worst_duration_s = std::max(worst_duration_s, std::fabs(e.Duration - f->Duration));
    placeholders += f->UncertaintySource == kUncertaintyPlaceholder;
    size_bounds += (f->StarFlags & kStarLuminousCool) != 0;
    with_flags += f->StarFlags != 0;
  }
  // Measured: every event's sigma a placeholder (the catalog counts no
  // observations), 2 events of cool supergiants ((319) Leona on Betelgeuse,
  // (889) Erynia on HIP 105914), 25 with some flag (21 from the catalog's
  // flags, 3 close doubles from the catalog's own neighbours within 3", and
  // (695) Bella's HIP 47693 B); the greatest durations
  // within 0.0005 s (written to the millisecond; before, 61 events moved by
  // over 0.1 s, (569) Misa's 67.8 s read back as 48.4 s).
  EXPECT_EQ(407, placeholders);
  EXPECT_EQ(2, size_bounds);
  EXPECT_EQ(25, with_flags);
  EXPECT_EQ(11, with_neighbours);  // (2008) Konstitutsiya's two stars, HIP 7558's ...
  EXPECT_LT(worst_duration_s, 0.001);

  // Merged with its read-back export, in either order: 407 events (before,
  // 809), the run's own.
  const std::string alone = run({"--merge", "alone.bin", "events-2023-12.bin"}, false);
  UMRunData run_alone;
  ASSERT_TRUE(umtest::LoadEvents(out + "/alone.bin", &run_alone));
  for (const std::vector<std::string>& inputs :
       {std::vector<std::string>{"events-2023-12.bin", "imported.bin"},
        std::vector<std::string>{"imported.bin", "events-2023-12.bin"}}) {
    std::vector<std::string> args = {"--merge", "merged.bin"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const std::string said = run(args, false);
    EXPECT_NE(std::string::npos, said.find("Merged 407 events from 2 files")) << said;
    UMRunData merged;
    ASSERT_TRUE(umtest::LoadEvents(out + "/merged.bin", &merged));
    EXPECT_EQ(Keys(&run_alone), Keys(&merged)) << inputs[0];
  }
  EXPECT_EQ(umtest::ReadFile(out + "/alone.bin"), [&] {
    run({"--merge", "merged.bin", "events-2023-12.bin", "imported.bin"}, false);
    return umtest::ReadFile(out + "/merged.bin");
  }());
}

}  // namespace
