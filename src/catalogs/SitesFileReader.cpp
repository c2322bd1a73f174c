#include "catalogs/SitesFileReader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "astro/Calendar.h"
#include "astro/TimeZone.h"
#include "catalogs/CatalogData.h"
#include "config/TextFields.h"
#include "config/UMParameterView.h"

namespace {

const char* const kMessages[] = {
    "No error\n",
    "Can't open sites file.\n",
    "Read error.\n",
    "Can't read site.\n",
    "Start reading sites file.",
    "Sites file has been read.",
    "*",
    "\n",
    "Output file types.\n",
    "Sort type.\n",
    "Longitude.\n",
    "Latitude.\n",
    "Max distance.\n",
    "Max star magnitude.\n",
    "Min duration.\n",
    "Sun elevation.\n",
    "Min drop.\n",
    "Min probability.\n",
    "Min center probability.\n",
    "Min star elevation.\n",
    "Time zone: not a zone of the tz database (such as Europe/Rome).\n",
    "Height: metres above the ellipsoid, -500 to 9000.\n",
};
enum {
  kCantOpen = 1,
  kReadError = 2,
  kBadFieldCount = 3,
  kStart = 4,
  kDone = 5,
  kEnd = 7,
  kOutputTypes = 8
};
constexpr int kColumns = 14;

bool ScanInt(const char** p, int32_t* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(*p, &end, 10);
  if (end == *p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  *p = end;
  return true;
}

bool ScanDouble(const char** p, double* value) {
  char* end = nullptr;
  *value = DecimalStrtod(*p, &end);
  if (end == *p || !std::isfinite(*value)) return false;
  *p = end;
  return true;
}

bool OnlyBlanksLeft(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  return *p == '\0';
}

}  // namespace

int ParseAngle(const char* text, float* value) {
  const char* degree = std::strchr(text, 'o');
  const char* minute = std::strchr(text, '\'');
  const char* second = std::strchr(text, '"');
  if (!degree && !minute && !second) return ParseFloatField(text, value) ? 0 : 1;
  if (!degree || !minute || !second || degree == text || !(degree < minute && minute < second))
    return 2;
  std::string numbers(text);
  numbers[static_cast<size_t>(degree - text)] = ' ';
  numbers[static_cast<size_t>(minute - text)] = ' ';
  numbers[static_cast<size_t>(second - text)] = ' ';
  // Read like "%d%d%lf": each number starts after the white space that ends the last.
  const char* p = numbers.c_str();
  int32_t d, m;
  double s;
  if (!ScanInt(&p, &d) || !ScanInt(&p, &m) || !ScanDouble(&p, &s) || !OnlyBlanksLeft(p)) return 3;
  double angle = SexagesimalToDecimal(d, m, s);
  // "-0o30'00"" is south or west of zero: the sign of a zero degree part counts too.
  const char* first = text;
  while (*first == ' ' || *first == '\t') ++first;
  if (*first == '-' && angle > 0) angle = -angle;
  *value = static_cast<float>(angle);
  return 0;
}

int ParseSiteAngle(const char* text, bool latitude, float* value) {
  std::string t(text);
  // The degree sign (UTF-8 C2 B0) stands where the program's 'o' does, or ends a
  // decimal angle.
  for (size_t at; (at = t.find("\xC2\xB0")) != std::string::npos;) {
    const bool more = t.find_first_of("'\"", at) != std::string::npos;
    t.replace(at, 2, more ? "o" : "");
  }
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  double sign = 1.0;
  if (!t.empty() && std::isalpha(static_cast<unsigned char>(t.back()))) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(t.back())));
    const char* mine = latitude ? "NS" : "EW";
    if (letter != mine[0] && letter != mine[1]) return 4;
    sign = letter == mine[0] ? 1.0 : -1.0;
    t.pop_back();
    const size_t first = t.find_first_not_of(" \t");
    if (first != std::string::npos && (t[first] == '-' || t[first] == '+')) return 4;
  }
  float angle;
  const int result = ParseAngle(t.c_str(), &angle);
  if (result != 0) return result;
  *value = static_cast<float>(sign * static_cast<double>(angle));
  return 0;
}

