#include "catalogs/SbdbOrbit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "astro/Constants.h"
#include "catalogs/AsteroidRecord.h"
#include "config/TextFields.h"

namespace {

using Json = nlohmann::json;

// The database writes its numbers as strings ("2.4E-5", ".25"); a number is
// taken as well.
bool NumberOf(const Json& value, double* out) {
  if (value.is_number()) {
    *out = value.get<double>();
    return std::isfinite(*out);
  }
  return value.is_string() && ParseDoubleField(value.get<std::string>().c_str(), out) &&
         std::isfinite(*out);
}

std::string Printed(const char* format, double a, double b = 0.0, double c = 0.0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// The database's q and tp are of its a, e and ma at the epoch: a file whose
// figures disagree is not one orbit. q within 1e-6 of itself (its a and e are
// printed to 8 digits at least), tp within 0.001 day of the mean anomaly's
// (M printed to 1e-6 degrees is 1e-5 day for a main-belt asteroid).
constexpr double kPerihelionRelative = 1e-6;
constexpr double kPerihelionTimeDays = 1e-3;

std::string CheckPerihelion(const std::map<std::string, double>& el, double epoch_jd) {
  const double a = el.at("a"), e = el.at("e"), q = el.at("q"), tp = el.at("tp"), ma = el.at("ma");
  if (!(std::fabs(q - a * (1.0 - e)) <= kPerihelionRelative * a * (1.0 - e)))
    return Printed("q %.10g AU is not a (1 - e) = %.10g AU (1e-6 of it allowed)", q, a * (1.0 - e));
  const double n_deg = std::sqrt(kGaussK2 / (a * a * a)) / kDegToRad;  // deg/day
  double off = std::fmod(n_deg * (epoch_jd - tp) - ma, 360.0);
  if (off > 180.0) off -= 360.0;
  if (off < -180.0) off += 360.0;
  if (!(std::fabs(off / n_deg) <= kPerihelionTimeDays))
    return Printed(
        "tp %.6f is %.4g days off the time of perihelion of a, e and ma at the epoch "
        "(0.001 allowed)",
        tp, std::fabs(off / n_deg));
  return "";
}

// What the program takes of a covariance: a symmetric, positive semi-definite
// matrix of sane variances. Asymmetry within 1e-6 of the cell's scale
// sqrt(C_rr C_ss) (the database prints 16 digits); correlations within -1..1
// (1e-9 over for the printing); the eigenvalues of the correlations' matrix
// (the variances' units differ by ten orders) at least -1e-12 of the largest.
// Sigmas: e below 1, q below q, tp below the period, angles below 180 degrees.
constexpr double kSymmetryRelative = 1e-6;
constexpr double kEigenvalueFloor = 1e-12;

// The eigenvalues of a symmetric matrix by Jacobi's rotations.
void Eigenvalues(double m[OrbitCovariance::kSize][OrbitCovariance::kSize], int n, double* out) {
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) off += m[p][q] * m[p][q];
    if (off < 1e-30) break;
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        if (m[p][q] == 0.0) continue;
        const double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double kp = m[k][p], kq = m[k][q];
          m[k][p] = c * kp - s * kq;
          m[k][q] = s * kp + c * kq;
        }
        for (int k = 0; k < n; ++k) {
          const double pk = m[p][k], qk = m[q][k];
          m[p][k] = c * pk - s * qk;
          m[q][k] = s * pk + c * qk;
        }
      }
    }
  }
  for (int k = 0; k < n; ++k) out[k] = m[k][k];
}

