// What the planner service answers from: the events files it serves with their
// indexes, the ephemeris, the names, the coastlines and the stars, opened once
// and only read. Every answer is made with the functions the command line's
// outputs are made with, so that a file downloaded is the command's to the byte.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Status.h"
#include "shell/PlannerQuery.h"

/// A served answer: its bytes and their type.
struct PlannerAnswer {
  std::string content_type = "application/json";
  std::string body;
  std::string file_name;  // for a download (Content-Disposition), empty otherwise
};

/// What the server was given.
struct PlannerInputs {
  std::vector<std::string> events;  // events files, each with its index beside it
  std::string ephemeris = "unxp2000.405";
  std::string names;       // may be empty
  std::string coastlines;  // may be empty
  std::string stars;       // the converted star catalog for the charts; may be empty
};

/// The parts of one event the service gives.
enum class EventPart {
  kSummary,    // JSON: the event's facts (with the place's when asked)
  kTrack,      // GeoJSON: the central line, the limits, the 1- and 3-sigma lines
  kPathTable,  // text, as --path-table prints it
  kPathCsv,    // CSV, as --path-table --csv
  kKml,        // the KML file of a report's event
  kIcs,        // a calendar with the event, at the place
  kXml,        // the elements XML of the event (as --export xml writes one)
  kChartSvg,   // the finder chart, as umbracast-stars chart draws it
  kChartPng,
};

class PlannerData {
 public:
  PlannerData();
  ~PlannerData();
  PlannerData(const PlannerData&) = delete;
  PlannerData& operator=(const PlannerData&) = delete;

  /// Opens every input; a failure names the file and says why.
  Status Open(const PlannerInputs& inputs);
  /// The run at a glance: the files, their events and period.
  std::string InfoJson() const;
  /// The coastlines as GeoJSON (an empty collection without them).
  const std::string& CoastlinesJson() const;

  /// The events near a place, as --list --near finds them, best first by time.
  Status Near(const NearQuery& q, PlannerAnswer* out) const;
  /// The events whose central line crosses a box in a period.
  Status Region(const RegionQuery& q, PlannerAnswer* out) const;
  /// One part of one event; `place` (may be null) for the parts seen from a place.
  /// A failure's status tells a request that names no event from the service's own.
  Status Event(int file, long record, EventPart part, const NearQuery* place,
               PlannerAnswer* out) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
