// Whether two stored events are one occultation given by two sources (a run
// and a feed made of it, two runs, shards that overlap), so that a merge keeps
// one.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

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
class KeptOccultations {
 public:
  /// The kept event that is the same occultation as `e` of input `source`, or null.
  OccultationEvent* Find(const OccultationEvent& e, int source);
  /// `kept` (owned by the caller, stable) of input `source` is kept from now on.
  void Add(OccultationEvent* kept, int source);
  /// `kept`, found by Find(), takes `e` of input `source` in its place.
  void Replace(OccultationEvent* kept, const OccultationEvent& e, int source);

 private:
  struct Entry {
    OccultationEvent* event;
    int source;
    double closest_ut;  // NaN until it is needed
  };
  std::map<int32_t, std::vector<Entry>> by_asteroid_;
};
