#include "engine/SameOccultation.h"

#include <cmath>
#include <string>

#include "astro/Constants.h"
#include "engine/EventSummary.h"
#include "events/OccultationEvent.h"

namespace {

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  const size_t last = s.find_last_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

double SeparationArcsec(const OccultationEvent& a, const OccultationEvent& b) {
  const double dra = a.StarRA - b.StarRA;
  const double c = std::sin(a.StarDec) * std::sin(b.StarDec) +
                   std::cos(a.StarDec) * std::cos(b.StarDec) * std::cos(dra);
  const double s = std::hypot(std::cos(b.StarDec) * std::sin(dra),
                              std::cos(a.StarDec) * std::sin(b.StarDec) -
                                  std::sin(a.StarDec) * std::cos(b.StarDec) * std::cos(dra));
  return std::atan2(s, c) * kArcsecPerRadian;
}

bool SameAsteroidAndStar(const OccultationEvent& a, const OccultationEvent& b) {
  if (a.AsteroidID != b.AsteroidID) return false;
  if (a.AsteroidID == 0 && Trimmed(a.AsteroidName) != Trimmed(b.AsteroidName)) return false;
  if (a.Star.Kind == b.Star.Kind) return a.Star == b.Star;
  // Two catalogs' names of one star: their places.
  return SeparationArcsec(a, b) <= kSameStarArcsec;
}

bool SpansOverlap(const OccultationEvent& a, const OccultationEvent& b) {
  return a.BeginOccTime <= b.EndOccTime && b.BeginOccTime <= a.EndOccTime;
}

}  // namespace

OccultationEvent* KeptOccultations::Find(const OccultationEvent& e, int source) {
  const auto it = by_asteroid_.find(e.AsteroidID);
  if (it == by_asteroid_.end()) return nullptr;
  double closest = std::nan("");
  auto closest_of = [&](Entry* k) {
    if (std::isnan(closest)) closest = ClosestApproachUt(e);
    if (std::isnan(k->closest_ut)) k->closest_ut = ClosestApproachUt(*k->event);
    return std::fabs(k->closest_ut - closest) * kMinutesPerDay;
  };
  std::vector<Entry*> found;
  for (Entry& k : it->second) {
    const OccultationEvent& kept = *k.event;
    if (k.source == source) {
      if (kept.Star == e.Star && kept.BeginOccTime <= e.BeginOccTime &&
          e.BeginOccTime <= kept.EndOccTime)
        found.push_back(&k);
      continue;
    }
    if (!SameAsteroidAndStar(kept, e)) continue;
    if (SpansOverlap(kept, e) || closest_of(&k) <= kSameOccultationMinutes) found.push_back(&k);
  }
  if (found.empty()) return nullptr;
  Entry* best = found.front();
  if (found.size() > 1)
    for (Entry* k : found)
      if (closest_of(k) < closest_of(best)) best = k;
  return best->event;
}

void KeptOccultations::Add(OccultationEvent* kept, int source) {
  by_asteroid_[kept->AsteroidID].push_back({kept, source, std::nan("")});
}

void KeptOccultations::Replace(OccultationEvent* kept, const OccultationEvent& e, int source) {
  // One asteroid number either way (Find's): the entry stays in its list.
  for (Entry& k : by_asteroid_[kept->AsteroidID])
    if (k.event == kept) k = {kept, source, std::nan("")};
  *kept = e;
}
