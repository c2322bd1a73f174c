#include "shell/EventChoice.h"

#include <algorithm>
#include <cmath>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "starcat/StarId.h"

bool ParseEventWhen(const std::string& text, EventList::Choice* choice) {
  double mjd;
  if (text.find('T') != std::string::npos) {
    if (!ParseIsoDateTime(text.c_str(), &mjd)) return false;
    choice->at_mjd = mjd;
    return true;
  }
  if (!ParseIsoDate(text.c_str(), &mjd)) return false;
  choice->day_mjd = mjd;
  return true;
}

bool ParseEventStar(const std::string& text, EventList::Choice* choice) {
  StarId id;
  if (!StarIdOfText(text, &id)) return false;
  choice->star_given = true;
  choice->star = id;
  return true;
}

std::string EventChoiceFailure(const std::string& file, long asteroid,
                               const EventList::Choice& choice,
                               std::vector<const OccultationEvent*> found, const std::string& how) {
  std::string text = file + " holds " + std::to_string(found.size()) + " events of (" +
                     std::to_string(asteroid) + ")";
  if (!std::isnan(choice.day_mjd)) text += " on that day";
  if (!std::isnan(choice.at_mjd)) text += " at that time";
  if (choice.star_given) text += " of " + StarIdText(choice.star);
  if (found.empty()) return text;
  std::sort(found.begin(), found.end(), [](const OccultationEvent* a, const OccultationEvent* b) {
    return a->BeginOccTime < b->BeginOccTime;
  });
  text += ":";
  for (const OccultationEvent* e : found)
    text += " " + IsoDateTime(e->BeginOccTime) + " to " + IsoDateTime(e->EndOccTime).substr(11) +
            " " + StarIdText(e->Star) + ";";
  return text + " name one with " + how;
}
