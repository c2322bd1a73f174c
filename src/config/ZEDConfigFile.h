// Reader of one configuration file of typed lines "type name value" into a
// ZEDParameterTable, reporting the first error under the reader module's name.
#pragma once

#include <cstdint>
#include <memory>

#include "base/FileBase.h"
#include "base/ZEDModule.h"
#include "config/ZEDParameterTable.h"

class ZEDModuleConfigReader : public ZEDModule {
 public:
  enum Code {
    kNoError = 0,
    kParseError = 1,
    kWrongParameterType = 2,
    kParameterNotFound = 3,
    kParameterExists = 4,
    kWrongParameterValue = 5,
    kFileNotFound = 6,
    kWrongType = 7,
  };
  explicit ZEDModuleConfigReader(ZEDModuleInterface* parent)
      : ZEDModule("ZEDModuleConfigReader", parent) {}
  const char* GetMessageText(int code) override;
};

class ZEDConfigFile {
 public:
  ZEDConfigFile(ZEDModuleInterface* parent, const char* path);
  ~ZEDConfigFile();
  ZEDConfigFile(const ZEDConfigFile&) = delete;
  ZEDConfigFile& operator=(const ZEDConfigFile&) = delete;

  /// Reads the whole file into `table` (declarations made already); 0, or the
  /// code of the first error, which has been reported.
  int Read(ZEDParameterTable* table);

 private:
  int ReadLine(ZEDParameterTable* table, const char* line);

  std::unique_ptr<TextInputFile> file_;
  std::unique_ptr<ZEDModuleConfigReader> reader_;
};
