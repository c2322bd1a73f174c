// A feed of occultation elements (the XML observers' planning programs
// exchange): each <Event>'s children as their comma-separated fields, read
// with libxml2, and the numbers of a field named with the event, the element
// and the field when they are damaged.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/Status.h"

/// The namespace of this program's own elements in a feed (what the format has
/// no field for); a reader of the format skips them.
constexpr char kUmbracastElementsNamespace[] = "urn:umbracast:elements:1";
/// Its element of an event's facts; FeedEvent::elements keys the namespace's
/// elements with the prefix "uc:" whatever prefix the file gives it.
constexpr char kUmbracastFactsElement[] = "Facts";
constexpr char kUmbracastFactsKey[] = "uc:Facts";

struct FeedEvent {
  int index = 0;  // 1 for the file's first <Event>
  // <Name> -> its fields; this program's namespaced ones as "uc:Name",
  // those of any other namespace left out.
  std::map<std::string, std::vector<std::string>> elements;
  bool Has(const std::string& element) const { return elements.count(element) != 0; }
};

/// The fields of each of the format's elements (what the export writes, and
/// the format note's real feed). <uc:Facts> is not counted: a later version
/// adds fields at the end, and its neighbours take three fields or none.
struct FeedElementFields {
  const char* element;
  size_t fields;
};
constexpr FeedElementFields kFeedElementFields[] = {{"Elements", 14}, {"Earth", 5},  {"Star", 16},
                                                    {"Object", 15},   {"Orbit", 14}, {"Errors", 10},
                                                    {"ID", 2}};

/// The events of the file. A failure names the file (and the line) when it
/// cannot be read, is not XML, has a document type declaration (a feed is data
/// only: no DTD, so no entity of its own that could expand past the file) or
/// has no <Occultations> root, and the event and the element when an element is
/// given twice in an event or its text cannot be read (out of memory).
Status ReadElementsFeed(const std::string& path, std::vector<FeedEvent>* events);

/// A failure naming the event and the element when one of the format's
/// elements has another number of fields than kFeedElementFields says (a
/// comma too many shifts every later field): "event 1: <Elements>: 15 fields,
/// the format's 14".
Status CheckFeedFields(const FeedEvent& e);

/// A field's range as a reader of the feed takes it: [low, high], a whole
/// number when `integer`.
struct FeedRange {
  double low, high;
  bool integer = false;
};
/// The ranges of the fields a reader of the feed takes; the export writes a
/// value outside them as the field's unknown (empty) or leaves the event out.
constexpr FeedRange kFeedYear{1, 4000, true};          // <Elements> 2 (and the span's)
constexpr FeedRange kFeedMonth{1, 12, true};           // <Elements> 3
constexpr FeedRange kFeedDay{1, 31, true};             // <Elements> 4 (then the month's days)
constexpr FeedRange kFeedHours{0, 24};                 // <Elements> 5 (below 24)
constexpr FeedRange kFeedAxis{-1e4, 1e4};              // <Elements> 6-13 (Earth radii, hours)
constexpr FeedRange kFeedSeconds{0, 1e5};              // <Elements> 1, <uc:Facts> 2
constexpr FeedRange kFeedRaHours{0, 24};               // <Star> 1, 9
constexpr FeedRange kFeedDecDeg{-90, 90};              // <Star> 2, 10
constexpr FeedRange kFeedMagnitude{-30, 100};          // <Star> 3, 4, 11, <Object> 2
constexpr FeedRange kFeedDoubleCode{0, 3, true};       // <Star> 7
constexpr FeedRange kFeedNumber{0, 2147483647, true};  // <Object> 0
constexpr FeedRange kFeedDiameterKm{0, 1e4};           // <Object> 3 (below 1e4)
constexpr FeedRange kFeedDistanceAu{0, 1e4};           // <Object> 4 (above 1e-4, below 1e4)
constexpr FeedRange kFeedWidthFactor{0, 1e9};          // <Errors> 0
constexpr FeedRange kFeedSkyArcsec{0, 1296000};        // <Errors> 1, 2, 4 (a full turn)
constexpr FeedRange kFeedAngleDeg{-360, 360};          // <Errors> 3, <Orbit> 1, 5-7
constexpr FeedRange kFeedEpochYear{0, 9999, true};     // <Orbit> 2 (0: unknown)
constexpr FeedRange kFeedEpochMonth{0, 12, true};      // <Orbit> 3
constexpr FeedRange kFeedEpochDay{0, 31, true};        // <Orbit> 4
constexpr FeedRange kFeedEccentricity{0, 100};         // <Orbit> 8
constexpr FeedRange kFeedSemimajorAu{-1e6, 1e6};       // <Orbit> 9
/// The longest text of a name (<Object> 1) and of the orbit's source
/// (<Elements> 0): what the events file holds.
constexpr size_t kFeedNameBytes = 1023;
constexpr size_t kFeedSourceBytes = 200;

/// Whether the value lies in the range (false for NaN).
inline bool InFeedRange(double v, const FeedRange& r) {
  return v >= r.low && v <= r.high && (!r.integer || v == std::floor(v));
}

/// Field k of the element as a number; a field that is empty or absent gives
/// `fallback` when it is finite, else a failure. Its Detail(): "event 3:
/// <Star> field 1 (RA): 'x' is not a number".
Status FeedNumber(const FeedEvent& e, const std::string& element, size_t k, const char* what,
                  double fallback, double* value);
/// FeedNumber of a field that must lie in `range` (checked before any use; the
/// fallback is not checked): "event 3: <Errors> field 0 (path width factor):
/// 1e300 is not within 0 to 1e9".
Status FeedNumberIn(const FeedEvent& e, const std::string& element, size_t k, const char* what,
                    const FeedRange& range, double fallback, double* value);
/// Field k as text ("" when absent).
std::string FeedText(const FeedEvent& e, const std::string& element, size_t k);