std::string CheckCovariance(const OrbitCovariance& c, const std::map<std::string, double>& el,
                            const int index[OrbitCovariance::kSize]) {
  static const char* const kNames[OrbitCovariance::kSize] = {"e", "q", "tp", "node", "peri", "i"};
  constexpr int n = OrbitCovariance::kSize;
  auto cell = [&](int r, int s) {
    return "row " + std::to_string(index[r] + 1) + ", column " + std::to_string(index[s] + 1);
  };
  for (int r = 0; r < n; ++r) {
    for (int s = r + 1; s < n; ++s) {
      const double scale = std::sqrt(c.matrix[r][r] * c.matrix[s][s]);
      if (!(std::fabs(c.matrix[r][s] - c.matrix[s][r]) <= kSymmetryRelative * scale))
        return cell(r, s) + Printed(" (%g) is not ", c.matrix[r][s]) + cell(s, r) +
               Printed(" (%g): the matrix is not symmetric", c.matrix[s][r]);
      if (!(std::fabs(c.matrix[r][s]) <= (1.0 + 1e-9) * scale))
        return std::string("the correlation of '") + kNames[r] + "' and '" + kNames[s] + "' " +
               (scale > 0.0 ? Printed("%g", c.matrix[r][s] / scale)
                            : std::string("of a variance of 0")) +
               " is outside -1 to 1";
    }
  }
  const double a = el.at("a"), q = el.at("q");
  const double period_days = 2.0 * M_PI / std::sqrt(kGaussK2 / (a * a * a));
  const double limits[n] = {1.0, q, period_days, 180.0, 180.0, 180.0};
  static const char* const kUnits[n] = {"", " AU", " days", " degrees", " degrees", " degrees"};
  for (int k = 0; k < n; ++k)
    if (!(std::sqrt(c.matrix[k][k]) < limits[k]))
      return std::string("the sigma of '") + kNames[k] + "' " +
             Printed("%g", std::sqrt(c.matrix[k][k])) + kUnits[k] + " is not below " +
             Printed("%g", limits[k]) + kUnits[k];
  // The correlations' matrix of the elements whose variance is not 0 (the
  // others' rows are 0, as checked above).
  double m[n][n] = {};
  int kept[n], count = 0;
  for (int k = 0; k < n; ++k)
    if (c.matrix[k][k] > 0.0) kept[count++] = k;
  for (int r = 0; r < count; ++r)
    for (int s = 0; s < count; ++s)
      m[r][s] = c.matrix[kept[r]][kept[s]] /
                std::sqrt(c.matrix[kept[r]][kept[r]] * c.matrix[kept[s]][kept[s]]);
  double values[n] = {};
  Eigenvalues(m, count, values);
  const double largest = count > 0 ? *std::max_element(values, values + count) : 0.0;
  const double smallest = count > 0 ? *std::min_element(values, values + count) : 0.0;
  if (smallest < -kEigenvalueFloor * largest)
    return Printed(
        "not positive semi-definite (its correlations' smallest eigenvalue %.3g, the "
        "largest %.3g)",
        smallest, largest);
  return "";
}

