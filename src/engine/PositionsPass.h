// The per-site processing as one pass over the events: each event asks the
// site index which sites it may reach and computes only those sites' entries
// (SiteProcessing::EntryFor, unchanged), on several threads; the events no
// site takes are let go at once. The result does not depend on the threads:
// each event's entries and messages are kept with its place in the pass and
// handed back in that order.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Status.h"
#include "engine/SiteIndex.h"
#include "ephem/JplEphemeris.h"
#include "events/OccultationEvent.h"

class ZEDModuleInterface;
struct SiteRecord;

class PositionsPass {
 public:
  /// What one event gave: its entries and the messages of their computations,
  /// each with the site's index.
  struct Taken {
    OccultationEvent* event = nullptr;
    long seq = 0;  // its place in the pass, from 0
    std::vector<std::pair<int, SiteEntry>> entries;
    std::vector<std::pair<int, std::string>> logs;
  };

  /// The sites (lent, in the order of their indices); `ephemeris` (lent) is this
  /// thread's handle, the other threads open their own from `ephemeris_path`.
  PositionsPass(ZEDModuleInterface* parent, JplEphemeris* ephemeris, const char* ephemeris_path,
                std::vector<SiteRecord*> sites, int threads);
  ~PositionsPass();
  PositionsPass(const PositionsPass&) = delete;
  PositionsPass& operator=(const PositionsPass&) = delete;

  /// The next event, lent: it must live until Finish.
  void Add(OccultationEvent* event);
  /// The next event, owned: kept (TakeOwned) only when some site takes it.
  void Add(std::unique_ptr<OccultationEvent> event);
  /// Computes what is still waiting.
  void Finish();

  /// The events some site took, in the order of the pass.
  std::vector<Taken>& Results() { return taken_; }
  /// The owned events some site took, in the order of the pass.
  std::vector<std::unique_ptr<OccultationEvent>> TakeOwned() { return std::move(owned_kept_); }
  long Count() const { return count_; }
  /// The smallest index of a site whose computation met a damaged ephemeris
  /// record (the index's own search counts as the first site's), or -1; the damage.
  int DamagedSite() const { return damaged_site_; }
  const Status& Damage() const { return damage_; }
  /// The threads that worked.
  int Threads() const { return static_cast<int>(handles_.size()) + 1; }

 private:
  struct Pending {
    OccultationEvent* event;
    std::unique_ptr<OccultationEvent> owned;
    long seq;
  };
  void Flush();
  // One event's work on the thread of `ephemeris`.
  void Work(JplEphemeris* ephemeris, const Pending& p, Taken* out, int* damaged_site,
            Status* damage);

  ZEDModuleInterface* parent_;
  JplEphemeris* ephemeris_;
  std::vector<EphemerisHandle> handles_;  // the other threads'
  std::vector<SiteRecord*> sites_;
  SiteIndex index_;
  std::vector<Pending> pending_;
  size_t chunk_;
  std::vector<Taken> taken_;
  std::vector<std::unique_ptr<OccultationEvent>> owned_kept_;
  long count_ = 0;
  int damaged_site_ = -1;
  Status damage_;
};
