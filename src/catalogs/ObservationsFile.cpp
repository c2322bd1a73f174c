// A small reader of the observations CSV for well-formed files (quoted fields
// on one line, the documented columns); the list of timings is not read here.
#include "catalogs/ObservationsFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include "astro/Calendar.h"
#include "config/TextFields.h"

namespace {

// The fields of one CSV line: commas split them, a field in double quotes may
// hold commas and doubled quotes. False for an unclosed quote.
bool SplitCsv(const std::string& line, std::vector<std::string>* fields) {
  fields->assign(1, "");
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields->back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields->back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields->emplace_back();
    } else {
      fields->back() += c;
    }
  }
  for (std::string& f : *fields) {
    const size_t b = f.find_first_not_of(" \t");
    const size_t e = f.find_last_not_of(" \t");
    f = b == std::string::npos ? "" : f.substr(b, e - b + 1);
  }
  return !quoted;
}

// HH:MM:SS[.sss] after the day (MJD), or YYYY-MM-DDTHH:MM:SS[.sss].
bool ParseTime(const std::string& text, double day_mjd, double* mjd) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, used = 0;
  double s = 0;
  double day = day_mjd;
  const char* clock = text.c_str();
  if (text.find('T') != std::string::npos) {
    if (std::sscanf(text.c_str(), "%d-%d-%dT%n", &y, &mo, &d, &used) != 3 || used == 0)
      return false;
    if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo)) return false;
    day = MjdFromCalendar(y, mo, d, 0, 0, 0.0);
    clock += used;
  }
  used = 0;
  if (std::sscanf(clock, "%2d:%2d:%lf%n", &h, &mi, &s, &used) != 3 || clock[used] != '\0')
    return false;
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || !(s >= 0.0 && s < 60.0)) return false;
  *mjd = day + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
  return true;
}

}  // namespace

Status ReadObservationsCsv(const std::string& path, std::vector<Observation>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Failure(StatusCode::kCannotOpen, "cannot be opened").At(path);
  std::map<std::string, size_t> column;
  std::vector<Observation> read;
  std::string line;
  uint64_t number = 0;
  bool header = false;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    if (!SplitCsv(line, &f))
      return Status::Failure(StatusCode::kBadRecord, "a quote is not closed").At(path, number);
    if (!header) {
      for (size_t i = 0; i < f.size(); ++i) column[f[i]] = i;
      for (const char* need :
           {"asteroid", "date", "observer", "longitude", "latitude", "height_m", "result",
            "disappear_utc", "reappear_utc", "disappear_sigma_s", "reappear_sigma_s", "method"})
        if (column.count(need) == 0)
          return Status::Failure(StatusCode::kMissing, "the header lacks the column")
              .At(path, number, need);
      header = true;
      continue;
    }
    auto field = [&](const char* name) -> std::string {
      const auto it = column.find(name);
      return it == column.end() || it->second >= f.size() ? "" : f[it->second];
    };
    auto bad = [&](const char* name, const std::string& why) {
      return Status::Failure(StatusCode::kBadRecord, why).At(path, number, name);
    };
    Observation o;
    o.where = path + ":" + std::to_string(number);
    std::string asteroid = field("asteroid");
    if (asteroid.size() > 2 && asteroid.front() == '(' && asteroid.back() == ')')
      asteroid = asteroid.substr(1, asteroid.size() - 2);
    int32_t n = 0;
    if (ParseIntField(asteroid.c_str(), &n) && n > 0)
      o.asteroid_number = n;
    else if (!asteroid.empty())
      o.asteroid_name = asteroid;
    else
      return bad("asteroid", "no asteroid");
    if (!ParseIsoDate(field("date").c_str(), &o.event_day_mjd))
      return bad("date", "not a date YYYY-MM-DD: `" + field("date") + "`");
    o.observer = field("observer");
    const std::pair<const char*, double*> numbers[] = {
        {"longitude", &o.lon_deg}, {"latitude", &o.lat_deg}, {"height_m", &o.height_m}};
    for (const auto& [name, value] : numbers)
      if (!ParseDoubleField(field(name).c_str(), value) || !std::isfinite(*value))
        return bad(name, "not a number: `" + field(name) + "`");
    if (std::fabs(o.lon_deg) > 360.0 || std::fabs(o.lat_deg) > 90.0 ||
        std::fabs(o.height_m) > 10000.0)
      return bad("longitude", "a place off the Earth");
    const std::string result = field("result");
    if (result == "positive")
      o.result = ObservationResult::kPositive;
    else if (result == "miss")
      o.result = ObservationResult::kMiss;
    else if (result == "clouded")
      o.result = ObservationResult::kClouded;
    else if (result == "failed")
      o.result = ObservationResult::kFailed;
    else
      return bad("result", "not positive, miss, clouded or failed: `" + result + "`");
    o.method = field("method");
    if (o.result == ObservationResult::kPositive) {
      if (!ParseTime(field("disappear_utc"), o.event_day_mjd, &o.disappear_utc))
        return bad("disappear_utc", "not a time HH:MM:SS: `" + field("disappear_utc") + "`");
      if (!ParseTime(field("reappear_utc"), o.event_day_mjd, &o.reappear_utc))
        return bad("reappear_utc", "not a time HH:MM:SS: `" + field("reappear_utc") + "`");
      if (o.reappear_utc < o.disappear_utc) o.reappear_utc += 1.0;
      const std::pair<const char*, double*> sigmas[] = {{"disappear_sigma_s", &o.disappear_sigma_s},
                                                        {"reappear_sigma_s", &o.reappear_sigma_s}};
      for (const auto& [name, value] : sigmas)
        if (!ParseDoubleField(field(name).c_str(), value) || !(*value > 0.0 && *value < 3600.0))
          return bad(name, "not a sigma above 0 s: `" + field(name) + "`");
    }
    if (o.result == ObservationResult::kMiss && !field("watched_from_utc").empty()) {
      if (!ParseTime(field("watched_from_utc"), o.event_day_mjd, &o.watched_from_utc))
        return bad("watched_from_utc", "not a time: `" + field("watched_from_utc") + "`");
      if (!ParseTime(field("watched_to_utc"), o.event_day_mjd, &o.watched_to_utc))
        return bad("watched_to_utc", "not a time: `" + field("watched_to_utc") + "`");
      if (o.watched_to_utc < o.watched_from_utc) o.watched_to_utc += 1.0;
    }
    read.push_back(std::move(o));
  }
  if (!header) return Status::Failure(StatusCode::kMissing, "no header line").At(path);
  *out = std::move(read);
  return Status();
}

Status ReadTimingList(const std::string& path, std::vector<Observation>* out) {
  out->clear();
  return Status::Failure(StatusCode::kCannotOpen, "the list of timings is not read: not built")
      .At(path);
}
