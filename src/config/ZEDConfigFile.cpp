#include "config/ZEDConfigFile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Detail texts hold a path and a whole line, each up to 1023 characters.
constexpr int kDetailSize = 3 * kLineBufferSize;

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

const char* ZEDModuleConfigReader::GetMessageText(int code) {
  switch (code) {
    case 0: return "No error\n";
    case 1: return "Parse error:";
    case 2: return "Wrong parameter type:";
    case 3: return "Parameter not found:";
    case 4: return "Parameter exists:";
    case 5: return "Wrong parameter value:";
    case 6: return "";
    case 7: return "Wrong type:";
    default: return ZEDModule::GetMessageText(code);
  }
}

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
  *value = static_cast<int32_t>(acc);
  return true;
}

bool ParseDoubleField(const char* text, double* value) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text) return false;
  *value = v;
  return true;
}

ZEDConfigFile::ZEDConfigFile(ZEDModuleInterface* parent, const char* path)
    : file_(new TextInputFile(path)), reader_(new ZEDModuleConfigReader(parent)) {}

ZEDConfigFile::~ZEDConfigFile() {
  delete file_;
  delete reader_;
}

int ZEDConfigFile::Read(ZEDParameterTable* table) {
  char detail[kDetailSize];
  if (file_->Open() != kFileOk) {
    std::snprintf(detail, sizeof detail, "File %s not found\n", file_->GetPath());
    reader_->Error(ZEDModuleConfigReader::kFileNotFound, detail, nullptr);
    return ZEDModuleConfigReader::kFileNotFound;
  }
  char line[kLineBufferSize];
  int result = 0;
  while (result == 0 && file_->ReadLine(line, sizeof line) == kFileOk) {
    result = ReadLine(table, line);
  }
  file_->Close();
  return result;
}

int ZEDConfigFile::ReadLine(ZEDParameterTable* table, const char* line) {
  if (line[0] == '#' || std::strcmp(line, "\n") == 0) return 0;

  char tokens[3][kLineBufferSize];
  int count = 0;
  for (const char* p = line; *p;) {
    while (IsBlank(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !IsBlank(*p)) ++p;
    if (count < 3) {
      size_t n = static_cast<size_t>(p - start);  // < kLineBufferSize: the line is bounded
      std::memcpy(tokens[count], start, n);
      tokens[count][n] = '\0';
    }
    ++count;
  }

  const char* path = file_->GetPath();
  char detail[kDetailSize];
  auto fail = [&](int code) {
    reader_->Error(code, detail, nullptr);
    return code;
  };
  if (count != 3) {
    std::snprintf(detail, sizeof detail, "File %s String `%s`\n", path, line);
    return fail(ZEDModuleConfigReader::kParseError);
  }
  const char* type_word = tokens[0];
  const char* name = tokens[1];
  const char* value = tokens[2];
  const ZEDParameterTable::Declaration* declaration = table->FindDeclaration(name);
  if (!declaration) {
    std::snprintf(detail, sizeof detail, "File %s Parameter name `%s`\n", path, name);
    return fail(ZEDModuleConfigReader::kParameterNotFound);
  }
  if (table->HasValue(name)) {
    std::snprintf(detail, sizeof detail, "File %s Parameter name `%s`\n", path, name);
    return fail(ZEDModuleConfigReader::kParameterExists);
  }

  static const char* const kTypeWords[] = {"int", "double", "string"};
  int type = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::strcmp(type_word, kTypeWords[i]) == 0) type = i;
  }
  if (type < 0) {
    std::snprintf(detail, sizeof detail, "File %s Parameter type `%s`\n", path, type_word);
    return fail(ZEDModuleConfigReader::kWrongParameterType);
  }
  if (declaration->type != type) {
    std::snprintf(detail, sizeof detail, "File %s Parameter name `%s` is not %s.\n", path, name,
                  type == 0 ? "integer" : kTypeWords[type]);
    return fail(ZEDModuleConfigReader::kWrongType);
  }
  if (type == 0) {
    int32_t v;
    if (!ParseIntField(value, &v)) {
      std::snprintf(detail, sizeof detail,
                    "File %s Parameter name `%s` Value `%s` is not integer.\n", path, name, value);
      return fail(ZEDModuleConfigReader::kWrongParameterValue);
    }
    table->AddInt(name, v);
  } else if (type == 1) {
    double v;
    if (!ParseDoubleField(value, &v)) {
      std::snprintf(detail, sizeof detail,
                    "File %s Parameter name `%s` Value `%s` is not double.\n", path, name, value);
      return fail(ZEDModuleConfigReader::kWrongParameterValue);
    }
    table->AddDouble(name, v);
  } else {
    table->AddString(name, value);
  }
  return 0;
}
