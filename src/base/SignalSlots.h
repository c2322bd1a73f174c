// A fixed table of entries that a signal handler may read while threads take
// and release them: no lock, no allocation (a handler may use neither).
#pragma once

#include <atomic>

template <typename Entry, int N>
class SignalSlots {
 public:
  /// Takes a free slot, lets `fill` write its entry, then publishes it: the
  /// slot's index, or -1 when every slot is taken.
  template <typename Fill>
  int Take(Fill&& fill) {
    for (int i = 0; i < N; ++i) {
      bool expected = false;
      if (!slots_[i].taken.compare_exchange_strong(expected, true)) continue;
      fill(slots_[i].entry);
      slots_[i].ready.store(true);
      return i;
    }
    return -1;
  }
  /// Frees a slot Take gave (-1: none).
  void Release(int slot) {
    if (slot < 0) return;
    slots_[slot].ready.store(false);
    slots_[slot].taken.store(false);
  }
  /// Calls visit(entry) for every published entry; safe in a handler.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const Slot& s : slots_)
      if (s.ready.load()) visit(s.entry);
  }
  /// The first published entry that `match` accepts, or null; safe in a handler.
  template <typename Match>
  const Entry* Find(Match&& match) const {
    for (const Slot& s : slots_)
      if (s.ready.load() && match(s.entry)) return &s.entry;
    return nullptr;
  }

 private:
  struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> ready{false};
    Entry entry{};
  };
  Slot slots_[N];
};
