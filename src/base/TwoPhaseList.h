// A container of owned records in two phases: while building, records are
// prepended; Freeze then moves them, newest first, into an indexed array.
#pragma once

#include <memory>
#include <vector>

template <typename T>
class TwoPhaseList {
 public:
  TwoPhaseList() = default;
  TwoPhaseList(const TwoPhaseList&) = delete;
  TwoPhaseList& operator=(const TwoPhaseList&) = delete;

  /// Building: takes ownership and puts the record first.
  T* Prepend(std::unique_ptr<T> record) {
    T* raw = record.get();
    building_.push_back(std::move(record));
    return raw;
  }
  /// Moves the records into the array, most recently added first. Later calls
  /// add whatever was prepended since, after the records already frozen.
  void Freeze() {
    for (auto it = building_.rbegin(); it != building_.rend(); ++it)
      array_.push_back(std::move(*it));
    building_.clear();
    frozen_ = true;
  }
  bool IsFrozen() const { return frozen_; }
  /// The frozen count (0 before freezing).
  int Count() const { return static_cast<int>(array_.size()); }
  /// The i-th frozen record, or null.
  T* Item(int i) const { return i >= 0 && i < Count() ? array_[i].get() : nullptr; }

  /// Takes the records still being built, oldest first.
  std::vector<std::unique_ptr<T>> TakeBuilding() {
    std::vector<std::unique_ptr<T>> taken = std::move(building_);
    building_.clear();
    return taken;
  }
  /// Visits the records still being built, newest first.
  template <typename F>
  T* FindBuilding(F&& match) const {
    for (auto it = building_.rbegin(); it != building_.rend(); ++it)
      if (match(**it)) return it->get();
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<T>> building_;  // oldest first; the list head is the back
  std::vector<std::unique_ptr<T>> array_;
  bool frozen_ = false;
};
