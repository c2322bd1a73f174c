// The orbits' states one calculation carries to the next: each integrated
// asteroid's state at the period's end, so that a later run of the same catalog
// starts its orbits there instead of at their epochs (docs/file-formats.md).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/Status.h"
#include "ephem/UMAstOrbCalc.h"

struct AsteroidRecord;

/// What makes a catalog record the one a state was integrated from: FNV-1a
/// (64 bits) of its number and the bits of its elements and epoch. A changed
/// record (new elements, a new epoch) has another identity.
uint64_t OrbitRecordIdentity(const AsteroidRecord& asteroid);

/// One asteroid's state: y[1..6] in the integration frame of the model (J2000
/// ecliptic; heliocentric for the planets model, barycentric for the full one),
/// AU and AU/day, at t_et (MJD, ET).
struct CarriedState {
  int32_t number = 0;
  uint64_t identity = 0;
  double t_et = 0;
  double y[7] = {};
};

/// The first line of an orbit states file of the model.
std::string OrbitStatesHeader(ForceModel model);

/// The states of a file, found by asteroid number and record identity.
class OrbitStates {
 public:
  /// Reads `path`, written under `model`: ok, or the file and the line of the
  /// first fault (a file of another model, a line that breaks the layout, a
  /// value that is not finite, an asteroid and record given twice).
  Status Read(const std::string& path, ForceModel model);
  /// The state of the record, or null when the file holds none for it.
  const CarriedState* Find(int32_t number, uint64_t identity) const;
  size_t Count() const { return states_.size(); }
  /// Counts an asteroid started from its state (from any thread); how many were.
  void CountUse() const { used_.fetch_add(1, std::memory_order_relaxed); }
  size_t Used() const { return used_.load(std::memory_order_relaxed); }

 private:
  mutable std::atomic<size_t> used_{0};
  std::map<std::pair<int32_t, uint64_t>, CarriedState> states_;
};

/// The states a calculation reaches, taken from its worker threads.
class OrbitStateSink {
 public:
  void Add(const CarriedState& state);
  /// Writes them, in number and identity order, to `path` through a
  /// ReplacingFile: a run that fails or is stopped part-way leaves the old
  /// file whole. Ok, or kCannotWrite naming the file and why.
  Status Write(const std::string& path, ForceModel model);
  size_t Count() const { return states_.size(); }

 private:
  std::mutex mutex_;
  std::vector<CarriedState> states_;
};
