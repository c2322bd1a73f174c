// The trace block of an occultation event on the console: its header and the
// ground track of the shadow's axis at the coarse step.
#pragma once

class StarNames;
class UMCalcView;
struct JplEphemeris;
struct OccultationEvent;

class EventTracePrinter {
 public:
  /// The ephemeris (lent) orients the Earth and gives the Sun.
  EventTracePrinter(UMCalcView* view, JplEphemeris* ephemeris);
  /// The whole block: the header and the ground track every `step` days.
  void PrintOccultationEvent(double step, const OccultationEvent& event);
  void PrintEventHeader(const OccultationEvent& event);
  /// The names printed beside star numbers (lent; null: none).
  void SetStarNames(const StarNames* names) { names_ = names; }

 private:
  UMCalcView* view_;
  JplEphemeris* ephemeris_;
  const StarNames* names_ = nullptr;
};
