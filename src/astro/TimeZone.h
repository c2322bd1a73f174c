// Civil time at a site from the system's tz database (Debian's tzdata), for the
// local times the reports print beside UT.
#pragma once

#include <string>

/// Whether `name` (such as "Europe/Rome") names a zone of the tz database: a
/// relative path without "..", to a file under $TZDIR or /usr/share/zoneinfo.
bool IsKnownTimeZone(const std::string& name);

/// "2023/12/20 09:50:19 CET": the civil time in zone `name` of the instant
/// mjd_ut (MJD, UT) rounded to the whole second; "" for an unknown zone. Sets
/// and restores the process's TZ: call it from one thread only.
std::string LocalTimeText(const std::string& name, double mjd_ut);
