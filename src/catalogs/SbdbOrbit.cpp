#include "catalogs/SbdbOrbit.h"

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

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
  covariance->e = elements["e"];
  covariance->q_au = elements["q"];
  covariance->tp_mjd = elements["tp"] - kJdMinusMjd;
  u->Covariance = std::move(covariance);
  return true;
}

}  // namespace

bool LooksLikeJson(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string::npos && (text[first] == '{' || text[first] == '[');
}

Status ReadSbdbOrbits(const std::string& text, std::vector<OrbitUpdate>* out) {
  const Json all = Json::parse(text, nullptr, false);
  if (all.is_discarded()) return Status::Failure(StatusCode::kBadRecord, "not valid JSON");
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
