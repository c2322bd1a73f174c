#include "starcat/StarNames.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/TextFields.h"
#include "starcat/StarCatalogFile.h"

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
  return NamesPathBeside(star_catalog_path);
}

Status StarNames::Read(const std::string& path) {
  return ForEachTableLine(path, [this](const std::string& line) -> std::string {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
      const size_t tab = line.find('\t', from);
      fields.push_back(
          line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    long catalogue = 0, star = 0, hd = 0, sao = 0, hr = 0;
    StarId id;
    // The first field is a catalogue byte of the 27-byte catalog, or a kind of
    // catalogue number ("HIP", "TYC", "UCAC4", "Gaia DR3").
    int kind = -1;
    for (int k = kStarIdHip; k < kStarIdKinds; ++k)
      if (!fields.empty() && fields[0] == StarIdKindName(k)) kind = k;
    const bool numbers_ok =
        (fields.size() == 5 || fields.size() == 7) && WholeNumber(fields[2], 0, INT32_MAX, &hd) &&
        (fields.size() == 5 ||
         (WholeNumber(fields[5], 0, INT32_MAX, &sao) && WholeNumber(fields[6], 0, INT32_MAX, &hr)));
    if (numbers_ok && kind < 0 && WholeNumber(fields[0], 0, UINT8_MAX, &catalogue) &&
        WholeNumber(fields[1], INT32_MIN, INT32_MAX, &star)) {
      id = LegacyStarId(static_cast<uint8_t>(catalogue), static_cast<int32_t>(star));
    } else if (numbers_ok && kind > 0 && !fields[1].empty() &&
               fields[1].find_first_not_of("0123456789") == std::string::npos &&
               fields[1].size() <= 19) {
      id.Kind = static_cast<uint8_t>(kind);
      id.Number = std::stoull(fields[1]);
    } else {
      return "expected catalogue, number, HD number, Bayer designation and name separated by "
             "tabs";
    }
    Identity& identity = stars_[id];
    identity.hd = static_cast<int32_t>(hd);
    identity.sao = static_cast<int32_t>(sao);
    identity.bayer = fields[3];
    identity.name = fields[4];
    return "";
  });
}

std::string StarNames::Designation(const StarId& id) const {
  // A component bears its system's names.
  const auto found = stars_.find(StarSystemOf(id));
  if (found == stars_.end()) return "";
  const Identity& identity = found->second;
  std::string out;
  auto add = [&out](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += ' ';
    out += part;
  };
  if (identity.hd > 0) add("HD " + std::to_string(identity.hd));
  if (identity.sao > 0) add("SAO " + std::to_string(identity.sao));
  add(identity.bayer);
  add(identity.name);
  return out;
}

std::vector<StarId> StarNames::Find(const std::string& words) const {
  auto padded = [](const std::string& text) {
    std::string out = " ";
    for (char c : text) {
      const bool blank = c == ' ' || c == '\t';
      if (blank && out.back() == ' ') continue;
      out += blank ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (out.back() != ' ') out += ' ';
    return out;
  };
  const std::string wanted = padded(words);
  std::vector<StarId> found;
  if (wanted == " ") return found;
  for (const auto& star : stars_)
    if (padded(Designation(star.first)).find(wanted) != std::string::npos)
      found.push_back(star.first);
  return found;
}
