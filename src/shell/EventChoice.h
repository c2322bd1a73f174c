// How the commands that take one event of an events file (the path table, the
// finder chart) name it: the asteroid's number, then, where the file holds
// several of its events, the day, an instant of the event or its star.
#pragma once

#include <string>
#include <vector>

#include "events/OccultationEvent.h"

/// Reads a day (YYYY-MM-DD) or an instant the event's span holds
/// (YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, UT) into the choice.
bool ParseEventWhen(const std::string& text, EventList::Choice* choice);
/// Reads a star as observers write it ("HIP 7558", "HIP 7558 B", "TYC 129-1873-1")
/// into the choice.
bool ParseEventStar(const std::string& text, EventList::Choice* choice);
/// Why `found` is not one event: "FILE holds 0 events of (N)", with " on that
/// day" and the like for what was given; for several, each one's span and
/// star, by time, and how to name one (`how`).
std::string EventChoiceFailure(const std::string& file, long asteroid,
                               const EventList::Choice& choice,
                               std::vector<const OccultationEvent*> found, const std::string& how);
