#include "config/ZEDParameterTable.h"

#include <cstring>

#include "shell/ZEDModule.h"

namespace {

template <typename Node, typename FreeValue>
void FreeList(Node* head, FreeValue free_value) {
  while (head) {
    Node* next = head->next;
    delete[] head->name;
    free_value(head);
    delete head;
    head = next;
  }
}

}  // namespace

ZEDParameterTable::~ZEDParameterTable() {
  auto nothing = [](auto*) {};
  FreeList(declarations_, nothing);
  FreeList(ints_, nothing);
  FreeList(doubles_, nothing);
  FreeList(strings_, [](Value<char*>* v) { delete[] v->value; });
}

int ZEDParameterTable::Declare(const char* name, int type) {
  if (type < 0 || type > 2) return 1;
  if (FindDeclaration(name)) return 2;
  declarations_ = new Declaration{CopyString(name), type, declarations_};
  return 0;
}

const ZEDParameterTable::Declaration* ZEDParameterTable::FindDeclaration(
    const char* name) const {
  for (const Declaration* d = declarations_; d; d = d->next) {
    if (std::strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

template <typename T>
const ZEDParameterTable::Value<T>* ZEDParameterTable::Find(const Value<T>* head,
                                                          const char* name) {
  for (const Value<T>* v = head; v; v = v->next) {
    if (std::strcmp(v->name, name) == 0) return v;
  }
  return nullptr;
}

bool ZEDParameterTable::HasValue(const char* name) const {
  return Find(ints_, name) || Find(doubles_, name) || Find(strings_, name);
}

void ZEDParameterTable::AddInt(const char* name, int32_t value) {
  ints_ = new Value<int32_t>{CopyString(name), value, ints_};
}

void ZEDParameterTable::AddDouble(const char* name, double value) {
  doubles_ = new Value<double>{CopyString(name), value, doubles_};
}

void ZEDParameterTable::AddString(const char* name, const char* value) {
  strings_ = new Value<char*>{CopyString(name), CopyString(value), strings_};
}

int ZEDParameterTable::GetInt(const char* name, int32_t* value) const {
  const auto* v = Find(ints_, name);
  if (!v) return 1;
  *value = v->value;
  return 0;
}

int ZEDParameterTable::GetDouble(const char* name, double* value) const {
  const auto* v = Find(doubles_, name);
  if (!v) return 1;
  *value = v->value;
  return 0;
}

int ZEDParameterTable::GetString(const char* name, char* value) const {
  const auto* v = Find(strings_, name);
  if (!v) return 1;
  CopyBounded(value, kLineBufferSize, v->value);
  return 0;
}
