// The sites an event may reach, found through the site index, against the
// exhaustive computation of every site for every event: the index may give a
// site that the rules then refuse, never leave out one they accept; the pass
// over the events gives the same entries on one thread as on four.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "astro/Constants.h"
#include "catalogs/SiteRecord.h"
#include "engine/OccultationEngine.h"
#include "engine/PositionsPass.h"
#include "engine/ShadowGeometry.h"
#include "engine/SiteIndex.h"
#include "engine/SitePositions.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "support/EventFiles.h"
#include "support/PlainViews.h"
#include "support/TestSupport.h"

namespace {

// The ellipsoid's points against the sphere's of the same geodetic place.
TEST(SiteIndex, TheSphereGapBoundsTheEllipsoid) {
  double worst = 0.0;
  for (double lat = -90.0; lat <= 90.0; lat += 0.01) {
    const double phi = lat * kDegToRad;
    const Vec3 sphere(kEarthRadiusKm * std::cos(phi), 0.0, kEarthRadiusKm * std::sin(phi));
    worst = std::max(worst, Norm(SiteVector(0.0, phi, 0.0) - sphere));
  }
  // Measured 24.70 km (near 55 deg of latitude).
  EXPECT_GT(worst, 24.0);
  EXPECT_LE(worst, kSphereGapKm);
}

SiteRecord AnySite(const std::string& name, double lon_deg, double lat_deg, double max_km) {
  SiteRecord site;
  site.SiteName = name;
  site.Longitude = static_cast<float>(lon_deg);
  site.Latitude = static_cast<float>(lat_deg);
  site.MaxDistance = max_km;
  site.MaxStarMagnitude = 3.4028235e38f;
  site.SunElevation = 90.0;
  site.MinStarElevation = -90.0;
  return site;
}

// The distance the rule limits (across the shadow) of an accepted entry.
double AcrossKm(const SiteEntry& entry) {
  return entry.LocalValid ? entry.PlaneDistance : entry.Distance;
}

class SiteIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(umtest::LoadEvents(
        umtest::TestData("e2e/cases/calculation_finds_real_events/expected/results.bin"), &store));
    std::snprintf(views.parameters.JPLEphemFilePath, kLineBufferSize, "%s",
                  umtest::TestData("data/ephem/de405_2022_2024.405").c_str());
    engine = std::make_unique<OccultationEngine>(&views.calc);
    ASSERT_TRUE(engine->LoadEphemeris());
    processing = std::make_unique<SiteProcessing>(&views.calc, engine->Ephemeris());
    for (int i = 0; i < store.Events()->Count(); ++i) events.push_back(store.Events()->Item(i));
    ASSERT_GE(events.size(), 3u);
  }

  // A point of the event's central line (the one nearest the place), or false.
  bool LinePoint(OccultationEvent* e, double lon_deg, double lat_deg, double* line_lon,
                 double* line_lat) {
    NearestPoint nearest;
    processing->IfDistance(1.0 / kSecondsPerDay, lon_deg * kDegToRad, lat_deg * kDegToRad, 0.0, *e,
                           &nearest);
    *line_lon = nearest.Longitude * kRadToDeg;
    *line_lat = nearest.Latitude * kRadToDeg;
    return nearest.Distance < 1e300;
  }

  // What every site takes of every event, site by site, computed for each pair.
  std::vector<std::tuple<int, int, double>> Exhaustive(std::vector<SiteRecord>& sites) {
    std::vector<std::tuple<int, int, double>> out;
    for (size_t j = 0; j < sites.size(); ++j)
      for (size_t i = 0; i < events.size(); ++i) {
        SiteEntry entry;
        if (processing->EntryFor(&sites[j], events[i], &entry))
          out.emplace_back(static_cast<int>(j), static_cast<int>(i), AcrossKm(entry));
      }
    return out;
  }

  // The same through the pass on `threads` threads.
  std::vector<std::tuple<int, int, double>> Passed(std::vector<SiteRecord>& sites, int threads) {
    std::vector<SiteRecord*> lent;
    for (SiteRecord& s : sites) lent.push_back(&s);
    PositionsPass pass(&views.calc, engine->Ephemeris(), views.parameters.JPLEphemFilePath, lent,
                       threads);
    for (OccultationEvent* e : events) pass.Add(e);
    pass.Finish();
    EXPECT_EQ(threads, pass.Threads());
    std::vector<std::tuple<int, int, double>> out;
    for (const PositionsPass::Taken& t : pass.Results())
      for (const auto& entry : t.entries)
        out.emplace_back(entry.first, static_cast<int>(t.seq), AcrossKm(entry.second));
    std::sort(out.begin(), out.end());
    return out;
  }

  UMRunData store;
  umtest::PlainViews views;
  std::unique_ptr<OccultationEngine> engine;
  std::unique_ptr<SiteProcessing> processing;
  std::vector<OccultationEvent*> events;
};

