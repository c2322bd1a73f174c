#include "shell/PlannerQuery.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "astro/Calendar.h"
#include "config/TextFields.h"

namespace {

// One parameter a question takes: how it is read and where it goes.
struct Parameter {
  const char* name;
  enum Kind { kNumber, kDate, kFlag, kCount, kName } kind;
  double min, max;  // inclusive bounds of a number or count
  bool required;
  std::function<void(double)> set;
  std::function<void(const std::string&)> set_text = nullptr;  // of a name
};

// Values longer than this are no value a question takes.
constexpr size_t kMaxValueLength = 64;

std::string FormatBound(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

QueryError Error(const std::string& parameter, const std::string& message) {
  return QueryError{parameter, message};
}

QueryError ReadParameters(const QueryParams& params, const std::vector<Parameter>& table) {
  std::set<std::string> known;
  for (const Parameter& p : table) known.insert(p.name);
  for (const auto& [name, value] : params) {
    if (known.count(name) == 0)
      return Error(name.size() > kMaxValueLength ? name.substr(0, kMaxValueLength) + "..." : name,
                   "unknown parameter");
    if (params.count(name) > 1) return Error(name, "given more than once");
  }
  for (const Parameter& p : table) {
    const auto found = params.find(p.name);
    if (found == params.end()) {
      if (p.required) return Error(p.name, "missing");
      continue;
    }
    const std::string& text = found->second;
    if (text.size() > kMaxValueLength) return Error(p.name, "too long");
    double value = 0;
    switch (p.kind) {
      case Parameter::kName: {
        // A name that becomes part of a file name: letters, digits and a few marks.
        const bool plain = !text.empty() && text.size() <= 40 &&
                           std::all_of(text.begin(), text.end(),
                                       [](char c) {
                                         return std::isalnum(static_cast<unsigned char>(c)) ||
                                                c == ' ' || c == '-' || c == '_' || c == '.';
                                       }) &&
                           text[0] != '.' && text[0] != ' ';
        if (!plain) return Error(p.name, "takes up to 40 letters, digits, spaces, '-', '_' or '.'");
        p.set_text(text);
        continue;
      }
      case Parameter::kFlag:
        if (text != "0" && text != "1" && text != "true" && text != "false")
          return Error(p.name, "takes 1 or 0 (true or false)");
        value = text == "1" || text == "true" ? 1 : 0;
        break;
      case Parameter::kDate:
        if (!ParseIsoDate(text.c_str(), &value) && !ParseIsoDateTime(text.c_str(), &value))
          return Error(p.name, "takes a date YYYY-MM-DD or an instant YYYY-MM-DDTHH:MM[:SS]");
        break;
      case Parameter::kNumber:
      case Parameter::kCount:
        if (!ParseDoubleField(text.c_str(), &value) || !std::isfinite(value))
          return Error(p.name, "takes a number");
        if (p.kind == Parameter::kCount && value != std::floor(value))
          return Error(p.name, "takes a whole number");
        if (value < p.min || value > p.max)
          return Error(p.name, "out of range: " + FormatBound(p.min) + " to " + FormatBound(p.max));
        break;
    }
    p.set(value);
  }
  return {};
}

}  // namespace

QueryError ParseNearQuery(const QueryParams& params, NearQuery* out) {
  NearQuery q;
  const std::vector<Parameter> table = {
      {"lon", Parameter::kNumber, -180, 360, true, [&](double v) { q.lon_deg = v; }},
      {"lat", Parameter::kNumber, -90, 90, true, [&](double v) { q.lat_deg = v; }},
      {"km", Parameter::kNumber, 0, 20000, false, [&](double v) { q.km = v; }},
      {"from", Parameter::kDate, 0, 0, false, [&](double v) { q.from_mjd = v; }},
      {"to", Parameter::kDate, 0, 0, false, [&](double v) { q.to_mjd = v; }},
      {"brighter", Parameter::kNumber, -30, 30, false, [&](double v) { q.brighter = v; }},
      {"drop", Parameter::kNumber, 0, 30, false, [&](double v) { q.min_drop = v; }},
      {"probability", Parameter::kNumber, 0, 100, false, [&](double v) { q.min_probability = v; }},
      {"night", Parameter::kFlag, 0, 1, false, [&](double v) { q.night = v != 0; }},
      {"sun_below", Parameter::kNumber, -90, 90, false, [&](double v) { q.sun_below_deg = v; }},
      {"star_above", Parameter::kNumber, -90, 90, false, [&](double v) { q.star_above_deg = v; }},
      {"limit", Parameter::kCount, 1, kMaxQueryResults, false,
       [&](double v) { q.limit = static_cast<int>(v); }},
      {"name", Parameter::kName, 0, 0, false, nullptr, [&](const std::string& v) { q.name = v; }},
  };
  QueryError e = ReadParameters(params, table);
  if (e.ok() && q.from_mjd >= q.to_mjd) e = Error("to", "must come after from");
  if (e.ok()) *out = q;
  return e;
}

QueryError ParseRegionQuery(const QueryParams& params, RegionQuery* out) {
  RegionQuery q;
  const std::vector<Parameter> table = {
      {"lon_min", Parameter::kNumber, -180, 360, true, [&](double v) { q.lon_min = v; }},
      {"lon_max", Parameter::kNumber, -180, 360, true, [&](double v) { q.lon_max = v; }},
      {"lat_min", Parameter::kNumber, -90, 90, true, [&](double v) { q.lat_min = v; }},
      {"lat_max", Parameter::kNumber, -90, 90, true, [&](double v) { q.lat_max = v; }},
      {"from", Parameter::kDate, 0, 0, false, [&](double v) { q.from_mjd = v; }},
      {"to", Parameter::kDate, 0, 0, false, [&](double v) { q.to_mjd = v; }},
      {"brighter", Parameter::kNumber, -30, 30, false, [&](double v) { q.brighter = v; }},
      {"limit", Parameter::kCount, 1, kMaxQueryResults, false,
       [&](double v) { q.limit = static_cast<int>(v); }},
  };
  QueryError e = ReadParameters(params, table);
  if (e.ok() && q.lat_min > q.lat_max) e = Error("lat_max", "must not be below lat_min");
  if (e.ok() && q.from_mjd >= q.to_mjd) e = Error("to", "must come after from");
  if (e.ok()) *out = q;
  return e;
}

QueryError ParsePeriodQuery(const QueryParams& params, RegionQuery* out) {
  RegionQuery q;
  q.lon_min = -180, q.lon_max = 180, q.lat_min = -90, q.lat_max = 90;
  bool from = false, to = false;
  const std::vector<Parameter> table = {
      {"from", Parameter::kDate, 0, 0, true, [&](double v) { q.from_mjd = v, from = true; }},
      {"to", Parameter::kDate, 0, 0, true, [&](double v) { q.to_mjd = v, to = true; }},
      {"brighter", Parameter::kNumber, -30, 30, false, [&](double v) { q.brighter = v; }},
      {"limit", Parameter::kCount, 1, kMaxQueryResults, false,
       [&](double v) { q.limit = static_cast<int>(v); }},
  };
  QueryError e = ReadParameters(params, table);
  if (e.ok() && q.from_mjd >= q.to_mjd) e = Error("to", "must come after from");
  if (e.ok()) *out = q;
  return e;
}

bool ParseEventId(const std::string& text, int* file, long* record) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos || dash == 0 || dash > 3 || text.size() - dash - 1 > 10 ||
      dash + 1 == text.size())
    return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != dash && (text[i] < '0' || text[i] > '9')) return false;
  *file = std::atoi(text.substr(0, dash).c_str());
  *record = std::atol(text.substr(dash + 1).c_str());
  return true;
}
