#include "shell/EventRows.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "astro/AngleText.h"
#include "astro/Constants.h"
#include "astro/StarSize.h"
#include "config/TextFields.h"
#include "engine/EventSummary.h"
#include "engine/OccultationElements.h"
#include "engine/ShadowPath.h"
#include "engine/SitePositions.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"
#include "reports/ObserverTexts.h"
#include "reports/PathTable.h"
#include "reports/ReportParts.h"
#include "reports/TextEscapes.h"
#include "shell/UMProject.h"
#include "starcat/StarId.h"

EventRowMaker::EventRowMaker() = default;
EventRowMaker::~EventRowMaker() = default;

Status EventRowMaker::Open(const EventRowOptions& o) {
  struct stat st;
  if (o.ephemeris_given || ::stat(o.ephemeris.c_str(), &st) == 0) {
    Status opened;
    ephemeris_ = OpenEphemerisHandle(o.ephemeris.c_str(), nullptr, nullptr, &opened);
    if (!ephemeris_) return opened;
  }
  if (!o.names.empty())
    if (Status read = names_.Read(o.names); !read.ok()) return read;
  if (ephemeris_) {
    project_ = std::make_unique<UMProject>("");
    sites_ = std::make_unique<SiteProcessing>(project_->CalcView(), ephemeris_.get());
  }
  return {};
}

ExportRow EventRowMaker::Row(const OccultationEvent* e) const {
  ExportRow row;
  row.event = e;
  row.star = StarIdText(e->Star);
  row.star_names = names_.Designation(e->Star);
  row.summary = SummarizeEvent(ephemeris_.get(), *e, 2.0);
  row.elements = ElementsOfEvent(ephemeris_.get(), *e, row.summary.closest_ut);
  return row;
}

SiteRecord EventRowMaker::PlaceSite(double lon_deg, double lat_deg) {
  SiteRecord place;
  place.Longitude = static_cast<float>(lon_deg > 180.0 ? lon_deg - 360.0 : lon_deg);
  place.Latitude = static_cast<float>(lat_deg);
  place.MaxDistance = 1e12;
  place.MaxStarMagnitude = std::numeric_limits<float>::max();
  place.MinDuration = -1e300;
  place.SunElevation = 90.0;
  place.MinStarElevation = -90.0;
  return place;
}

void EventRowMaker::SeenFrom(SiteRecord* place, double lon_deg, double lat_deg, OccultationEvent* e,
                             ExportRow* row) {
  row->place_km = NearestKm(row->summary.line, lon_deg, lat_deg);
  row->at_place = sites_ && sites_->EntryFor(place, e, &row->place);
}

Status EventRowMaker::Damage() const {
  if (!EphemerisDamaged(ephemeris_.get())) return {};
  return ephemeris_->damage;
}

std::vector<std::string> ListWarnings(const ExportRow& r) {
  std::vector<std::string> out;
  if (!r.at_place) {
    SiteEntry star;
    star.Event = const_cast<OccultationEvent*>(r.event);
    star.StarDiameterMas = StarAngularDiameter(r.event->Mv * 0.01, r.event->StarBMinusV).mas;
    if (const std::string w = StarSizeWarning(star); !w.empty()) out.push_back(PlainText(w));
    return out;
  }
  const SiteEntry& p = r.place;
  if (p.GradualFade) out.push_back("gradual fade: " + GradualFadeText(p));
  if (const std::string d = DoubleStarText(*r.event); !d.empty())
    out.push_back("double star: " + d);
  for (const std::string& w : {MoonWarning(p), StarSizeWarning(p)})
    if (!w.empty()) out.push_back(w);
  for (std::string& w : out) w = PlainText(w);
  return out;
}

GroundPath EventGroundPath(JplEphemeris* ephemeris, const OccultationEvent& e,
                           double max_sun_alt_deg) {
  ZEDCheb cheb(nullptr, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
               e.BeginOccTime, e.EndOccTime);
  const double span_s = (e.EndOccTime - e.BeginOccTime) * kSecondsPerDay;
  UMProject project("");
  const double step_days = GroundPathStep(1.0 / project.CalcView()->ScanStep(),
                                          std::max(0.5, std::min(10.0, span_s / 200.0)));
  return SampleGroundPath(ephemeris, &cheb, e, step_days, max_sun_alt_deg);
}

Status EventPathTable(JplEphemeris* ephemeris, const OccultationEvent& e, double step_deg,
                      double step_km, bool csv, std::string* text) {
  const GroundPath path = EventGroundPath(ephemeris, e, 90.0);
  if (EphemerisDamaged(ephemeris)) return ephemeris->damage;
  PathTable table;
  if (Status made = PathTableOf(path, step_deg, step_km, &table); !made.ok()) return made;
  const std::string heading = Formatted(
      "(%d) %s occults %s (mag %.2f), %s UT", e.AsteroidID, TrimmedName(e.AsteroidName).c_str(),
      StarIdText(e.Star).c_str(), e.Mv * 0.01, DateString(e.BeginOccTime, DateHourMinSec).c_str());
  *text = csv ? PathTableCsv(table) : PathTableText(table, heading);
  return {};
}

double ComputedMjd() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  const double seconds = fixed ? DecimalStrtod(fixed, &end) : std::nan("");
  const double unix_seconds = fixed && end != fixed && std::isfinite(seconds)
                                  ? seconds
                                  : static_cast<double>(std::time(nullptr));
  return kMjdOfUnixEpoch + unix_seconds / kSecondsPerDay;
}
