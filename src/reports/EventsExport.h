// The events of a run for the tools observers plan with: CSV and JSON (one row
// or object an event), an SQLite database (the events and their central lines a
// minute), and one line an event for a first look in a terminal.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/Status.h"
#include "events/FundamentalPlane.h"
#include "events/GroundPath.h"
#include "events/OccultationEvent.h"

class Coastlines;

/// One event as the exports give it.
struct ExportRow {
  const OccultationEvent* event = nullptr;
  std::string star;        // as observers write it: "HIP 27989", "UNKNOWN 10"
  std::string star_names;  // HD number, Bayer, name when a names table has them
  EventSummary summary;
  FundamentalPlaneElements elements;  // the shadow's axis on the fundamental plane
  // Seen from a place (--near): the ground distance of the central line, and
  // the place's entry when its circumstances were found.
  double place_km = std::nan("");
  bool at_place = false;
  SiteEntry place;
  // The star's apparent place of date at the closest approach (rad), NaN
  // until FillStarOfDate (a column computes it otherwise).
  double star_ra_of_date = std::nan(""), star_dec_of_date = std::nan("");
};

/// Sets the row's star of date, so that its columns need not compute it again.
void FillStarOfDate(ExportRow* row);

/// The row's time: when the shadow's axis passes nearest the place, or the
/// geocentric closest approach.
double RowTime(const ExportRow& row);

/// RFC 4180 CSV: a header line, then a line an event; CR LF line ends. With
/// `place` the place's columns follow the event's.
std::string EventsCsv(const std::vector<ExportRow>& rows, bool place = false);
/// EventsCsv's parts, for a file written row by row: the header line, and one
/// row's line.
std::string EventsCsvHeader(bool place);
std::string EventsCsvLine(const ExportRow& row, bool place);
/// A JSON array of objects, one an event; unknown values are null.
std::string EventsJson(const std::vector<ExportRow>& rows, bool place = false);
/// EventsJson's parts: "[", then each row's object (`first` for the first
/// row), then the end (`empty` when there was no row).
std::string EventsJsonObject(const ExportRow& row, bool place, bool first);
std::string EventsJsonEnd(bool empty);
/// Writes an SQLite database at `path`, whole or not at all (built beside it and
/// renamed): table `events` (indexed by time and asteroid number) and table
/// `central_line` (event_id, t_utc, lon, lat, whole_minute: the points at the
/// whole minutes, 1, and every 10 s, 0). An existing file is replaced only
/// when it is empty or holds just those tables (an earlier export): another
/// database is refused. A failure names the file and says why.
Status WriteEventsSqlite(const std::string& path, const std::vector<ExportRow>& rows,
                         bool place = false);
/// WriteEventsSqlite row by row: in one transaction, with its statements
/// prepared once, each row inserted when it is given (ids 1, 2, ... in that
/// order). The file replaces `path` on Commit only; a failure of any step
/// (Begin's refusal among them) is the status of every later one.
class EventsSqliteWriter {
 public:
  EventsSqliteWriter();
  ~EventsSqliteWriter();
  EventsSqliteWriter(const EventsSqliteWriter&) = delete;
  EventsSqliteWriter& operator=(const EventsSqliteWriter&) = delete;
  Status Begin(const std::string& path, bool place);
  Status Add(const ExportRow& row);
  Status Commit();

 private:
  struct Open;
  /// `why` by value: it may be the text of what Close lets go.
  Status Fail(std::string why);
  void Close();
  std::string path_;
  bool place_ = false;
  size_t id_ = 0;
  std::unique_ptr<Open> open_;
  Status failure_;
};
/// One page for the run that works offline: a table of every event (sorted by
/// a click on a column's head, filtered by a text box) and a world map (SVG,
/// the coastlines when given, may be null) with every central line drawn; a
/// row's link shows its path on the map.
/// `note`, when not empty, is a paragraph of HTML said after the page's
/// explanation (which of a large run's events the page shows).
std::string EventsHtml(const std::vector<ExportRow>& rows, const Coastlines* coastlines,
                       const std::string& title, const std::string& note = "");
/// The most events an overview page draws and lists: of a larger run, the
/// brightest stars' (the other exports give every one).
constexpr size_t kHtmlMostEvents = 500;
/// One line for a terminal: time, asteroid, star, V, drop, duration, sigma,
/// track; seen from a place, led by the time there and closed by where the
/// place lies and what it sees.
std::string EventListLine(const ExportRow& row);
