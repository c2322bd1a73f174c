// A container made on first request.
#pragma once

#include <memory>

template <typename T, typename... Args>
T* Lazy(std::unique_ptr<T>& slot, Args... args) {
  if (!slot) slot = std::make_unique<T>(args...);
  return slot.get();
}
