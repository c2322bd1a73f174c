// Whether two stored events are one occultation given by two sources (a run
// and a feed made of it, two runs, shards that overlap), so that a merge keeps
// one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "starcat/StarId.h"

struct OccultationEvent;

/// Two sources' events whose closest approaches lie within this (minutes) are
/// one passage when their asteroid and star agree (or when their spans overlap).
constexpr double kSameOccultationMinutes = 10.0;
/// Stars of ids of two kinds (a HIP number and a J2000 place) are one star
/// within this (arcsec): an imported event's place is its apparent direction,
/// up to aberration's 20.5" from the catalog's (21.2" at most over the quick
/// start's 406 events).
constexpr double kSameStarArcsec = 30.0;

/// The events a merge keeps, by asteroid. An event is one already kept when
///  - both come from one source (input file): the same asteroid and star id
///    and its begin within the kept one's span (a file's own events are what
///    its run found, and a passage the run stored in two pieces stays so);
///  - they come from two sources: the same asteroid (its number; the name too
///    when unnumbered), the same star (the same id; the same place within
///    kSameStarArcsec when the ids are of two kinds) and the same time (the
///    spans overlap, or the closest approaches lie within
///    kSameOccultationMinutes). Of several such, the one whose closest
///    approach is nearest.
/// A closest approach is computed only for a candidate that needs it, once.
/// What the merge rule looks at of an event (a merge of millions of events
/// keeps this, not the events): the closest approach is computed only when a
/// candidate needs it, from the event `closest_of` gives back by its index.
class KeptOccultationKeys {
 public:
  /// The closest approach (MJD, UT) of the kept event of an index Add gave.
  using ClosestOf = std::function<double(size_t index)>;
  explicit KeptOccultationKeys(ClosestOf closest_of) : closest_of_(std::move(closest_of)) {}
  /// The index of the kept event that is the same occultation as `e` of input
  /// `source`, or -1.
  long Find(const OccultationEvent& e, int source);
  /// `e` of input `source` is kept from now on: its index (0, 1, ...).
  size_t Add(const OccultationEvent& e, int source);
  /// The kept event of `index` is `e` of input `source` from now on.
  void Replace(size_t index, const OccultationEvent& e, int source);
  size_t Count() const { return keys_.size(); }

 private:
  struct Key {
    int32_t asteroid;
    std::string name;  // trimmed, for an unnumbered asteroid only
    StarId star;
    double star_ra, star_dec, begin_ut, end_ut;
    int source;
    double closest_ut;  // NaN until it is needed
  };
  static Key KeyOf(const OccultationEvent& e, int source);
  ClosestOf closest_of_;
  std::vector<Key> keys_;
  std::map<int32_t, std::vector<size_t>> by_asteroid_;
};

class KeptOccultations {
 public:
  /// The kept event that is the same occultation as `e` of input `source`, or null.
  OccultationEvent* Find(const OccultationEvent& e, int source);
  /// `kept` (owned by the caller, stable) of input `source` is kept from now on.
  void Add(OccultationEvent* kept, int source);
  /// `kept`, found by Find(), takes `e` of input `source` in its place.
  void Replace(OccultationEvent* kept, const OccultationEvent& e, int source);

 private:
  std::vector<OccultationEvent*> kept_;
  std::unordered_map<const OccultationEvent*, size_t> index_of_;
  KeptOccultationKeys keys_{[this](size_t index) { return ClosestOfKept(index); }};
  double ClosestOfKept(size_t index) const;
};
