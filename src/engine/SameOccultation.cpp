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

}  // namespace

KeptOccultationKeys::Key KeptOccultationKeys::KeyOf(const OccultationEvent& e, int source) {
  return {e.AsteroidID, e.AsteroidID == 0 ? Trimmed(e.AsteroidName) : std::string(),
          e.Star,       e.StarRA,
          e.StarDec,    e.BeginOccTime,
          e.EndOccTime, source,
          std::nan("")};
}

namespace {

template <typename A, typename B>
double SeparationArcsec(const A& a, const B& b) {
  const double dra = a.star_ra - b.star_ra;
  const double c = std::sin(a.star_dec) * std::sin(b.star_dec) +
                   std::cos(a.star_dec) * std::cos(b.star_dec) * std::cos(dra);
  const double s = std::hypot(std::cos(b.star_dec) * std::sin(dra),
                              std::cos(a.star_dec) * std::sin(b.star_dec) -
                                  std::sin(a.star_dec) * std::cos(b.star_dec) * std::cos(dra));
  return std::atan2(s, c) * kArcsecPerRadian;
}

template <typename A, typename B>
bool SameAsteroidAndStar(const A& a, const B& b) {
  if (a.asteroid != b.asteroid) return false;
  if (a.asteroid == 0 && a.name != b.name) return false;
  if (a.star.Kind == b.star.Kind) return a.star == b.star;
  // Two catalogs' names of one star: their places.
  return SeparationArcsec(a, b) <= kSameStarArcsec;
}

template <typename A, typename B>
bool SpansOverlap(const A& a, const B& b) {
  return a.begin_ut <= b.end_ut && b.begin_ut <= a.end_ut;
}

}  // namespace

long KeptOccultationKeys::Find(const OccultationEvent& event, int source) {
  const auto it = by_asteroid_.find(event.AsteroidID);
  if (it == by_asteroid_.end()) return -1;
  const Key e = KeyOf(event, source);
  double closest = std::nan("");
  auto closest_of = [&](size_t index) {
    Key& k = keys_[index];
    if (std::isnan(closest)) closest = ClosestApproachUt(event);
    if (std::isnan(k.closest_ut)) k.closest_ut = closest_of_(index);
    return std::fabs(k.closest_ut - closest) * kMinutesPerDay;
  };
  std::vector<size_t> found;
  for (size_t index : it->second) {
    const Key& kept = keys_[index];
    if (kept.source == source) {
      if (kept.star == e.star && kept.begin_ut <= e.begin_ut && e.begin_ut <= kept.end_ut)
        found.push_back(index);
      continue;
    }
    if (!SameAsteroidAndStar(kept, e)) continue;
    if (SpansOverlap(kept, e) || closest_of(index) <= kSameOccultationMinutes)
      found.push_back(index);
  }
  if (found.empty()) return -1;
  size_t best = found.front();
  if (found.size() > 1)
    for (size_t k : found)
      if (closest_of(k) < closest_of(best)) best = k;
  return static_cast<long>(best);
}

size_t KeptOccultationKeys::Add(const OccultationEvent& e, int source) {
  keys_.push_back(KeyOf(e, source));
  by_asteroid_[e.AsteroidID].push_back(keys_.size() - 1);
  return keys_.size() - 1;
}

void KeptOccultationKeys::Replace(size_t index, const OccultationEvent& e, int source) {
  // One asteroid number either way (Find's): the entry stays in its list.
  keys_[index] = KeyOf(e, source);
}

double KeptOccultations::ClosestOfKept(size_t index) const {
  return ClosestApproachUt(*kept_[index]);
}

OccultationEvent* KeptOccultations::Find(const OccultationEvent& e, int source) {
  const long index = keys_.Find(e, source);
  return index < 0 ? nullptr : kept_[static_cast<size_t>(index)];
}

void KeptOccultations::Add(OccultationEvent* kept, int source) {
  index_of_[kept] = keys_.Add(*kept, source);
  kept_.push_back(kept);
}

void KeptOccultations::Replace(OccultationEvent* kept, const OccultationEvent& e, int source) {
  keys_.Replace(index_of_.at(kept), e, source);
  *kept = e;
}