namespace {

// "inf", "+inf" or "infinity" in any case, blanks around: no limit.
bool IsNoLimit(const char* text) {
  std::string t(text);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t\r\n");
  const std::string word = a == std::string::npos ? "" : t.substr(a, b - a + 1);
  return word == "inf" || word == "+inf" || word == "infinity";
}

}  // namespace

bool ParseLimitField(const char* text, float* value) {
  if (IsNoLimit(text)) {
    *value = std::numeric_limits<float>::max();
    return true;
  }
  return ParseFloatField(text, value);
}

SitesFileReader::SitesFileReader(UMSitesDataReaderView* view, const char* path)
    : module_("UMModuleSitesDataReader", view, kMessages), file_(path) {}

int SitesFileReader::ParseSiteLine(SiteList* list, const char* line, int line_number) {
  char where[64];
  std::snprintf(where, sizeof where, "Line %d.\n", line_number);
  TextFields f(line, kColumns + 3);
  // A bad column is named by its number and its text.
  auto fail = [&](int code) {
    if (code < kOutputTypes) return module_.Error(code, where, nullptr), code;
    const int column = code - kOutputTypes + 3;
    const std::string text = std::string("Line ") + std::to_string(line_number) + ", column " +
                             std::to_string(column) + ": '" + f[column - 1] + "'.\n";
    return module_.Error(code, text.c_str(), nullptr), code;
  };
  // The 15th column, a time zone (or - for none), and the 16th, the height, are optional.
  if (f.Count() < kColumns || f.Count() > kColumns + 2) return fail(kBadFieldCount);
  auto site = std::make_unique<SiteRecord>();
  site->SiteName = f[0];
  site->EMail = f[1];
  if (!ParseUnsignedField(f[2], &site->OutputTypes)) return fail(kOutputTypes);
  if (!ParseUnsignedField(f[3], &site->SortTypes)) return fail(kOutputTypes + 1);
  if (ParseSiteAngle(f[4], false, &site->Longitude) != 0 || !(std::fabs(site->Longitude) <= 360.0f))
    return fail(kOutputTypes + 2);
  if (ParseSiteAngle(f[5], true, &site->Latitude) != 0 || !(std::fabs(site->Latitude) <= 90.0f))
    return fail(kOutputTypes + 3);
  if (IsNoLimit(f[6])) {
    site->MaxDistance = std::numeric_limits<double>::infinity();
  } else if (!ParseDoubleField(f[6], &site->MaxDistance)) {
    return fail(kOutputTypes + 4);
  }
  if (!ParseLimitField(f[7], &site->MaxStarMagnitude)) return fail(kOutputTypes + 5);
  double* rest[] = {&site->MinDuration,    &site->SunElevation,         &site->MinDrop,
                    &site->MinProbability, &site->MinCenterProbability, &site->MinStarElevation};
  for (int c = 0; c < 6; ++c) {
    if (!ParseDoubleField(f[8 + c], rest[c])) return fail(kOutputTypes + 6 + c);
  }
  if (f.Count() > kColumns && std::strcmp(f[kColumns], "-") != 0) {
    site->TimeZone = f[kColumns];
    if (!IsKnownTimeZone(site->TimeZone)) return fail(kOutputTypes + 12);
  }
  if (f.Count() > kColumns + 1) {
    constexpr double kLowestM = -500.0, kHighestM = 9000.0;
    if (!ParseDoubleField(f[kColumns + 1], &site->HeightM) || !(site->HeightM >= kLowestM) ||
        !(site->HeightM <= kHighestM))
      return fail(kOutputTypes + 13);
  }
  list->Prepend(std::move(site));
  return 0;
}

int SitesFileReader::Run(CatalogData* store) {
  SiteList* list = store->Sites();
  return ReadDataFile(file_, module_, {kCantOpen, kReadError, kStart, kEnd, kDone}, "%d sites.\n",
                      [&](const char* line, int number, int /*taken*/) {
                        return ParseSiteLine(list, line, number) == 0;
                      });
}