bool ReadObject(const Json& object, OrbitUpdate* u, std::string* error) {
  const Json* des = nullptr;
  if (object.contains("object") && object["object"].is_object() && object["object"].contains("des"))
    des = &object["object"]["des"];
  if (des == nullptr || !des->is_string()) return *error = "object.des: missing", false;
  if (!ParseIntField(des->get<std::string>().c_str(), &u->Number) || u->Number <= 0)
    return *error = "object.des: '" + des->get<std::string>() +
                    "' is no asteroid number (only numbered asteroids update a catalog)",
           false;
  if (!object.contains("orbit") || !object["orbit"].is_object())
    return *error = "orbit: missing", false;
  const Json& orbit = object["orbit"];
  double epoch_jd;
  if (!orbit.contains("epoch") || !NumberOf(orbit["epoch"], &epoch_jd))
    return *error = "orbit.epoch: missing or not a number", false;
  u->Epoch = epoch_jd - kJdMinusMjd;
  if (!orbit.contains("elements") || !orbit["elements"].is_array())
    return *error = "orbit.elements: missing", false;
  std::map<std::string, double> elements;
  for (const Json& element : orbit["elements"]) {
    if (!element.is_object() || !element.contains("name") || !element["name"].is_string()) continue;
    double value;
    if (element.contains("value") && NumberOf(element["value"], &value))
      elements[element["name"].get<std::string>()] = value;
  }
  for (const char* name : {"e", "a", "i", "om", "w", "ma", "q", "tp"})
    if (elements.count(name) == 0)
      return *error = std::string("orbit.elements: no '") + name + "' with a value", false;
  u->E = elements["e"], u->A = elements["a"], u->IDeg = elements["i"];
  u->ODeg = elements["om"], u->WDeg = elements["w"], u->MDeg = elements["ma"];
  if (const std::string wrong = CheckElements(u->MDeg, u->WDeg, u->ODeg, u->IDeg, u->E, u->A);
      !wrong.empty())
    return *error = "orbit.elements: " + wrong, false;
  if (const std::string wrong = CheckPerihelion(elements, epoch_jd); !wrong.empty())
    return *error = "orbit.elements: " + wrong, false;
  if (!orbit.contains("covariance") || orbit["covariance"].is_null()) return true;
  const Json& cov = orbit["covariance"];
  double cov_epoch_jd;
  if (!cov.is_object() || !cov.contains("epoch") || !NumberOf(cov["epoch"], &cov_epoch_jd))
    return *error = "orbit.covariance.epoch: missing or not a number", false;
  // The database gives a covariance at another epoch with the elements of that
  // epoch beside it; those are not read here.
  if (std::fabs(cov_epoch_jd - epoch_jd) > 1e-6)
    return *error = "orbit.covariance.epoch: " + std::to_string(cov_epoch_jd) +
                    " is not the orbit's epoch " + std::to_string(epoch_jd) +
                    " (ask the database for the covariance at the orbit's epoch)",
           false;
  if (!cov.contains("labels") || !cov["labels"].is_array() || !cov.contains("data") ||
      !cov["data"].is_array())
    return *error = "orbit.covariance: no labels or data", false;
  const Json& labels = cov["labels"];
  const Json& data = cov["data"];
  const size_t n = labels.size();
  if (data.size() != n) return *error = "orbit.covariance.data: not as many rows as labels", false;
  static const char* const kWanted[OrbitCovariance::kSize] = {"e", "q", "tp", "node", "peri", "i"};
  int index[OrbitCovariance::kSize];
  for (int k = 0; k < OrbitCovariance::kSize; ++k) {
    index[k] = -1;
    for (size_t j = 0; j < n; ++j)
      if (labels[j].is_string() && labels[j].get<std::string>() == kWanted[k])
        index[k] = static_cast<int>(j);
    if (index[k] < 0)
      return *error = std::string("orbit.covariance.labels: no '") + kWanted[k] + "'", false;
  }
  auto covariance = std::make_shared<OrbitCovariance>();
  for (int r = 0; r < OrbitCovariance::kSize; ++r) {
    const Json& row = data[static_cast<size_t>(index[r])];
    if (!row.is_array() || row.size() != n)
      return *error = "orbit.covariance.data: row " + std::to_string(index[r] + 1) +
                      " is not a row of " + std::to_string(n) + " numbers",
             false;
    for (int c = 0; c < OrbitCovariance::kSize; ++c)
      if (!NumberOf(row[static_cast<size_t>(index[c])], &covariance->matrix[r][c]))
        return *error = "orbit.covariance.data: row " + std::to_string(index[r] + 1) + ", column " +
                        std::to_string(index[c] + 1) + ": not a number",
               false;
  }
  for (int k = 0; k < OrbitCovariance::kSize; ++k)
    if (!(covariance->matrix[k][k] >= 0.0))
      return *error =
                 std::string("orbit.covariance.data: a negative variance of '") + kWanted[k] + "'",
             false;
  if (const std::string wrong = CheckCovariance(*covariance, elements, index); !wrong.empty())
    return *error = "orbit.covariance.data: " + wrong, false;
  covariance->e = elements["e"];
  covariance->q_au = elements["q"];
  covariance->tp_mjd = elements["tp"] - kJdMinusMjd;
  u->Covariance = std::move(covariance);
  return true;
}

}  // namespace

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// UTF-16 or UTF-32, by a byte order mark or by the zero bytes of ASCII text.
bool LooksLikeUtf16(const std::string& text) {
  if (text.size() >= 2 &&
      ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')))
    return true;
  return text.size() >= 2 && (text[0] == '\0' || text[1] == '\0');
}

// Each object's keys, to refuse a key given twice (the parser keeps the last
// silently): the first such key and the path of its object.
class DuplicateKeys {
 public:
  bool Event(Json::parse_event_t event, const Json& parsed) {
    using Event = Json::parse_event_t;
    if (!found_.empty()) return true;
    if (event == Event::object_start || event == Event::array_start) {
      Enter();
      levels_.push_back({event == Event::object_start, {}, "", 0});
    } else if (event == Event::object_end || event == Event::array_end) {
      if (!levels_.empty()) levels_.pop_back();
    } else if (event == Event::key && !levels_.empty()) {
      Level& level = levels_.back();
      level.key = parsed.get<std::string>();
      if (!level.keys.insert(level.key).second) {
        found_ = level.key;
        levels_.back().key.clear();
        path_ = Path();
      }
    } else if (event == Event::value) {
      Enter();
    }
    return true;
  }
  const std::string& Found() const { return found_; }
  // The object of the top-level array that holds it (from 1), 1 for a lone object.
  size_t Object() const { return object_; }
  const std::string& Where() const { return path_; }

 private:
  struct Level {
    bool object;
    std::set<std::string> keys;
    std::string key;
    size_t items;
  };
  void Enter() {
    if (!levels_.empty() && !levels_.back().object) ++levels_.back().items;
  }
  std::string Path() {
    std::string path;
    const size_t first = !levels_.empty() && !levels_[0].object ? 1 : 0;
    object_ = first == 1 ? levels_[0].items : 1;
    for (size_t k = first; k < levels_.size(); ++k) {
      if (levels_[k].object) {
        if (levels_[k].key.empty()) continue;
        path += (path.empty() ? "" : ".") + levels_[k].key;
      } else {
        path += "[" + std::to_string(levels_[k].items) + "]";
      }
    }
    return path;
  }
  std::vector<Level> levels_;
  std::string found_, path_;
  size_t object_ = 1;
};

}  // namespace

