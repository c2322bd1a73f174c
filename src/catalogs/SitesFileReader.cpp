#include "catalogs/SitesFileReader.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  *value = std::strtod(*p, &end);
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

SitesFileReader::SitesFileReader(UMSitesDataReaderView* view, const char* path)
    : module_("UMModuleSitesDataReader", view, kMessages), file_(path) {}

int SitesFileReader::ParseSiteLine(SiteList* list, const char* line, int line_number) {
  char where[64];
  std::snprintf(where, sizeof where, "Line %d.\n", line_number);
  TextFields f(line, kColumns + 3);
  auto fail = [&](int code) { return module_.Error(code, where, nullptr), code; };
  // The 15th column, a time zone (or - for none), and the 16th, the height, are optional.
  if (f.Count() < kColumns || f.Count() > kColumns + 2) return fail(kBadFieldCount);
  auto site = std::make_unique<SiteRecord>();
  site->SiteName = f[0];
  site->EMail = f[1];
  if (!ParseUnsignedField(f[2], &site->OutputTypes)) return fail(kOutputTypes);
  if (!ParseUnsignedField(f[3], &site->SortTypes)) return fail(kOutputTypes + 1);
  if (ParseAngle(f[4], &site->Longitude) != 0) return fail(kOutputTypes + 2);
  if (ParseAngle(f[5], &site->Latitude) != 0) return fail(kOutputTypes + 3);
  if (!ParseDoubleField(f[6], &site->MaxDistance)) return fail(kOutputTypes + 4);
  if (!ParseFloatField(f[7], &site->MaxStarMagnitude)) return fail(kOutputTypes + 5);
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
