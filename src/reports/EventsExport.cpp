#include "reports/EventsExport.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "astro/AngleText.h"
#include "astro/Constants.h"
#include "catalogs/UncertaintySource.h"
#include "events/OccultationEvent.h"
#include "reports/PathKml.h"
#include "reports/SiteReportWriter.h"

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
  std::function<Value(const ExportRow&)> value;
};

const std::vector<Column>& Columns() {
  static const std::vector<Column> columns = {
      {"asteroid_number", [](const ExportRow& r) { return Number(r.event->AsteroidID); }},
      {"asteroid_name",
       [](const ExportRow& r) { return Text(TrimmedName(r.event->AsteroidName)); }},
      {"star", [](const ExportRow& r) { return Text(r.star); }},
      {"star_names",
       [](const ExportRow& r) { return r.star_names.empty() ? Null() : Text(r.star_names); }},
      {"star_v", [](const ExportRow& r) { return Number(r.event->Mv * 0.01); }},
      {"closest_approach_utc",
       [](const ExportRow& r) { return Text(IsoTime(r.summary.closest_ut)); }},
      {"closest_approach_km", [](const ExportRow& r) { return Number(r.summary.closest_km); }},
      {"duration_s", [](const ExportRow& r) { return Number(r.event->Duration); }},
      {"drop_mag", [](const ExportRow& r) { return Number(r.event->Drop); }},
      {"asteroid_magnitude", [](const ExportRow& r) { return Number(r.event->AstMag); }},
      {"diameter_km", [](const ExportRow& r) { return Number(r.event->Diameter); }},
      {"path_sigma_km", [](const ExportRow& r) { return Number(r.event->PathUncertainty); }},
      {"sigma_source",
       [](const ExportRow& r) {
         const std::string s = UncertaintySourceText(r.event->UncertaintySource);
         return s.empty() ? Null() : Text(s);
       }},
      {"sun_distance_deg", [](const ExportRow& r) { return Number(r.event->SunDist * kRadToDeg); }},
      {"moon_distance_deg",
       [](const ExportRow& r) { return Number(r.event->MoonDist * kRadToDeg); }},
      {"moon_phase_pct", [](const ExportRow& r) { return Number(r.event->MoonPhase); }},
      {"track_first_utc",
       [](const ExportRow& r) {
         return r.summary.line.empty() ? Null() : Text(IsoTime(r.summary.line.front().t_ut));
       }},
      {"track_first_lon",
       [](const ExportRow& r) {
         return r.summary.line.empty() ? Null() : Number(r.summary.line.front().lon_deg);
       }},
      {"track_first_lat",
       [](const ExportRow& r) {
         return r.summary.line.empty() ? Null() : Number(r.summary.line.front().lat_deg);
       }},
      {"track_last_utc",
       [](const ExportRow& r) {
         return r.summary.line.empty() ? Null() : Text(IsoTime(r.summary.line.back().t_ut));
       }},
      {"track_last_lon",
       [](const ExportRow& r) {
         return r.summary.line.empty() ? Null() : Number(r.summary.line.back().lon_deg);
       }},
      {"track_last_lat",
       [](const ExportRow& r) {
         return r.summary.line.empty() ? Null() : Number(r.summary.line.back().lat_deg);
       }},
  };
  return columns;
}

std::string NumberText(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", x);
  return text;
}

std::string CsvField(const Value& v) {
  if (v.null) return "";
  if (!v.text) return NumberText(v.number);
  if (v.string.find_first_of(",\"\r\n") == std::string::npos) return v.string;
  std::string out = "\"";
  for (char c : v.string) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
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

std::string IsoTime(double mjd_ut) {
  std::string t = DateString(mjd_ut, DateHourMinSec);  // "2023/12/12 01:16:57"
  for (char& c : t) {
    if (c == '/') c = '-';
    if (c == ' ') c = 'T';
  }
  return t + "Z";
}

const std::vector<std::string>& ExportColumns() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Column& c : Columns()) out.push_back(c.name);
    return out;
  }();
  return names;
}

std::string EventsCsv(const std::vector<ExportRow>& rows) {
  std::string out;
  for (const Column& c : Columns()) out += std::string(out.empty() ? "" : ",") + c.name;
  out += "\r\n";
  for (const ExportRow& r : rows) {
    std::string line;
    for (const Column& c : Columns()) {
      if (&c != &Columns().front()) line += ",";
      line += CsvField(c.value(r));
    }
    out += line + "\r\n";
  }
  return out;
}

