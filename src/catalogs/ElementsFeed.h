// A feed of occultation elements (the XML observers' planning programs
// exchange): each <Event>'s children as their comma-separated fields, read
// with libxml2, and the numbers of a field named with the event, the element
// and the field when they are damaged.
#pragma once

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

/// The events of the file. A failure names the file (and the line) when it
/// cannot be read, is not XML or has no <Occultations> root.
Status ReadElementsFeed(const std::string& path, std::vector<FeedEvent>* events);

/// Field k of the element as a number; a field that is empty or absent gives
/// `fallback` when it is finite, else a failure. Its Detail(): "event 3:
/// <Star> field 1 (RA): 'x' is not a number".
Status FeedNumber(const FeedEvent& e, const std::string& element, size_t k, const char* what,
                  double fallback, double* value);
/// Field k as text ("" when absent).
std::string FeedText(const FeedEvent& e, const std::string& element, size_t k);
