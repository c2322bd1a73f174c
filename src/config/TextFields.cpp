#include "config/TextFields.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/FileBase.h"
#include "base/Owner.h"

namespace {
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Only blanks may follow a number: "30,52" is not 30.
bool OnlyBlanksFrom(const char* p) {
  while (IsBlank(*p)) ++p;
  return *p == '\0';
}

}  // namespace

TextFields::TextFields(const char* line, int limit) {
  for (const char* p = line; *p && static_cast<int>(fields_.size()) < limit;) {
    while (IsBlank(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !IsBlank(*p)) ++p;
    fields_.emplace_back(start, static_cast<size_t>(p - start));
  }
}

bool IsSkippedLine(const char* line) { return line[0] == '#' || std::strcmp(line, "\n") == 0; }

bool ParseIntField(const char* text, int32_t* value) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  // Accumulate as a negative number so that INT32_MIN fits.
  int64_t acc = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    acc = acc * 10 - (*p - '0');
    if (acc < INT32_MIN) return false;
  }
  if (!negative) {
    if (-acc > INT32_MAX) return false;
    acc = -acc;
  }
  if (!OnlyBlanksFrom(p)) return false;
  *value = static_cast<int32_t>(acc);
  return true;
}

bool ParseDoubleField(const char* text, double* value) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || !std::isfinite(v) || !OnlyBlanksFrom(end)) return false;
  *value = v;
  return true;
}

bool ParseUnsignedField(const char* text, uint32_t* value) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  if (*p == '+') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  uint64_t acc = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    acc = acc * 10 + static_cast<uint64_t>(*p - '0');
    if (acc > UINT32_MAX) return false;
  }
  if (!OnlyBlanksFrom(p)) return false;
  *value = static_cast<uint32_t>(acc);
  return true;
}

bool ParseFloatField(const char* text, float* value) {
  char* end = nullptr;
  float v = std::strtof(text, &end);
  if (end == text || !std::isfinite(v) || !OnlyBlanksFrom(end)) return false;
  *value = v;
  return true;
}

Status ForEachTableLine(const std::string& path,
                        const std::function<std::string(const std::string& line)>& check) {
  // A table is a regular file of a sane size, read line by line: a device or a
  // pipe (/dev/zero) would be read for ever into one endless line, and opening a
  // FIFO waits for its writer.
  std::string why;
  gsl::owner<FILE*> in = OpenRegularInputStream(path, &why);
  if (in == nullptr) return Status::Failure(StatusCode::kCannotOpen, why).At(path);
  constexpr long long kMaxTableBytes = 1LL << 30;
  struct stat st;
  if (::fstat(fileno(in), &st) == 0 && st.st_size > kMaxTableBytes) {
    std::fclose(in);
    return Status::Failure(StatusCode::kOutOfRange,
                           std::to_string(st.st_size) + " bytes, more than any such table (1 GB)")
        .At(path);
  }
  Status result;
  std::string line;
  for (long number = 1; result.ok(); ++number) {
    line.clear();
    int c = 0;
    while ((c = std::getc(in)) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF && line.empty()) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string wrong = check(line);
    if (!wrong.empty())
      result =
          Status::Failure(StatusCode::kBadRecord, wrong).At(path, static_cast<uint64_t>(number));
  }
  if (result.ok() && std::ferror(in) != 0)
    result = Status::Failure(StatusCode::kCannotRead, "read error").At(path);
  std::fclose(in);
  return result;
}
