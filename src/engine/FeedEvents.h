// Events of a feed of occultation elements (catalogs/ElementsFeed.h) made into
// stored events: the shadow's axis of the feed's elements laid along the
// star's direction of date at the asteroid's distance, turned back to the J2000
// equator, and fitted by the Chebyshev series an event stores, so that every
// report, map, list and export works on them as on the program's own.
#pragma once

#include <string>

#include "base/Status.h"

struct FeedEvent;
struct JplEphemeris;
struct OccultationEvent;

/// The stored event of a feed's event: a failure naming the event, the element
/// and the field (Detail(): "event 2: <Elements> field 6 (X): 'x' is not a
/// number") when one the event needs is missing or damaged. Only <Elements>
/// and <Star> are needed; what the others would give takes a documented value.
Status EventFromFeed(JplEphemeris* ephemeris, const FeedEvent& feed, OccultationEvent* event);
