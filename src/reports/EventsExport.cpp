#include "reports/EventsExport.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "astro/AngleText.h"
#include "astro/Constants.h"
#include "astro/Frames.h"
#include "base/ReplacingFile.h"
#include "catalogs/UncertaintySource.h"
#include "events/OccultationEvent.h"
#include "reports/ObserverTexts.h"
#include "reports/PathKml.h"
#include "reports/PathMap.h"
#include "reports/ReportParts.h"
#include "reports/SiteReportWriter.h"
#include "reports/TextEscapes.h"

namespace {

// A value of a column: a number (NaN for none) or a text (null when absent).
struct Value {
  bool text = false;
  bool null = false;
  double number = 0;
  std::string string;
};
Value Number(double x) {
  Value v;
  v.number = x;
  v.null = !std::isfinite(x);
  return v;
}
Value Text(const std::string& s) {
  Value v;
  v.text = true;
  v.string = s;
  return v;
}
Value Null() {
  Value v;
  v.null = true;
  return v;
}

struct Column {
  const char* name;
  const char* sql_type;  // of the SQLite table
  std::function<Value(const ExportRow&)> value;
};

// The star's apparent RA (or Dec) of date at the row's closest approach, rad.
double StarOfDate(const ExportRow& r, bool ra) {
  if (!std::isnan(r.star_ra_of_date)) return ra ? r.star_ra_of_date : r.star_dec_of_date;
  double ra_of_date, dec_of_date;
  ApparentPlaceOfDate(r.event->StarRA, r.event->StarDec,
                      r.summary.closest_ut + r.event->DeltaT / kSecondsPerDay, &ra_of_date,
                      &dec_of_date);
  return ra ? ra_of_date : dec_of_date;
}

// A coefficient of the row's elements, null when they could not be fitted.
Value ElementValue(const ExportRow& r, char axis, int power) {
  if (!r.elements.valid) return Null();
  return Number(axis == 'x' ? r.elements.x[power] : r.elements.y[power]);
}

const std::vector<Column>& EventColumns() {
  static const std::vector<Column> columns = {
      {"asteroid_number", "INTEGER",
       [](const ExportRow& r) { return Number(r.event->AsteroidID); }},
      {"asteroid_name", "TEXT",
       [](const ExportRow& r) { return Text(TrimmedName(r.event->AsteroidName)); }},
      {"star", "TEXT", [](const ExportRow& r) { return Text(r.star); }},
      {"star_names", "TEXT",
       [](const ExportRow& r) { return r.star_names.empty() ? Null() : Text(r.star_names); }},
      {"star_v", "REAL", [](const ExportRow& r) { return Number(r.event->Mv * 0.01); }},
      {"closest_approach_utc", "TEXT",
       [](const ExportRow& r) { return Text(IsoDateTime(r.summary.closest_ut)); }},
      {"closest_approach_km", "REAL",
       [](const ExportRow& r) { return Number(r.summary.closest_km); }},
      {"duration_s", "REAL", [](const ExportRow& r) { return Number(r.event->Duration); }},
      {"drop_mag", "REAL", [](const ExportRow& r) { return Number(r.event->Drop); }},
      {"asteroid_magnitude", "REAL", [](const ExportRow& r) { return Number(r.event->AstMag); }},
      {"diameter_km", "REAL", [](const ExportRow& r) { return Number(r.event->Diameter); }},
      {"path_sigma_km", "REAL",
       [](const ExportRow& r) { return Number(r.event->PathUncertainty); }},
      {"sigma_source", "TEXT",
       [](const ExportRow& r) {
         const std::string s = UncertaintySourceText(r.event->UncertaintySource);
         return s.empty() ? Null() : Text(s);
       }},
      {"sun_distance_deg", "REAL",
       [](const ExportRow& r) { return Number(r.event->SunDist * kRadToDeg); }},
      {"moon_distance_deg", "REAL",
       [](const ExportRow& r) { return Number(r.event->MoonDist * kRadToDeg); }},
      {"moon_phase_pct", "REAL", [](const ExportRow& r) { return Number(r.event->MoonPhase); }},
      {"track_first_utc", "TEXT",
       [](const ExportRow& r) {
         return r.summary.line.empty() ? Null() : Text(IsoDateTime(r.summary.line.front().t_ut));
       }},
      {"track_first_lon", "REAL",
       [](const ExportRow& r) {
         return r.summary.line.empty() ? Null() : Number(r.summary.line.front().lon_deg);
       }},
      {"track_first_lat", "REAL",
       [](const ExportRow& r) {
         return r.summary.line.empty() ? Null() : Number(r.summary.line.front().lat_deg);
       }},
      {"track_last_utc", "TEXT",
       [](const ExportRow& r) {
         return r.summary.line.empty() ? Null() : Text(IsoDateTime(r.summary.line.back().t_ut));
       }},
      {"track_last_lon", "REAL",
       [](const ExportRow& r) {
         return r.summary.line.empty() ? Null() : Number(r.summary.line.back().lon_deg);
       }},
      {"track_last_lat", "REAL",
       [](const ExportRow& r) {
         return r.summary.line.empty() ? Null() : Number(r.summary.line.back().lat_deg);
       }},
      // Later columns: the path's 1-sigma along the shadow's motion, in km and
      // as a time (null for events of files that do not say).
      {"path_sigma_along_km", "REAL",
       [](const ExportRow& r) { return Number(r.event->AlongTrackSigmaKm); }},
      {"path_sigma_along_s", "REAL",
       [](const ExportRow& r) { return Number(AlongTrackSigmaSeconds(*r.event)); }},
      // The light the camera sees before the event, and the star's apparent
      // place of date at the closest approach (true equator and equinox).
      {"combined_mag", "REAL",
       [](const ExportRow& r) {
         return Number(CombinedMagnitude(r.event->Mv * 0.01, r.event->AstMag));
       }},
      {"star_ra_of_date_deg", "REAL",
       [](const ExportRow& r) { return Number(StarOfDate(r, true) * kRadToDeg); }},
      {"star_dec_of_date_deg", "REAL",
       [](const ExportRow& r) { return Number(StarOfDate(r, false) * kRadToDeg); }},
      // The fundamental-plane elements (Earth radii, t in UT hours from the
      // reference time): X = x + x1 t + x2 t^2 + x3 t^3, Y likewise.
      {"elements_t0_utc", "TEXT",
       [](const ExportRow& r) {
         return r.elements.valid ? Text(IsoDateTime(r.elements.t0_ut)) : Null();
       }},
      {"elements_x", "REAL", [](const ExportRow& r) { return ElementValue(r, 'x', 0); }},
      {"elements_x1", "REAL", [](const ExportRow& r) { return ElementValue(r, 'x', 1); }},
      {"elements_x2", "REAL", [](const ExportRow& r) { return ElementValue(r, 'x', 2); }},
      {"elements_x3", "REAL", [](const ExportRow& r) { return ElementValue(r, 'x', 3); }},
      {"elements_y", "REAL", [](const ExportRow& r) { return ElementValue(r, 'y', 0); }},
      {"elements_y1", "REAL", [](const ExportRow& r) { return ElementValue(r, 'y', 1); }},
      {"elements_y2", "REAL", [](const ExportRow& r) { return ElementValue(r, 'y', 2); }},
      {"elements_y3", "REAL", [](const ExportRow& r) { return ElementValue(r, 'y', 3); }},
      {"elements_fit_km", "REAL",
       [](const ExportRow& r) {
         return r.elements.valid ? Number(r.elements.fit_residual_km) : Null();
       }},
      // Where an imported event's orbit came from (its feed's text).
      {"orbit_source", "TEXT",
       [](const ExportRow& r) {
         return r.event->OrbitSource.empty() ? Null() : Text(r.event->OrbitSource);
       }},
  };
  return columns;
}

// The place's columns (--near), null where its circumstances were not found.
Value PlaceNumber(const ExportRow& r, double x) { return r.at_place ? Number(x) : Null(); }

const std::vector<Column>& Columns(bool place = false) {
  static const std::vector<Column> with_place = [] {
    std::vector<Column> columns = EventColumns();
    const std::vector<Column> more = {
        {"place_km", "REAL", [](const ExportRow& r) { return Number(r.place_km); }},
        {"place_time_utc", "TEXT",
         [](const ExportRow& r) { return r.at_place ? Text(IsoDateTime(RowTime(r))) : Null(); }},
        {"place_sigma_along_s", "REAL",
         [](const ExportRow& r) {
           return PlaceNumber(r, r.place.PlaneSpeed > 0.0
                                     ? AlongTrackSigmaKmOf(*r.event) / r.place.PlaneSpeed
                                     : std::nan(""));
         }},
        {"place_distance_km", "REAL",
         [](const ExportRow& r) { return PlaceNumber(r, SignedDistance(r.place)); }},
        {"place_side", "TEXT",
         [](const ExportRow& r) { return r.at_place ? Text(SideOfLine(r.place)) : Null(); }},
        {"place_sun_alt_deg", "REAL",
         [](const ExportRow& r) { return PlaceNumber(r, r.place.SunAlt * kRadToDeg); }},
        {"place_star_alt_deg", "REAL",
         [](const ExportRow& r) { return PlaceNumber(r, r.place.StarAlt * kRadToDeg); }},
        {"place_light", "TEXT",
         [](const ExportRow& r) {
           return r.at_place ? Text(LightText(r.place.SunAlt * kRadToDeg)) : Null();
         }},
    };
    columns.insert(columns.end(), more.begin(), more.end());
    return columns;
  }();
  // Columns added later stand after every earlier one, the place's included.
  static const auto with_later = [](std::vector<Column> columns) {
    const std::vector<Column> later = {
        // The catalog's neighbours of the star within the aperture: their
        // combined V, the nearest one's distance and the drop without their
        // light (drop_mag is the drop seen with it); null without neighbours.
        {"neighbour_v", "REAL", [](const ExportRow& r) { return Number(r.event->NeighbourMv); }},
        {"neighbour_arcsec", "REAL",
         [](const ExportRow& r) { return Number(r.event->NeighbourArcsec); }},
        {"drop_alone_mag", "REAL", [](const ExportRow& r) { return Number(r.event->DropAlone); }},
    };
    columns.insert(columns.end(), later.begin(), later.end());
    return columns;
  };
  static const std::vector<Column> plain_later = with_later(EventColumns());
  static const std::vector<Column> place_later = with_later(with_place);
  return place ? place_later : plain_later;
}

std::string NumberText(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", x);
  return text;
}

std::string CsvField(const Value& v) {
  if (v.null) return "";
  if (!v.text) return NumberText(v.number);
  return CsvText(v.string);
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : ValidUtf8(s)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

}  // namespace

void FillStarOfDate(ExportRow* r) {
  ApparentPlaceOfDate(r->event->StarRA, r->event->StarDec,
                      r->summary.closest_ut + r->event->DeltaT / kSecondsPerDay,
                      &r->star_ra_of_date, &r->star_dec_of_date);
}

double RowTime(const ExportRow& r) {
  if (!r.at_place) return r.summary.closest_ut;
  return r.place.LocalValid ? r.place.ClosestTime : r.place.NearestTime;
}

std::string EventsCsvHeader(bool place) {
  std::string out;
  for (const Column& c : Columns(place)) out += std::string(out.empty() ? "" : ",") + c.name;
  return out + "\r\n";
}

std::string EventsCsvLine(const ExportRow& r, bool place) {
  const std::vector<Column>& columns = Columns(place);
  std::string line;
  for (const Column& c : columns) {
    if (&c != &columns.front()) line += ",";
    line += CsvField(c.value(r));
  }
  return line + "\r\n";
}

std::string EventsCsv(const std::vector<ExportRow>& rows, bool place) {
  std::string out = EventsCsvHeader(place);
  for (const ExportRow& r : rows) out += EventsCsvLine(r, place);
  return out;
}

std::string EventsJsonObject(const ExportRow& r, bool place, bool first) {
  const std::vector<Column>& columns = Columns(place);
  std::string out = first ? "\n  {" : ",\n  {";
  for (const Column& c : columns) {
    const Value v = c.value(r);
    out += std::string(&c == &columns.front() ? "" : ", ") + JsonString(c.name) + ": ";
    out += v.null ? "null" : v.text ? JsonString(v.string) : NumberText(v.number);
  }
  return out + "}";
}

std::string EventsJsonEnd(bool empty) { return empty ? "]\n" : "\n]\n"; }

std::string EventsJson(const std::vector<ExportRow>& rows, bool place) {
  std::string out = "[";
  for (const ExportRow& r : rows) out += EventsJsonObject(r, place, &r == &rows.front());
  return out + EventsJsonEnd(rows.empty());
}

namespace {

// Why an existing file may not be replaced by an export: empty for none, an
// empty file, or a database holding only what an earlier export wrote.
std::string ForeignDatabase(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0)) return "";
  if (!S_ISREG(st.st_mode)) return "";  // the replacing file gives the reason
  sqlite3* db = nullptr;
  std::string why;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    why = "cannot be read as a database";
  } else {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master", -1, &statement, nullptr) !=
        SQLITE_OK) {
      why = "not an SQLite database";
    } else {
      static const char* const kOurs[] = {"events", "central_line", "events_by_time",
                                          "events_by_asteroid", "central_line_by_event"};
      int step;
      while (why.empty() && (step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const std::string n = name != nullptr ? name : "";
        bool ours = n.rfind("sqlite_autoindex_", 0) == 0;
        for (const char* o : kOurs) ours = ours || n == o;
        if (!ours) why = "holds '" + n + "', which no export of events writes";
      }
      if (why.empty() && step != SQLITE_DONE) why = "not an SQLite database";
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return why.empty() ? "" : why + "; refusing to replace it";
}

}  // namespace

