// A site's events as an iCalendar file (RFC 5545), for the observer's calendar.
#pragma once

#include <string>
#include <vector>

struct SiteEntry;
struct SiteRecord;

/// The VCALENDAR of a site: a VEVENT an entry, from the start to the end of the
/// site's 1-sigma window (UTC; the nearest time +-1 s where the site's own
/// circumstances are unknown), SUMMARY the asteroid and the star, DESCRIPTION the
/// distance, probability, duration, drop, the times at the site and the
/// observer's warnings (reports/ObserverTexts.h), GEO the site.
/// Lines end in CR LF and are folded at 75 octets; `star_names` gives each
/// entry's star designation (or "").
std::string SiteCalendar(const SiteRecord& site, const std::vector<SiteEntry*>& entries,
                         const std::vector<std::string>& star_names, const char* program);
