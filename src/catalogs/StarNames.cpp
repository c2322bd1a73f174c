#include "catalogs/StarNames.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/TextFields.h"

namespace {

bool WholeNumber(const std::string& text, long low, long high, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

}  // namespace

std::string StarNames::PathBeside(const std::string& star_catalog_path) {
  const size_t slash = star_catalog_path.find_last_of('/');
  const size_t dot = star_catalog_path.find_last_of('.');
  // A leading dot names a hidden file, not an extension.
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const bool has_extension = dot != std::string::npos && dot > name_start;
  return (has_extension ? star_catalog_path.substr(0, dot) : star_catalog_path) + ".names";
}

bool StarNames::Read(const std::string& path, std::string* error) {
  return ForEachTableLine(path, error, [this](const std::string& line) -> std::string {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
      const size_t tab = line.find('\t', from);
      fields.push_back(
          line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    long catalogue = 0, star = 0, hd = 0;
    if (fields.size() != 5 || !WholeNumber(fields[0], 0, UINT8_MAX, &catalogue) ||
        !WholeNumber(fields[1], INT32_MIN, INT32_MAX, &star) ||
        !WholeNumber(fields[2], 0, INT32_MAX, &hd))
      return "expected catalogue, number, HD number, Bayer designation and name separated by "
             "tabs";
    Identity& identity = stars_[{static_cast<uint8_t>(catalogue), static_cast<int32_t>(star)}];
    identity.hd = static_cast<int32_t>(hd);
    identity.bayer = fields[3];
    identity.name = fields[4];
    return "";
  });
}

std::string StarNames::Designation(uint8_t catalogue, int32_t number) const {
  const auto found = stars_.find({catalogue, number});
  if (found == stars_.end()) return "";
  const Identity& identity = found->second;
  std::string out;
  auto add = [&out](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += ' ';
    out += part;
  };
  if (identity.hd > 0) add("HD " + std::to_string(identity.hd));
  add(identity.bayer);
  add(identity.name);
  return out;
}
