#include "engine/PositionsPass.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "base/RunLog.h"
#include "catalogs/SiteRecord.h"
#include "engine/SitePositions.h"

namespace {

std::vector<const SiteRecord*> Lent(const std::vector<SiteRecord*>& sites) {
  return std::vector<const SiteRecord*>(sites.begin(), sites.end());
}

// Events computed between two hand-overs, per thread: enough to keep the
// threads busy, few enough that the waiting events stay a small part of memory.
constexpr size_t kEventsPerThread = 512;

}  // namespace

PositionsPass::PositionsPass(ZEDModuleInterface* parent, JplEphemeris* ephemeris,
                             const char* ephemeris_path, std::vector<SiteRecord*> sites,
                             int threads)
    : parent_(parent),
      ephemeris_(ephemeris),
      sites_(std::move(sites)),
      index_(Lent(sites_)),
      chunk_(kEventsPerThread * static_cast<size_t>(std::max(1, threads))) {
  // Each thread has its own handle (a handle caches a record). One that cannot
  // be opened, or covers another span than the stage's, leaves its thread out.
  for (int k = 1; k < threads; ++k) {
    try {
      EphemerisHandle handle = OpenEphemerisHandle(ephemeris_path, nullptr, nullptr);
      if (handle == nullptr) break;
      if (handle->start != ephemeris_->start || handle->end != ephemeris_->end) break;
      handles_.push_back(std::move(handle));
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  pending_.reserve(chunk_);
}

PositionsPass::~PositionsPass() = default;

void PositionsPass::Add(OccultationEvent* event) {
  pending_.push_back({event, nullptr, count_++});
  if (pending_.size() >= chunk_) Flush();
}

void PositionsPass::Add(std::unique_ptr<OccultationEvent> event) {
  OccultationEvent* raw = event.get();
  pending_.push_back({raw, std::move(event), count_++});
  if (pending_.size() >= chunk_) Flush();
}

void PositionsPass::Finish() { Flush(); }

void PositionsPass::Work(JplEphemeris* ephemeris, const Pending& p, Taken* out, int* damaged_site,
                         Status* damage) {
  out->event = p.event;
  out->seq = p.seq;
  const bool was_damaged = EphemerisDamaged(ephemeris);
  auto note_damage = [&](int site) {
    if (was_damaged || !EphemerisDamaged(ephemeris)) return;
    if (*damaged_site < 0 || site < *damaged_site) *damaged_site = site;
    if (damage->ok()) *damage = ephemeris->damage;
  };
  std::vector<int> candidates;
  {
    std::string ignored;  // the index's own path is read without a parent: nothing is said
    LogCapture capture(&ignored);
    index_.Candidates(ephemeris, *p.event, &candidates);
  }
  note_damage(0);
  if (candidates.empty()) return;
  SiteProcessing processing(parent_, ephemeris);
  for (int site : candidates) {
    std::string log;
    SiteEntry entry;
    bool taken;
    {
      LogCapture capture(&log);
      taken = processing.EntryFor(sites_[static_cast<size_t>(site)], p.event, &entry);
    }
    if (taken) out->entries.emplace_back(site, entry);
    if (!log.empty()) out->logs.emplace_back(site, std::move(log));
    note_damage(site);
  }
}

void PositionsPass::Flush() {
  const size_t n = pending_.size();
  if (n == 0) return;
  std::vector<Taken> results(n);
  std::atomic<size_t> next{0};
  const int workers = static_cast<int>(handles_.size()) + 1;
  std::vector<int> damaged(static_cast<size_t>(workers), -1);
  std::vector<Status> damages(static_cast<size_t>(workers));
  auto work = [&](int k) {
    JplEphemeris* ephemeris = k == 0 ? ephemeris_ : handles_[static_cast<size_t>(k - 1)].get();
    for (size_t i = next++; i < n; i = next++)
      Work(ephemeris, pending_[i], &results[i], &damaged[static_cast<size_t>(k)],
           &damages[static_cast<size_t>(k)]);
  };
  std::vector<std::thread> pool;
  for (int k = 1; k < workers; ++k) {
    try {
      pool.emplace_back(work, k);
    } catch (const std::system_error&) {
      break;  // a thread refused: the others share its events
    }
  }
  work(0);
  for (std::thread& t : pool) t.join();
  for (int k = 0; k < workers; ++k) {
    const int site = damaged[static_cast<size_t>(k)];
    if (site < 0) continue;
    if (damaged_site_ < 0 || site < damaged_site_) damaged_site_ = site;
    if (damage_.ok()) damage_ = damages[static_cast<size_t>(k)];
  }
  for (size_t i = 0; i < n; ++i) {
    if (results[i].entries.empty() && results[i].logs.empty()) continue;
    if (pending_[i].owned) owned_kept_.push_back(std::move(pending_[i].owned));
    taken_.push_back(std::move(results[i]));
  }
  pending_.clear();
}
