// Events of a feed of occultation elements (catalogs/ElementsFeed.h) made into
// stored events: the shadow's axis of the feed's elements laid along the
// star's direction of date at the asteroid's distance, turned back to the J2000
// equator, and fitted by the Chebyshev series an event stores, so that every
// report, map, list and export works on them as on the program's own.
#pragma once

#include <string>
#include <vector>

#include "base/Status.h"

struct FeedEvent;
struct JplEphemeris;
struct OccultationEvent;

/// The stored event of a feed's event: a failure naming the event, the element
/// and the field (Detail(): "event 2: <Elements> field 6 (X): 'x' is not a
/// number") when one the event needs is missing or damaged. Only <Elements>
/// and <Star> are needed; what the others would give takes a documented value.
/// Every number is checked against its range (catalogs/ElementsFeed.h) before
/// it is used; with an ephemeris, an event whose span it does not hold is
/// refused (its Sun, Moon and nutation would be zeros).
Status EventFromFeed(JplEphemeris* ephemeris, const FeedEvent& feed, OccultationEvent* event);

/// The stored events of a feed's events, each made by EventFromFeed and
/// checked as the events file's readers check a record (a failure names the
/// event). An event that is one already read (the same asteroid, star and time:
/// --merge's rule of two files' events, engine/SameOccultation.h) is read once,
/// with a warning naming both.
Status EventsFromFeed(JplEphemeris* ephemeris, const std::vector<FeedEvent>& feed,
                      std::vector<OccultationEvent>* events, std::vector<std::string>* warnings);
