#include "config/ZEDParameterTable.h"

#include <string_view>

#include "base/ZEDModule.h"

namespace {

template <typename Map>
auto FindIn(const Map& map, const char* name) {
  return map.find(std::string_view(name ? name : ""));
}

}  // namespace

int ZEDParameterTable::Declare(const char* name, int type) {
  if (type < 0 || type > 2) return 1;
  if (FindDeclaration(name)) return 2;
  declarations_.emplace(name, Declaration{name, type});
  return 0;
}

const ZEDParameterTable::Declaration* ZEDParameterTable::FindDeclaration(const char* name) const {
  const auto found = FindIn(declarations_, name);
  return found == declarations_.end() ? nullptr : &found->second;
}

bool ZEDParameterTable::HasValue(const char* name) const {
  return FindIn(ints_, name) != ints_.end() || FindIn(doubles_, name) != doubles_.end() ||
         FindIn(strings_, name) != strings_.end();
}

void ZEDParameterTable::AddInt(const char* name, int32_t value) { ints_[name] = value; }

void ZEDParameterTable::AddDouble(const char* name, double value) { doubles_[name] = value; }

void ZEDParameterTable::AddString(const char* name, const char* value) {
  strings_[name] = value ? value : "";
}

int ZEDParameterTable::GetInt(const char* name, int32_t* value) const {
  const auto found = FindIn(ints_, name);
  if (found == ints_.end()) return 1;
  *value = found->second;
  return 0;
}

int ZEDParameterTable::GetDouble(const char* name, double* value) const {
  const auto found = FindIn(doubles_, name);
  if (found == doubles_.end()) return 1;
  *value = found->second;
  return 0;
}

int ZEDParameterTable::GetString(const char* name, char* value) const {
  const auto found = FindIn(strings_, name);
  if (found == strings_.end()) return 1;
  CopyBounded(value, kLineBufferSize, found->second.c_str());
  return 0;
}
