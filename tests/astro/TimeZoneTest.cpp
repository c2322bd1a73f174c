// Local times from the system's tz database, and the zone names a sites file may give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "astro/Calendar.h"
#include "astro/TimeZone.h"

namespace {

TEST(TimeZone, KnownZonesOnly) {
  const struct {
    const char* name;
    bool known;
  } cases[] = {
      {"Europe/Rome", true},
      {"America/St_Johns", true},
      {"UTC", true},
      {"Etc/GMT+5", true},
      {"", false},
      {"Mars/Olympus_Mons", false},
      {"../../etc/passwd", false},
      {"/usr/share/zoneinfo/UTC", false},
      {"Europe", false},  // a folder, not a zone
      {"Europe/Rome extra", false},
      {"zone.tab", false},  // a table, not a zone file
  };
  for (const auto& c : cases) EXPECT_EQ(c.known, IsKnownTimeZone(c.name)) << c.name;
}

TEST(TimeZone, CivilTimeWithDaylightSavingAndHalfHours) {
  const struct {
    const char* zone;
    int year, month, day, hour, minute;
    double second;
    const char* text;
  } cases[] = {
      {"Europe/Rome", 2023, 12, 20, 8, 50, 19.4, "2023/12/20 09:50:19 CET"},
      {"Europe/Rome", 2023, 7, 1, 12, 0, 0.0, "2023/07/01 14:00:00 CEST"},
      {"America/St_Johns", 2023, 12, 20, 8, 50, 19.6, "2023/12/20 05:20:20 NST"},
      {"Asia/Tokyo", 2023, 12, 31, 20, 0, 0.0, "2024/01/01 05:00:00 JST"},
      {"Mars/Olympus_Mons", 2023, 12, 20, 8, 50, 19.0, ""},
  };
  setenv("TZ", "Asia/Kolkata", 1);
  for (const auto& c : cases) {
    const double mjd = MjdFromCalendar(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(c.text, LocalTimeText(c.zone, mjd)) << c.zone;
  }
  // The process's own zone is left as it was.
  EXPECT_STREQ("Asia/Kolkata", std::getenv("TZ"));
  unsetenv("TZ");
}

}  // namespace