struct EventsSqliteWriter::Open {
  explicit Open(const std::string& path) : file(path) {}
  ReplacingFile file;
  sqlite3* db = nullptr;
  sqlite3_stmt* event_statement = nullptr;
  sqlite3_stmt* point_statement = nullptr;
};

EventsSqliteWriter::EventsSqliteWriter() = default;

EventsSqliteWriter::~EventsSqliteWriter() { Close(); }

void EventsSqliteWriter::Close() {
  if (!open_) return;
  sqlite3_finalize(open_->event_statement);
  sqlite3_finalize(open_->point_statement);
  if (open_->db != nullptr) sqlite3_close(open_->db);
  open_.reset();  // the temporary file goes unless committed
}

Status EventsSqliteWriter::Fail(std::string why) {
  Close();
  failure_ = Status::Failure(StatusCode::kCannotWrite, std::move(why)).At(path_);
  return failure_;
}

Status EventsSqliteWriter::Begin(const std::string& path, bool place) {
  path_ = path;
  place_ = place;
  id_ = 0;
  const std::vector<Column>& columns = Columns(place);
  if (std::string foreign = ForeignDatabase(path); !foreign.empty())
    return failure_ = Status::Failure(StatusCode::kCannotWrite, std::move(foreign)).At(path);
  // Built in a replacing file's temporary (an empty file is an empty
  // database), renamed when complete; an interrupt removes it.
  open_ = std::make_unique<Open>(path);
  if (!open_->file.Open()) return Fail(open_->file.Error());
  const std::string& temp = open_->file.TempPath();
  sqlite3*& db = open_->db;
  if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    return Fail(db != nullptr ? sqlite3_errmsg(db) : "cannot create the database");
  // The file is thrown away whole on failure: no journal beside it.
  if (sqlite3_exec(db, "PRAGMA journal_mode=MEMORY;", nullptr, nullptr, nullptr) != SQLITE_OK)
    return Fail(sqlite3_errmsg(db));
  std::string create = "CREATE TABLE events (id INTEGER PRIMARY KEY";
  for (const Column& c : columns) create += std::string(", ") + c.name + " " + c.sql_type;
  create +=
      ");\nCREATE INDEX events_by_time ON events (closest_approach_utc);\n"
      "CREATE INDEX events_by_asteroid ON events (asteroid_number);\n"
      "CREATE TABLE central_line (event_id INTEGER REFERENCES events (id), t_utc TEXT, lon REAL, "
      "lat REAL, whole_minute INTEGER);\n"
      "CREATE INDEX central_line_by_event ON central_line (event_id);\nBEGIN;";
  char* message = nullptr;
  if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message != nullptr ? message : "cannot create the tables";
    sqlite3_free(message);
    return Fail(why);
  }
  std::string insert = "INSERT INTO events VALUES (?";
  for (size_t i = 0; i < columns.size(); ++i) insert += ", ?";
  insert += ")";
  if (sqlite3_prepare_v2(db, insert.c_str(), -1, &open_->event_statement, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "INSERT INTO central_line VALUES (?, ?, ?, ?, ?)", -1,
                         &open_->point_statement, nullptr) != SQLITE_OK)
    return Fail(sqlite3_errmsg(db));
  return Status();
}

