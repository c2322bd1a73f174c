// An event's summary without a site: the Sun's altitude of its central line is
// known only from an ephemeris, and without one it is NaN (unknown), never a
// number made of a zero Sun; only a failure of a given ephemeris is reported.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/EventSummary.h"
#include "engine/OccultationEngine.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "support/EventFiles.h"
#include "support/PlainViews.h"
#include "support/TestSupport.h"

namespace {

TEST(EventSummary, TheSunsAltitudeIsUnknownWithoutTheSun) {
  UMRunData store;
  const OccultationEvent* leda = umtest::LoadRealEvent(&store, 38);
  ASSERT_NE(nullptr, leda);
  umtest::PlainViews views;
  std::snprintf(views.parameters.JPLEphemFilePath, kLineBufferSize, "%s",
                umtest::TestData("data/ephem/de405_2022_2024.405").c_str());
  OccultationEngine engine(&views.calc);
  engine.LoadEphemeris();
  ASSERT_NE(nullptr, engine.Ephemeris());
  // The same path 2000 days later, past the ephemeris' end (2024).
  OccultationEvent later = *leda;
  later.BeginOccTime += 2000.0;
  later.EndOccTime += 2000.0;

  testing::internal::CaptureStdout();
  const EventSummary known = SummarizeEvent(engine.Ephemeris(), *leda);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  ASSERT_GT(known.line.size(), 10u);
  for (const GroundPoint& p : known.line) {
    ASSERT_TRUE(std::isfinite(p.sun_alt_deg));
    ASSERT_LE(std::fabs(p.sun_alt_deg), 90.0);
  }

  const struct {
    const char* what;
    const OccultationEvent* event;
    JplEphemeris* ephemeris;
    bool reported;
  } cases[] = {
      {"no ephemeris", leda, nullptr, false},
      {"an ephemeris that ends before the event", &later, engine.Ephemeris(), true},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    const EventSummary s = SummarizeEvent(c.ephemeris, *c.event);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.reported, printed.find("JPL_ERR\n") != std::string::npos) << c.what << printed;
    if (!c.reported) {
      EXPECT_EQ("", printed) << c.what;
    }
    // The line is the stored path's, with or without the Sun.
    ASSERT_EQ(known.line.size(), s.line.size()) << c.what;
    ASSERT_EQ(known.minutes.size(), s.minutes.size()) << c.what;
    for (const GroundPoint& p : s.line) EXPECT_TRUE(std::isnan(p.sun_alt_deg)) << c.what;
    for (const GroundPoint& p : s.minutes) EXPECT_TRUE(std::isnan(p.sun_alt_deg)) << c.what;
  }
  // Without the nutation the line moves by under 0.6 km: measured 0.0022
  // degrees of latitude at most.
  const EventSummary plain = SummarizeEvent(nullptr, *leda);
  double worst_deg = 0;
  for (size_t k = 0; k < plain.line.size(); ++k)
    worst_deg = std::fmax(worst_deg, std::fabs(plain.line[k].lat_deg - known.line[k].lat_deg));
  EXPECT_LT(worst_deg, 0.0045);
}

}  // namespace
