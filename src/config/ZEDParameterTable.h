// Typed name-value table that one configuration file is read into: the declared
// names with their types, and the values read (at most one per name: the reader
// refuses a second).
#pragma once

#include <cstdint>
#include <map>
#include <string>

class ZEDParameterTable {
 public:
  struct Declaration {
    std::string name;
    int type;  // 0 int, 1 double, 2 string
  };

  /// 1 if type is outside 0..2, 2 if the name is declared already, else 0.
  int Declare(const char* name, int type);
  const Declaration* FindDeclaration(const char* name) const;
  bool HasValue(const char* name) const;

  /// A value for a name that has one already replaces it.
  void AddInt(const char* name, int32_t value);
  void AddDouble(const char* name, double value);
  void AddString(const char* name, const char* value);

  /// 0 and the value copied, or 1 with the destination untouched.
  int GetInt(const char* name, int32_t* value) const;
  int GetDouble(const char* name, double* value) const;
  /// Copies into a buffer of at least 1024 bytes.
  int GetString(const char* name, char* value) const;

 private:
  std::map<std::string, Declaration, std::less<>> declarations_;
  std::map<std::string, int32_t, std::less<>> ints_;
  std::map<std::string, double, std::less<>> doubles_;
  std::map<std::string, std::string, std::less<>> strings_;
};
