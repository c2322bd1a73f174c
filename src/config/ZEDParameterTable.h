// Typed name-value table that one configuration file is read into: the declared
// names with their types, and the values read. Lists are newest first.
#pragma once

#include <cstdint>

class ZEDParameterTable {
 public:
  struct Declaration {
    char* name;
    int type;  // 0 int, 1 double, 2 string
    Declaration* next;
  };

  ZEDParameterTable() = default;
  ~ZEDParameterTable();
  ZEDParameterTable(const ZEDParameterTable&) = delete;
  ZEDParameterTable& operator=(const ZEDParameterTable&) = delete;

  /// 1 if type is outside 0..2, 2 if the name is declared already, else 0.
  int Declare(const char* name, int type);
  const Declaration* FindDeclaration(const char* name) const;
  bool HasValue(const char* name) const;

  void AddInt(const char* name, int32_t value);
  void AddDouble(const char* name, double value);
  void AddString(const char* name, const char* value);

  /// 0 and the value copied, or 1 with the destination untouched.
  int GetInt(const char* name, int32_t* value) const;
  int GetDouble(const char* name, double* value) const;
  /// Copies into a buffer of at least 1024 bytes.
  int GetString(const char* name, char* value) const;

 private:
  template <typename T>
  struct Value {
    char* name;
    T value;
    Value* next;
  };
  template <typename T>
  static const Value<T>* Find(const Value<T>* head, const char* name);

  Declaration* declarations_ = nullptr;
  Value<int32_t>* ints_ = nullptr;
  Value<double>* doubles_ = nullptr;
  Value<char*>* strings_ = nullptr;
};