// Sites beside each event's line, each once just within the rule's reach and
// once just beyond it (10 m either way), on the distance and on the sky.
TEST_F(SiteIndexTest, ASiteJustWithinIsFoundOneJustBeyondIsRefused) {
  struct Case {
    const char* what;
    double dlon, dlat;  // deg from a point of the line
    int limit;          // 0 the distance, 1 the Sun's altitude, 2 the star's
  };
  const Case cases[] = {
      {"on the line", 0.0, 0.0, 0},          {"0.5 deg north", 0.0, 0.5, 0},
      {"3 deg south", 0.0, -3.0, 0},         {"6 deg north-east", 4.0, 6.0, 0},
      {"12 deg south-west", -5.0, -12.0, 0}, {"the Sun's limit", 0.0, 1.0, 1},
      {"the star's limit", 0.0, -1.0, 2},
  };
  const double margin_km = 0.01, margin_deg = 1e-4;
  int edges = 0;
  for (OccultationEvent* e : events) {
    double lon0, lat0;
    if (!LinePoint(e, 0.0, 0.0, &lon0, &lat0)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " of asteroid " + std::to_string(e->AsteroidID));
      const double lat = std::max(-89.0, std::min(89.0, lat0 + c.dlat));
      SiteRecord open = AnySite("open", lon0 + c.dlon, lat, 1e5);
      SiteEntry entry;
      if (!processing->EntryFor(&open, e, &entry)) continue;
      SiteRecord within = open, beyond = open;
      within.MaxDistance = AcrossKm(entry) - e->Diameter / 2.0 + margin_km;
      beyond.MaxDistance = AcrossKm(entry) - e->Diameter / 2.0 - margin_km;
      if (c.limit == 1) {
        within.SunElevation = entry.SunAlt * kRadToDeg + margin_deg;
        beyond.SunElevation = entry.SunAlt * kRadToDeg - margin_deg;
      } else if (c.limit == 2) {
        within.MinStarElevation = entry.StarAlt * kRadToDeg - margin_deg;
        beyond.MinStarElevation = entry.StarAlt * kRadToDeg + margin_deg;
      }
      if (c.limit != 0) beyond.MaxDistance = within.MaxDistance;
      SiteEntry ignored;
      ASSERT_TRUE(processing->EntryFor(&within, e, &ignored));
      ASSERT_FALSE(processing->EntryFor(&beyond, e, &ignored));
      const SiteIndex index({&beyond, &within});
      std::vector<int> found;
      index.Candidates(engine->Ephemeris(), *e, &found);
      EXPECT_TRUE(std::find(found.begin(), found.end(), 1) != found.end());
      ++edges;
    }
  }
  EXPECT_GE(edges, 15);
}

// Sites over the whole globe, at the poles and on both sides of the date line,
// with the rules observers set and some that let everything through: the pass
// takes what the computation of every pair takes, whatever its threads.
TEST_F(SiteIndexTest, ThePassTakesWhatEveryPairTakesOnAnyThreads) {
  std::vector<SiteRecord> sites;
  for (double lat = -80.0; lat <= 80.0; lat += 20.0)
    for (double lon = -170.0; lon < 180.0; lon += 20.0)
      sites.push_back(AnySite("grid", lon, lat, 500.0));
  for (const auto& place : std::vector<std::pair<double, double>>{{0.0, 90.0},
                                                                  {123.0, -90.0},
                                                                  {180.0, 10.0},
                                                                  {-180.0, -35.0},
                                                                  {179.999, 60.0},
                                                                  {-179.999, 60.0}})
    sites.push_back(AnySite("edge", place.first, place.second, 2000.0));
  // Beside each line, and a site that reaches the whole Earth.
  for (OccultationEvent* e : events) {
    double lon, lat;
    if (!LinePoint(e, 0.0, 0.0, &lon, &lat)) continue;
    sites.push_back(AnySite("line", lon, lat + 2.0, 300.0));
    SiteRecord night = AnySite("night", lon, lat - 1.0, 300.0);
    night.SunElevation = -6.0;
    night.MinStarElevation = 10.0;
    night.HeightM = 2500.0;
    sites.push_back(night);
  }
  sites.push_back(AnySite("everywhere", 10.0, 45.0, 1e9));
  const auto all = Exhaustive(sites);
  EXPECT_GE(all.size(), 10u);
  EXPECT_EQ(all, Passed(sites, 1));
  EXPECT_EQ(all, Passed(sites, 4));
  // Most pairs are never computed: the index gives few of the sites.
  long given = 0;
  std::vector<const SiteRecord*> lent;
  for (const SiteRecord& s : sites) lent.push_back(&s);
  const SiteIndex index(lent);
  for (OccultationEvent* e : events) {
    std::vector<int> found;
    index.Candidates(engine->Ephemeris(), *e, &found);
    given += static_cast<long>(found.size());
  }
  EXPECT_LT(given, static_cast<long>(sites.size() * events.size()) / 2);
}

}  // namespace
