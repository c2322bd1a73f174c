// The trace block of an occultation event on the console: its header and the
// ground track of the shadow's axis at the coarse step.
#pragma once

#include <limits>

class StarNames;
class UMCalcView;
class ZEDModuleInterface;
struct JplEphemeris;
struct OccultationEvent;

/// What the trace blocks take from the project.
struct TraceSettings {
  /// ET_UT when a file set it; NaN: ET - UT from DeltaTAt's own sources.
  double given_et_ut_s = std::numeric_limits<double>::quiet_NaN();
  /// SunElev: the ground track leaves out points where the Sun stands higher (deg).
  double max_sun_alt_deg = 0;
};
/// The trace blocks' settings from the project's keys.
TraceSettings TraceSettingsOf(const UMCalcView* view);

class EventTracePrinter {
 public:
  /// The ephemeris (lent) orients the Earth and gives the Sun; parent: the
  /// parent of the day fits' messages.
  EventTracePrinter(ZEDModuleInterface* parent, const TraceSettings& settings,
                    JplEphemeris* ephemeris);
  /// The whole block: the header and the ground track every `step` days.
  void PrintOccultationEvent(double step, const OccultationEvent& event);
  void PrintEventHeader(const OccultationEvent& event);
  /// The names printed beside star numbers (lent; null: none).
  void SetStarNames(const StarNames* names) { names_ = names; }

 private:
  ZEDModuleInterface* parent_;
  TraceSettings settings_;
  JplEphemeris* ephemeris_;
  const StarNames* names_ = nullptr;
};