bool LooksLikeJson(const std::string& text) {
  // A byte order mark, UTF-16 and a leading comment are JSON's mistakes, not
  // the table's: the JSON reader names them.
  if (LooksLikeUtf16(text)) {
    const size_t first = text.find_first_not_of(std::string(" \t\r\n\xFF\xFE\0", 7));
    return first != std::string::npos && (text[first] == '{' || text[first] == '[');
  }
  const size_t from = text.compare(0, 3, kUtf8Bom) == 0 ? 3 : 0;
  const size_t first = text.find_first_not_of(" \t\r\n", from);
  return first != std::string::npos &&
         (text[first] == '{' || text[first] == '[' || text.compare(first, 2, "//") == 0 ||
          text.compare(first, 2, "/*") == 0);
}

Status ReadSbdbOrbits(const std::string& text, std::vector<OrbitUpdate>* out) {
  if (LooksLikeUtf16(text))
    return Status::Failure(StatusCode::kBadRecord,
                           "not UTF-8 (UTF-16 or UTF-32: save it as UTF-8)");
  // The parser passes over a UTF-8 byte order mark; comments are refused.
  DuplicateKeys keys;
  Json all;
  try {
    all = Json::parse(
        text,
        [&keys](int, Json::parse_event_t event, Json& parsed) { return keys.Event(event, parsed); },
        true, false);
  } catch (const Json::parse_error& e) {
    const size_t at = e.byte > 0 ? e.byte - 1 : 0;
    const bool comment = at < text.size() && text[at] == '/';
    return Status::Failure(
        StatusCode::kBadRecord,
        comment ? "not valid JSON: a comment at byte " + std::to_string(at + 1) + " (JSON has none)"
                : std::string("not valid JSON"));
  } catch (const Json::out_of_range&) {
    // A number beyond the double range ("1e999") stops the parser, which throws.
    return Status::Failure(StatusCode::kBadRecord,
                           "not valid JSON: a number beyond the range of a double");
  } catch (const Json::exception&) {
    return Status::Failure(StatusCode::kBadRecord, "not valid JSON");
  }
  if (!keys.Found().empty()) {
    return Status::Failure(StatusCode::kBadRecord,
                           (keys.Where().empty() ? std::string() : keys.Where() + ": ") +
                               "the key '" + keys.Found() + "' twice (each key once)")
        .AtItem("object", keys.Object());
  }
  const bool many = all.is_array();
  const size_t count = many ? all.size() : 1;
  for (size_t k = 0; k < count; ++k) {
    const Json& object = many ? all[k] : all;
    OrbitUpdate u;
    std::string why;
    if (!object.is_object() || !ReadObject(object, &u, &why))
      return Status::Failure(StatusCode::kBadRecord, why.empty() ? "not an object" : why)
          .AtItem("object", k + 1);
    out->push_back(std::move(u));
  }
  return Status();
}
