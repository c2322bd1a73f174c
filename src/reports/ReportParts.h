// The pieces the site reports share across their formats: printf into a
// string, sexagesimal parts as printed, times to the whole second, the
// observer's column headings, the header line of a site, the star column, and
// the tables' order.
#pragma once

#include <cstddef>
#include <string>

#include "starcat/StarId.h"

class StarNames;
class UMEventPosWriterView;
struct OccultationEvent;
struct SiteEntry;
struct SiteRecord;

/// What every format of a site's report reads: the run's settings and the
/// stars' names (null without a names table).
struct ReportContext {
  UMEventPosWriterView* view;
  const StarNames* names;
};

/// "HD 39801 alp Ori Betelgeuse", or "" when the names table does not know the star.
std::string StarDesignation(const ReportContext& report, const OccultationEvent& e);
/// "Occultation events: <site>, <start> to <end> (UT)", escaped for HTML.
std::string HtmlTitle(const ReportContext& report, const SiteRecord& site);

/// Bits of PathFiles: the files of every accepted event.
enum PathFileType {
  kKmlFiles = 1,
  kMapFiles = 2,
  kCalendarFiles = 4,
  kChartFiles = 8,
  kPathTableFiles = 16
};

extern const char* const kAuthor;
/// The orders of the tables, in the order they are written.
extern const int kSortTypes[9];

/// printf into a growing string; the compiler checks the arguments against the format.
void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// printf into a string of whatever length the text needs (names of any length
/// are never cut).
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The parts of a value with its seconds rounded as printed (carried, never
/// 60) and its sign on the whole units ("-0o44'", never "0o-44'").
struct Sexagesimal {
  std::string d;
  int m;
  double s;
};
Sexagesimal Split(double degrees, int decimals);

/// What a table row shows in calendar and sexagesimal parts: the entry's nearest
/// time to the whole second; the nearest point split to place_decimals, the
/// star's RA (hours) and Dec to ra_decimals and dec_decimals.
struct RowParts {
  int year, month, day, hour, minute;
  double seconds;
  Sexagesimal lon, lat, ra, dec;
};
RowParts RowPartsOf(const SiteEntry& entry, int place_decimals, int ra_decimals, int dec_decimals);

/// The time to the whole second it is printed at (a hair past it, so that the
/// seconds never print as 60).
double ToWholeSecond(double mjd);

/// "08:50:19": the time of day (UT) to the whole second.
std::string TimeOfDay(double mjd);

/// The observer's columns of the text table, and the width the rule spans (the
/// columns up to the star's names).
extern const char* const kObserverHeader1;
extern const char* const kObserverHeader2;
extern const size_t kObserverColumnsWidth;

/// Whether the site sets a magnitude limit (not the float's largest value).
bool HasMagnitudeLimit(float max_mv);

/// Longitude and latitude of the site with their sexagesimal parts, as the header shows them.
void HeaderLine(std::string* out, const SiteRecord& site, const char* format);

/// The text report's star column: the 27-byte catalog's name and number in
/// their fixed widths, a catalogue id as observers write it.
std::string StarColumn(const StarId& id);
