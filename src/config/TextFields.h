// White-space separated fields of one text line, the line rules shared by the
// text files, and the scanf-like conversions of single fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/FileBase.h"
#include "base/Status.h"

/// Splits a line into at most `limit` fields (the count stops there).
class TextFields {
 public:
  TextFields(const char* line, int limit);
  int Count() const { return static_cast<int>(fields_.size()); }
  const char* operator[](int i) const { return fields_[static_cast<size_t>(i)].c_str(); }

 private:
  std::vector<std::string> fields_;
};

/// A comment ('#' in the first column) or a line that is only its line end.
bool IsSkippedLine(const char* line);

/// The longest line the data files' readers take whole (a comment may be long;
/// a megabyte is no line of a sites or updates file).
constexpr size_t kMaxDataLineBytes = 1 << 20;

/// Reads an open text file line by line, whole lines, and calls parse(line,
/// number) with every line that is not skipped, its number counting every line
/// read, until parse returns false. False when parse stopped early or a line is
/// longer than kMaxDataLineBytes (*too_long_line then gets its number).
template <typename File, typename Parse>
bool ForEachDataLine(File& file, Parse parse, int* too_long_line = nullptr) {
  char chunk[1024];
  std::string line;
  int number = 1, length = 0;
  while (file.ReadLine(chunk, sizeof chunk, &length) == 0) {
    // By its length: a NUL byte must not hide the chunk's line end.
    line.append(chunk, static_cast<size_t>(length));
    if (line.size() > kMaxDataLineBytes) {
      if (too_long_line != nullptr) *too_long_line = number;
      return false;
    }
    if (line.back() != '\n' && !file.AtEnd()) continue;  // the rest of a long line
    if (!IsSkippedLine(line.c_str()) && !parse(line.c_str(), number)) return false;
    line.clear();
    ++number;
  }
  return true;
}

/// Reads every data line of an open text file through take(line, number), which
/// returns false on a bad line (having said why); the line, or a line over
/// kMaxDataLineBytes, is then named with the file by `module`'s error
/// `read_error`. 0, or read_error.
template <typename File, typename Module, typename Take>
int ReadEveryDataLine(File& file, Module& module, int read_error, Take take) {
  int result = 0, too_long = 0;
  ForEachDataLine(
      file,
      [&](const char* line, int number) {
        if (take(line, number)) return true;
        module.Error(read_error, nullptr, nullptr);
        module.FileError(file.GetPath(), ("line " + std::to_string(number)).c_str());
        result = read_error;
        return false;
      },
      &too_long);
  if (too_long != 0) {
    module.Error(read_error, nullptr, nullptr);
    module.FileError(file.GetPath(),
                     ("line " + std::to_string(too_long) + ": longer than a megabyte").c_str());
    result = read_error;
  }
  return result;
}

/// The messages of a run over a whole data file (a reader's message codes).
struct DataFileCodes {
  int cant_open, read_error, start, end, done;
};

/// Reads a whole data file: opens it (an error naming the file when it cannot),
/// says it starts, takes every data line through take(line, number, taken) as
/// ReadEveryDataLine does (`taken`: the lines taken before it), says it ended
/// and, with done_format ("%d sites.\n"), how many lines were taken; closes it.
/// 0, cant_open or read_error.
template <typename File, typename Module, typename Take>
int ReadDataFile(File& file, Module& module, const DataFileCodes& codes, const char* done_format,
                 Take take) {
  if (file.Open() != kFileOk) {
    module.Error(codes.cant_open, nullptr, nullptr);
    return module.FileError(file.GetPath(), file.GetOpenError()), codes.cant_open;
  }
  module.Info(codes.start, nullptr, nullptr);
  int taken = 0;
  const int result =
      ReadEveryDataLine(file, module, codes.read_error, [&](const char* line, int number) {
        if (!take(line, number, taken)) return false;
        ++taken;
        return true;
      });
  module.Message(codes.end, nullptr, nullptr);
  char text[64];
  std::snprintf(text, sizeof text, done_format, taken);
  module.Info(codes.done, text, nullptr);
  file.Close();
  return result;
}

/// Reads the text file at `path` line by line, whole lines of any length with a
/// trailing CR dropped, and calls check(line) with every line that is neither
/// empty nor a comment ('#' first); check returns "" or what is wrong with the
/// line. A failure names the file (and the line) when the file cannot be read
/// or a line is wrong.
Status ForEachTableLine(const std::string& path,
                        const std::function<std::string(const std::string& line)>& check);

/// A whole field holds one number: spaces and tabs may stand around it (and a
/// line end after it), nothing else.
/// "%d": optional sign and digits. False when there is no number, it does not
/// fit 32 bits or other characters follow it (hexadecimal "0x10" is no number).
bool ParseIntField(const char* text, int32_t* value);
/// "%u" for bit sets: optional '+' and digits, at most 32 bits; a minus sign is refused.
bool ParseUnsignedField(const char* text, uint32_t* value);
/// A decimal number: optional sign, digits with an optional point (digits on
/// at least one side) and an optional exponent ("-.5", "2004", "1.5e-3").
/// False for anything else (hexadecimal "0x10" and "0x1p+8", "inf", "nan"), a
/// value beyond the double range, or other characters after it.
bool ParseDoubleField(const char* text, double* value);
/// "%f": the same for a float.
bool ParseFloatField(const char* text, float* value);
/// strtod for the program's files and options: leading white space, then only
/// a decimal number as ParseDoubleField takes it. *end is past the number, or
/// at text (and 0 returned) when no decimal number starts there: hexadecimal,
/// "inf" and "nan" are no numbers.
double DecimalStrtod(const char* text, char** end);
