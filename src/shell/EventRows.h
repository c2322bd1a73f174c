// The rows the events commands and the planner service make of stored events:
// an event's summary, its elements on the fundamental plane, its star's names,
// and, seen from a place, the place's circumstances.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Status.h"
#include "catalogs/SiteRecord.h"
#include "ephem/JplEphemeris.h"
#include "reports/EventsExport.h"
#include "starcat/StarNames.h"

class SiteProcessing;
class UMProject;

struct EventRowOptions {
  std::string ephemeris = "unxp2000.405";
  bool ephemeris_given = false;  // a missing ephemeris that was not named is no failure
  std::string names;             // empty: none
};

class EventRowMaker {
 public:
  EventRowMaker();
  ~EventRowMaker();
  EventRowMaker(const EventRowMaker&) = delete;
  EventRowMaker& operator=(const EventRowMaker&) = delete;

  /// Opens the ephemeris (when given or there) and the names; the failure's
  /// RunText is the line to print after "ERROR: ".
  Status Open(const EventRowOptions& o);
  bool HasEphemeris() const { return ephemeris_ != nullptr; }
  JplEphemeris* Ephemeris() const { return ephemeris_.get(); }
  const StarNames& Names() const { return names_; }

  /// The row of an event without a place (the summary's line every 2 s).
  ExportRow Row(const OccultationEvent* e) const;
  /// A place as a site that takes every event (the question chooses).
  static SiteRecord PlaceSite(double lon_deg, double lat_deg);
  /// The distance of the place at lon_deg, lat_deg (the question's own
  /// numbers) from the central line and, when they were found, the circumstances
  /// at `place` (its site), into the row. Needs the ephemeris for the latter.
  void SeenFrom(SiteRecord* place, double lon_deg, double lat_deg, OccultationEvent* e,
                ExportRow* row);
  /// The failure of the ephemeris when it met a damaged record: no row made
  /// from it may be kept.
  Status Damage() const;

 private:
  EphemerisHandle ephemeris_;
  StarNames names_;
  std::unique_ptr<UMProject> project_;
  std::unique_ptr<SiteProcessing> sites_;
};

/// The observer's warnings of a listed event but those its brackets already
/// give (the light and the star below the horizon): at the place, or of the
/// star alone without one.
std::vector<std::string> ListWarnings(const ExportRow& r);

/// The event's lines on the ground as a report run samples them for its maps,
/// KML files and path tables (every 10 s at most, through the trace's rows of
/// the default ScanStep), dark enough where the Sun is at most max_sun_alt_deg high.
GroundPath EventGroundPath(JplEphemeris* ephemeris, const OccultationEvent& e,
                           double max_sun_alt_deg);
/// The event's path table as --path-table prints it (text with its heading, or
/// CSV), every step_deg of longitude or latitude, or every step_km (when above 0).
/// A failure is PathTableOf's.
Status EventPathTable(JplEphemeris* ephemeris, const OccultationEvent& e, double step_deg,
                      double step_km, bool csv, std::string* text);
/// The day (MJD, UTC) the predictions are written: now, or SOURCE_DATE_EPOCH's
/// when it is set, so that an export can be made again to the byte.
double ComputedMjd();
