// The events of a run for the tools observers plan with: CSV and JSON (one row
// or object an event), an SQLite database (the events and their central lines a
// minute), and one line an event for a first look in a terminal.
#pragma once

#include <string>
#include <vector>

#include "events/GroundPath.h"

class Coastlines;
struct OccultationEvent;

/// One event as the exports give it.
struct ExportRow {
  const OccultationEvent* event = nullptr;
  std::string star;        // as observers write it: "HIP 27989", "UNKNOWN 10"
  std::string star_names;  // HD number, Bayer, name when a names table has them
  EventSummary summary;
};

/// RFC 4180 CSV: a header line, then a line an event; CR LF line ends.
std::string EventsCsv(const std::vector<ExportRow>& rows);
/// A JSON array of objects, one an event; unknown values are null.
std::string EventsJson(const std::vector<ExportRow>& rows);
/// Writes an SQLite database at `path`, whole or not at all (built beside it and
/// renamed): table `events` (indexed by time and asteroid number) and table
/// `central_line` (event_id, t_utc, lon, lat, whole_minute: the points at the
/// whole minutes, 1, and every 10 s, 0). An existing file is replaced only
/// when it is empty or holds just those tables (an earlier export): another
/// database is refused. False with *error.
bool WriteEventsSqlite(const std::string& path, const std::vector<ExportRow>& rows,
                       std::string* error);
/// One page for the run that works offline: a table of every event (sorted by
/// a click on a column's head, filtered by a text box) and a world map (SVG,
/// the coastlines when given, may be null) with every central line drawn; a
/// row's link shows its path on the map.
std::string EventsHtml(const std::vector<ExportRow>& rows, const Coastlines* coastlines,
                       const std::string& title);
/// One line for a terminal: time, asteroid, star, V, drop, duration, sigma, track.
std::string EventListLine(const ExportRow& row);
