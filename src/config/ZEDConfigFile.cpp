#include "config/ZEDConfigFile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/TextFields.h"

namespace {

// Detail texts hold a path and a whole line, each up to 1023 characters.
constexpr int kDetailSize = 3 * kLineBufferSize;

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

ZEDConfigFile::ZEDConfigFile(ZEDModuleInterface* parent, const char* path)
    : file_(std::make_unique<TextInputFile>(path)),
      reader_(std::make_unique<ZEDModuleConfigReader>(parent)) {}

ZEDConfigFile::~ZEDConfigFile() = default;

int ZEDConfigFile::Read(ZEDParameterTable* table) {
  char detail[kDetailSize];
  if (file_->Open() != kFileOk) {
    std::snprintf(detail, sizeof detail, "File %s not found\n", file_->GetPath());
    reader_->Error(ZEDModuleConfigReader::kFileNotFound, detail, nullptr);
    reader_->FileError(file_->GetPath(), file_->GetOpenError());
    return ZEDModuleConfigReader::kFileNotFound;
  }
  char line[kLineBufferSize];
  int result = 0;
  // A line longer than the buffer comes in pieces: only a line end starts the next line.
  int number = 1;
  while (result == 0 && file_->ReadLine(line, sizeof line) == kFileOk) {
    result = ReadLine(table, line);
    if (result != 0) {
      char where[32];
      std::snprintf(where, sizeof where, "line %d", number);
      reader_->FileError(file_->GetPath(), where);
    }
    const size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') ++number;
  }
  file_->Close();
  return result;
}

int ZEDConfigFile::ReadLine(ZEDParameterTable* table, const char* line) {
  if (IsSkippedLine(line)) return 0;
  TextFields tokens(line, 4);
  const int count = tokens.Count();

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
