#include "astro/TimeZone.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "astro/Constants.h"
#include "base/FileBase.h"

namespace {

std::string ZoneFolder() {
  const char* folder = std::getenv("TZDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/usr/share/zoneinfo";
}

}  // namespace

bool IsKnownTimeZone(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return false;
  for (char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-' || c == '+';
    if (!allowed) return false;
  }
  // A zone file (a regular file: a FIFO would hold the open for ever) starts
  // with the magic "TZif".
  std::string why;
  gsl::owner<FILE*> file = OpenRegularInputStream(ZoneFolder() + "/" + name, &why);
  if (file == nullptr) return false;
  char magic[4] = {};
  const bool tzif = std::fread(magic, 1, sizeof magic, file) == sizeof magic && magic[0] == 'T' &&
                    magic[1] == 'Z' && magic[2] == 'i' && magic[3] == 'f';
  std::fclose(file);
  return tzif;
}

std::string LocalTimeText(const std::string& name, double mjd_ut) {
  if (!IsKnownTimeZone(name) || !std::isfinite(mjd_ut)) return "";
  const double seconds = std::floor((mjd_ut - kMjdOfUnixEpoch) * kSecondsPerDay + 0.5);
  if (!(std::fabs(seconds) < 1e15)) return "";
  const auto when = static_cast<time_t>(seconds);
  const char* old = std::getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  setenv("TZ", (":" + name).c_str(), 1);
  tzset();
  struct tm civil {};
  char text[64] = "";
  if (localtime_r(&when, &civil) != nullptr)
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S %Z", &civil);
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  return text;
}