std::string EventsJson(const std::vector<ExportRow>& rows) {
  std::string out = "[";
  for (const ExportRow& r : rows) {
    out += &r == &rows.front() ? "\n  {" : ",\n  {";
    for (const Column& c : Columns()) {
      const Value v = c.value(r);
      out += std::string(&c == &Columns().front() ? "" : ", ") + JsonString(c.name) + ": ";
      out += v.null ? "null" : v.text ? JsonString(v.string) : NumberText(v.number);
    }
    out += "}";
  }
  return out + (rows.empty() ? "]\n" : "\n]\n");
}

bool WriteEventsSqlite(const std::string& path, const std::vector<ExportRow>& rows,
                       std::string* error) {
  // Built under a temporary name beside the target, renamed when complete.
  const std::string temp = path + ".tmp.sqlite." + std::to_string(::getpid());
  ::unlink(temp.c_str());
  sqlite3* db = nullptr;
  auto fail = [&](const std::string& why) {
    *error = why;
    if (db != nullptr) sqlite3_close(db);
    ::unlink(temp.c_str());
    return false;
  };
  if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK)
    return fail(db != nullptr ? sqlite3_errmsg(db) : "cannot create the database");
  std::string create = "CREATE TABLE events (id INTEGER PRIMARY KEY";
  for (const Column& c : Columns()) {
    const Value sample = rows.empty() ? Value() : c.value(rows.front());
    const bool text = std::string(c.name).find("_utc") != std::string::npos ||
                      std::string(c.name) == "asteroid_name" || std::string(c.name) == "star" ||
                      std::string(c.name) == "star_names" ||
                      std::string(c.name) == "sigma_source" || sample.text;
    const bool integer = std::string(c.name) == "asteroid_number";
    create += std::string(", ") + c.name + (text ? " TEXT" : integer ? " INTEGER" : " REAL");
  }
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
    return fail(why);
  }
  std::string insert = "INSERT INTO events VALUES (?";
  for (size_t i = 0; i < Columns().size(); ++i) insert += ", ?";
  insert += ")";
  sqlite3_stmt* event_statement = nullptr;
  sqlite3_stmt* point_statement = nullptr;
  if (sqlite3_prepare_v2(db, insert.c_str(), -1, &event_statement, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "INSERT INTO central_line VALUES (?, ?, ?, ?, ?)", -1,
                         &point_statement, nullptr) != SQLITE_OK) {
    const std::string why = sqlite3_errmsg(db);
    sqlite3_finalize(event_statement);
    sqlite3_finalize(point_statement);
    return fail(why);
  }
  bool ok = true;
  for (size_t id = 0; ok && id < rows.size(); ++id) {
    const ExportRow& r = rows[id];
    sqlite3_reset(event_statement);
    sqlite3_bind_int64(event_statement, 1, static_cast<sqlite3_int64>(id) + 1);
    int k = 2;
    for (const Column& c : Columns()) {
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
    ok = sqlite3_step(event_statement) == SQLITE_DONE;
    // The whole minutes, and the line every 10 s between them for queries by
    // distance (a shadow crosses thousands of km in a minute).
    auto insert_point = [&](const GroundPoint& p, int whole_minute) {
      sqlite3_reset(point_statement);
      sqlite3_bind_int64(point_statement, 1, static_cast<sqlite3_int64>(id) + 1);
      const std::string t = IsoTime(p.t_ut);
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
  }
  const std::string why = ok ? "" : sqlite3_errmsg(db);
  sqlite3_finalize(event_statement);
  sqlite3_finalize(point_statement);
  if (!ok) return fail(why);
  if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail(sqlite3_errmsg(db));
  if (sqlite3_close(db) != SQLITE_OK) {
    db = nullptr;
    return fail("the database could not be closed");
  }
  db = nullptr;
  if (std::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot rename it into place");
  return true;
}

std::string EventListLine(const ExportRow& r) {
  const OccultationEvent& e = *r.event;
  char text[512];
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
  std::snprintf(text, sizeof text,
                "%s  (%d) %-18s %-14s V %5.2f  drop %5.2f  %5.1f s  %4.0f km  sigma %4.0f km%s  %s",
                IsoTime(r.summary.closest_ut).c_str(), e.AsteroidID,
                TrimmedName(e.AsteroidName).c_str(), r.star.c_str(), e.Mv * 0.01, e.Drop,
                e.Duration, e.Diameter, e.PathUncertainty,
                e.UncertaintySource == kUncertaintyPlaceholder ? " (placeholder)"
                : source.empty()                               ? ""
                                                               : (" (" + source + ")").c_str(),
                track.c_str());
  std::string line = text;
  if (!r.star_names.empty()) line += "  " + r.star_names;
  return line;
}