Status EventsSqliteWriter::Add(const ExportRow& r) {
  if (!open_) return failure_;
  sqlite3_stmt* event_statement = open_->event_statement;
  sqlite3_stmt* point_statement = open_->point_statement;
  const sqlite3_int64 id = static_cast<sqlite3_int64>(++id_);
  sqlite3_reset(event_statement);
  sqlite3_bind_int64(event_statement, 1, id);
  int k = 2;
  for (const Column& c : Columns(place_)) {
    const Value v = c.value(r);
    if (v.null) {
      sqlite3_bind_null(event_statement, k);
    } else if (v.text) {
      sqlite3_bind_text(event_statement, k, v.string.c_str(), -1, SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_double(event_statement, k, v.number);
    }
    ++k;
  }
  bool ok = sqlite3_step(event_statement) == SQLITE_DONE;
  // The whole minutes, and the line every 10 s between them for queries by
  // distance (a shadow crosses thousands of km in a minute).
  auto insert_point = [&](const GroundPoint& p, int whole_minute) {
    sqlite3_reset(point_statement);
    sqlite3_bind_int64(point_statement, 1, id);
    const std::string t = IsoDateTime(p.t_ut);
    sqlite3_bind_text(point_statement, 2, t.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(point_statement, 3, p.lon_deg);
    sqlite3_bind_double(point_statement, 4, p.lat_deg);
    sqlite3_bind_int(point_statement, 5, whole_minute);
    return sqlite3_step(point_statement) == SQLITE_DONE;
  };
  for (const GroundPoint& p : r.summary.minutes) ok = ok && insert_point(p, 1);
  double last_t = -1e300;
  for (const GroundPoint& p : r.summary.line) {
    if ((p.t_ut - last_t) * kSecondsPerDay < 9.999) continue;
    last_t = p.t_ut;
    ok = ok && insert_point(p, 0);
  }
  if (!ok) return Fail(sqlite3_errmsg(open_->db));
  return Status();
}

Status EventsSqliteWriter::Commit() {
  if (!open_) return failure_;
  sqlite3_finalize(open_->event_statement);
  sqlite3_finalize(open_->point_statement);
  open_->event_statement = open_->point_statement = nullptr;
  if (sqlite3_exec(open_->db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
    return Fail(sqlite3_errmsg(open_->db));
  if (sqlite3_close(open_->db) != SQLITE_OK) {
    open_->db = nullptr;
    return Fail("the database could not be closed");
  }
  open_->db = nullptr;
  if (!open_->file.Commit()) return Fail(open_->file.Error());
  open_.reset();
  return Status();
}

Status WriteEventsSqlite(const std::string& path, const std::vector<ExportRow>& rows, bool place) {
  EventsSqliteWriter writer;
  if (Status begun = writer.Begin(path, place); !begun.ok()) return begun;
  for (const ExportRow& r : rows)
    if (Status added = writer.Add(r); !added.ok()) return added;
  return writer.Commit();
}

std::string EventListLine(const ExportRow& r) {
  const OccultationEvent& e = *r.event;
  std::string track = "no ground track";
  if (!r.summary.line.empty()) {
    char t[128];
    const GroundPoint& a = r.summary.line.front();
    const GroundPoint& b = r.summary.line.back();
    std::snprintf(t, sizeof t, "track %.1f %.1f to %.1f %.1f", a.lon_deg, a.lat_deg, b.lon_deg,
                  b.lat_deg);
    track = t;
  }
  const std::string source = UncertaintySourceText(e.UncertaintySource);
  std::string line = Formatted(
      "%s  (%d) %-18s %-14s V %5.2f  drop %5.2f  %5.1f s  %4.0f km  sigma %4.0f km%s  %s",
      IsoDateTime(r.summary.closest_ut).c_str(), e.AsteroidID, TrimmedName(e.AsteroidName).c_str(),
      r.star.c_str(), e.Mv * 0.01, e.Drop, e.Duration, e.Diameter, e.PathUncertainty,
      e.UncertaintySource == kUncertaintyPlaceholder ? " (placeholder)"
      : source.empty()                               ? ""
                                                     : (" (" + source + ")").c_str(),
      track.c_str());
  if (!r.star_names.empty()) line += "  " + r.star_names;
  if (r.at_place) {
    // Led by the time at the place with its along-track 1-sigma, in place of
    // the geocentric time (ISO, 20 characters).
    const SiteEntry& p = r.place;
    const double along_s =
        p.PlaneSpeed > 0.0 ? AlongTrackSigmaKmOf(e) / p.PlaneSpeed : std::nan("");
    const double signed_km = SignedDistance(p);
    const double sun_deg = p.SunAlt * kRadToDeg, star_deg = p.StarAlt * kRadToDeg;
    line = IsoDateTime(RowTime(r)) +
           (std::isfinite(along_s) ? Formatted(" +/-%.0f s", along_s) : std::string()) +
           line.substr(std::min<size_t>(line.size(), 20)) +
           Formatted(
               "  [%.0f km %s of the central line (%+.0f km); Sun %.0f deg, star %.0f "
               "deg: %s%s]",
               std::fabs(signed_km), SideOfLine(p), signed_km, sun_deg, star_deg,
               LightText(sun_deg), star_deg < 0.0 ? ", star below the horizon" : "");
  }
  return PlainText(line);
}

namespace {

// A polyline of the map's SVG (x = longitude, y = -latitude), points at least
// `min_step` degrees apart, broken where it crosses the date line.
std::string SvgPolylines(const std::vector<double>& lon, const std::vector<double>& lat,
                         double min_step, const std::string& attributes) {
  std::string out, points;
  int count = 0;
  double last_lon = 1e9, last_lat = 1e9;
  auto flush = [&]() {
    if (count >= 2) out += "<polyline " + attributes + " points=\"" + points + "\"/>\n";
    points.clear();
    count = 0;
  };
  for (size_t i = 0; i < lon.size(); ++i) {
    if (count > 0 && std::fabs(lon[i] - last_lon) > 180.0) flush();
    const bool last = i + 1 == lon.size();
    if (count > 0 && !last && std::hypot(lon[i] - last_lon, lat[i] - last_lat) < min_step) continue;
    char point[40];
    std::snprintf(point, sizeof point, "%s%.2f,%.2f", count > 0 ? " " : "", lon[i], -lat[i]);
    points += point;
    ++count;
    last_lon = lon[i], last_lat = lat[i];
  }
  flush();
  return out;
}

}  // namespace

std::string EventsHtml(const std::vector<ExportRow>& rows, const Coastlines* coastlines,
                       const std::string& title, const std::string& note) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      HtmlEscape(title) +
      "</title>\n<style>\n"
      "body { font-family: sans-serif; font-size: 13px; margin: 8px; }\n"
      "svg { width: 100%; max-width: 1380px; height: auto; background: #dde6f0; "
      "border: 1px solid #999; }\n"
      ".coast { fill: none; stroke: #555; stroke-width: 0.25; }\n"
      ".path { fill: none; stroke: #c00; stroke-width: 0.6; opacity: 0.6; }\n"
      ".path .day { stroke-opacity: 0.18; }\n"
      ".path circle { fill: #c00; stroke: none; }\n"
      ".path:target { stroke: #00f; stroke-width: 2; opacity: 1; }\n"
      ".path:target circle { fill: #00f; }\n"
      "table { border-collapse: collapse; margin-top: 8px; }\n"
      "th, td { border: 1px solid #bbb; padding: 2px 4px; text-align: right; white-space: nowrap; "
      "}\n"
      "th { background: #e6ebf3; cursor: pointer; }\n"
      "td.l { text-align: left; }\n"
      ".placeholder { color: #b00; }\n"
      "</style>\n</head>\n<body>\n<h1 style=\"font-size: 18px\">" +
      HtmlEscape(title) +
      "</h1>\n<p>Every event's central line on the map (UT): strong where the Sun is 12 "
      "degrees or more below the horizon, faint where it is not, a dot where the line is at "
      "the closest approach. A click on a column's head sorts "
      "the table; the box filters its rows; a row's <b>map</b> link shows its path in blue."
      "</p>\n" +
      (note.empty() ? std::string() : "<p class=\"note\">" + note + "</p>\n") +
      "<svg id=\"map\" viewBox=\"-180 -90 360 180\" xmlns=\"http://www.w3.org/2000/svg\">\n";
  if (coastlines != nullptr) {
    for (const Coastlines::Line& line : coastlines->Lines()) {
      if (line.border) continue;
      std::vector<double> lon(line.lon.begin(), line.lon.end()),
          lat(line.lat.begin(), line.lat.end());
      out += SvgPolylines(lon, lat, 0.5, "class=\"coast\"");
    }
  }
  for (size_t k = 0; k < rows.size(); ++k) {
    // One group an event: the link's target, whatever pieces the date line and
    // the night make. Where the Sun is above the night's limit the line is faint.
    out += "<g id=\"event-" + std::to_string(k + 1) + "\" class=\"path\"><title>" +
           HtmlEscape(EventListLine(rows[k])) + "</title>\n";
    const std::vector<GroundPoint>& line = rows[k].summary.line;
    auto night = [](const GroundPoint& p) { return !(p.sun_alt_deg > kNightSunAltitudeDeg); };
    size_t first = 0;
    while (first < line.size()) {
      size_t end = first + 1;
      while (end < line.size() && night(line[end]) == night(line[first])) ++end;
      // Each run ends where the next begins, so that the line stays whole.
      std::vector<double> lon, lat;
      for (size_t i = first; i < std::min(end + 1, line.size()); ++i)
        lon.push_back(line[i].lon_deg), lat.push_back(line[i].lat_deg);
      out += SvgPolylines(lon, lat, 0.2, night(line[first]) ? "" : "class=\"day\"");
      first = end;
    }
    // A dot where the central line is at the geocentric closest approach.
    const GroundPoint* nearest = nullptr;
    for (const GroundPoint& p : line)
      if (!nearest || std::fabs(p.t_ut - rows[k].summary.closest_ut) <
                          std::fabs(nearest->t_ut - rows[k].summary.closest_ut))
        nearest = &p;
    if (nearest)
      Append(&out, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"0.9\"><title>%s</title></circle>\n",
             nearest->lon_deg, -nearest->lat_deg,
             HtmlEscape(IsoDateTime(rows[k].summary.closest_ut)).c_str());
    out += "</g>\n";
  }
  out +=
      "</svg>\n<p><input id=\"filter\" type=\"search\" placeholder=\"Filter rows\" "
      "size=\"40\"></p>\n<table id=\"events\">\n<thead><tr>"
      "<th>Closest (UT)</th><th>Asteroid</th><th>Star</th><th>V</th><th>Drop</th>"
      "<th>Dur. s</th><th>Diam. km</th><th>&sigma; km</th><th>Sun &deg;</th>"
      "<th>Moon &deg;</th><th>Track</th></tr></thead>\n<tbody>\n";
  for (size_t k = 0; k < rows.size(); ++k) {
    const ExportRow& r = rows[k];
    const OccultationEvent& e = *r.event;
    std::string track = "-";
    if (!r.summary.line.empty())
      track = Formatted("%.1f %.1f to %.1f %.1f", r.summary.line.front().lon_deg,
                        r.summary.line.front().lat_deg, r.summary.line.back().lon_deg,
                        r.summary.line.back().lat_deg);
    const bool placeholder = e.UncertaintySource == kUncertaintyPlaceholder;
    Append(&out,
           "<tr><td>%s</td><td class=\"l\">(%d) %s <a href=\"#event-%zu\">map</a></td>"
           "<td class=\"l\">%s%s%s</td><td>%.2f</td><td>%.2f</td><td>%.1f</td>"
           "<td>%.1f</td><td%s>%.0f%s</td><td>%.0f</td><td>%.0f</td><td>%s</td></tr>\n",
           HtmlEscape(IsoDateTime(r.summary.closest_ut)).c_str(), e.AsteroidID,
           HtmlEscape(TrimmedName(e.AsteroidName)).c_str(), k + 1, HtmlEscape(r.star).c_str(),
           r.star_names.empty() ? "" : " = ", HtmlEscape(r.star_names).c_str(), e.Mv * 0.01, e.Drop,
           e.Duration, e.Diameter,
           placeholder ? " class=\"placeholder\" title=\"placeholder: not measured\"" : "",
           e.PathUncertainty, placeholder ? "?" : "", e.SunDist * kRadToDeg, e.MoonDist * kRadToDeg,
           track.c_str());
  }
  out +=
      "</tbody>\n</table>\n<script>\n"
      "(function () {\n"
      "  var table = document.getElementById('events');\n"
      "  var body = table.tBodies[0];\n"
      "  var heads = table.tHead.rows[0].cells;\n"
      "  for (var c = 0; c < heads.length; c++) (function (c) {\n"
      "    var up = true;\n"
      "    heads[c].onclick = function () {\n"
      "      var rows = Array.prototype.slice.call(body.rows);\n"
      "      rows.sort(function (a, b) {\n"
      "        var x = a.cells[c].textContent, y = b.cells[c].textContent;\n"
      "        var nx = parseFloat(x), ny = parseFloat(y);\n"
      "        var r = !isNaN(nx) && !isNaN(ny) && c != 0 ? nx - ny : x.localeCompare(y);\n"
      "        return up ? r : -r;\n"
      "      });\n"
      "      up = !up;\n"
      "      rows.forEach(function (row) { body.appendChild(row); });\n"
      "    };\n"
      "  })(c);\n"
      "  document.getElementById('filter').oninput = function () {\n"
      "    var text = this.value.toLowerCase();\n"
      "    Array.prototype.forEach.call(body.rows, function (row) {\n"
      "      row.style.display = row.textContent.toLowerCase().indexOf(text) >= 0 ? '' : 'none';\n"
      "    });\n"
      "  };\n"
      "})();\n"
      "</script>\n</body>\n</html>\n";
  return out;
}
