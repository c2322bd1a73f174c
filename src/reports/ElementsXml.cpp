#include "reports/ElementsXml.h"

#include <cmath>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "astro/StarSize.h"
#include "catalogs/ElementsFeed.h"
#include "catalogs/UncertaintySource.h"
#include "events/OccultationEvent.h"
#include "reports/EventsExport.h"
#include "reports/ReportParts.h"
#include "reports/TextEscapes.h"
#include "starcat/StarCatalogFile.h"
#include "starcat/StarId.h"

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A free text of a field: no comma (it would split the line) nor markup.
std::string FieldText(const std::string& text) {
  std::string out;
  for (char c : PlainText(text)) out += c == ',' ? ';' : c;
  return HtmlEscape(out);
}

// The calendar day and hours (UT) of an MJD.
void DayAndHours(double mjd, int* y, int* m, int* d, double* hours) {
  CalendarFromMjd(mjd, y, m, d, hours);
}

// A value as the format writes it, empty (the field's unknown) when it is
// not within what the import reads: never `inf` nor `nan`, nor a number of
// hundreds of digits.
std::string Value(const char* format, double v, const FeedRange& range) {
  return InFeedRange(v, range) ? Formatted(format, v) : "";
}
// A value the import does not read, empty when it is not finite.
std::string Finite(const char* format, double v) {
  return std::isfinite(v) ? Formatted(format, v) : "";
}

// A magnitude, empty when unknown.
std::string Magnitude(double v) { return Value("%.2f", v, kFeedMagnitude); }

// An orbit's angle (deg); one of many turns is written within one.
std::string OrbitAngle(double rad) {
  double deg = rad * kRadToDeg;
  if (std::isfinite(deg) && !InFeedRange(deg, kFeedAngleDeg)) deg = std::fmod(deg, 360.0);
  return Value("%.4f", deg, kFeedAngleDeg);
}

// The epochs a calendar day is written for (years 1 to 9999).
constexpr double kFirstEpochMjd = -678575.0, kLastEpochMjd = 2973483.0;

// Why the event cannot be written as elements the import reads again, or "".
std::string LeftOut(const ExportRow& r) {
  const FundamentalPlaneElements& el = r.elements;
  if (!el.valid) {
    return r.event->EndOccTime > r.event->BeginOccTime
               ? "its stored path cannot be read"
               : "its stored path has no length (it begins and ends at one time)";
  }
  int y, m, d;
  double hours;
  CalendarFromMjd(el.t0_ut, &y, &m, &d, &hours);
  if (!InFeedRange(y, kFeedYear)) return "its year is outside the format's 1 to 4000";
  for (int k = 0; k < 4; ++k)
    if (!InFeedRange(el.x[k], kFeedAxis) || !InFeedRange(el.y[k], kFeedAxis))
      return "its shadow's axis lies beyond 10000 Earth radii";
  return "";
}

std::string EventXml(const ExportRow& r, double computed_mjd) {
  const OccultationEvent& e = *r.event;
  const FundamentalPlaneElements& el = r.elements;
  int y, m, d;
  double hours;
  DayAndHours(el.t0_ut, &y, &m, &d, &hours);
  // The orbit shown: its source and the epoch of its elements (none outside
  // the years a calendar day is written for).
  const bool epoch_known =
      e.ObservationEpoch >= kFirstEpochMjd && e.ObservationEpoch <= kLastEpochMjd;
  int ey = 0, em = 0, ed = 0;
  double eh;
  if (epoch_known) DayAndHours(e.ObservationEpoch, &ey, &em, &ed, &eh);
  // The orbit's source: an imported event's as its feed gave it, else this
  // program's and the epoch of the elements it computed from.
  const char* source = UncertaintySourceText(e.UncertaintySource);
  const std::string orbit = !e.OrbitSource.empty() ? e.OrbitSource
                            : epoch_known
                                ? Formatted("Umbracast %s:%04d%s%02d", *source ? source : "orbit",
                                            ey, kMonths[(em + 11) % 12], ed)
                                : Formatted("Umbracast %s", *source ? source : "orbit");
  const double speed_km_s = std::hypot(el.x[1], el.y[1]) * kEarthRadiusKm / 3600.0;
  // A diameter the import does not read is unknown, and so is its duration.
  const bool diameter_known = InFeedRange(e.Diameter, kFeedDiameterKm) && e.Diameter < 1e4;
  const double duration_s = !diameter_known  ? std::nan("")
                            : speed_km_s > 0 ? e.Diameter / speed_km_s
                                             : 0.0;
  std::string out = "  <Event>\n";
  Append(&out,
         "    <Elements>%s,%s,%d,%d,%d,%.7f,%.7f,%.7f,%.7f,%.7f,%.7f,%.7f,%.7f,%.7f</Elements>\n",
         FieldText(orbit).c_str(), Value("%.2f", duration_s, kFeedSeconds).c_str(), y, m, d, hours,
         el.x[0], el.y[0], el.x[1], el.y[1], el.x[2], el.y[2], el.x[3], el.y[3]);
  Append(&out, "    <Earth>%s,%s,%s,%s,False</Earth>\n", Finite("%.4f", el.substar_lon_deg).c_str(),
         Finite("%.4f", el.substar_lat_deg).c_str(), Finite("%.2f", el.subsolar_lon_deg).c_str(),
         Finite("%.2f", el.subsolar_lat_deg).c_str());
  // The star: its place at the event's epoch (ICRS axes), its magnitudes, size
  // and double code, its apparent place of date and the drops.
  const double ra_date = el.star_ra_date_rad, dec_date = el.star_dec_date_rad;
  const double v = e.Mv * 0.01;
  const double b = std::isnan(e.StarBMinusV) ? std::nan("") : v + e.StarBMinusV;
  const StarDiameter size = StarAngularDiameter(v, e.StarBMinusV);
  const int code =
      ((e.StarFlags & kStarDouble) ? 1 : 0) + ((e.StarFlags & kStarCloseCompanion) ? 2 : 0);
  // The star's place within one turn of RA, as the import reads it.
  double ra_h = e.StarRA * kRadToDeg / 15.0;
  if (!InFeedRange(ra_h, kFeedRaHours)) ra_h = std::fmod(std::fmod(ra_h, 24.0) + 24.0, 24.0);
  Append(&out, "    <Star>%s,%.8f,%.7f,%s,%s,,%.1f,%d,,%s,%s,%s,%s,0,0,0</Star>\n",
         FieldText(StarIdText(e.Star)).c_str(), ra_h, e.StarDec * kRadToDeg, Magnitude(b).c_str(),
         Magnitude(v).c_str(), std::isfinite(size.mas) ? size.mas : 0.0, code,
         Value("%.8f", ra_date * kRadToDeg / 15.0, kFeedRaHours).c_str(),
         Value("%.7f", dec_date * kRadToDeg, kFeedDecDeg).c_str(), Magnitude(e.Drop).c_str(),
         Magnitude(e.Drop).c_str());
  // A number the import refuses (a negative one) is written as unknown.
  Append(&out, "    <Object>%s,%s,%s,%s,%s,0,0,%s,%s,,,0,%s,-5.00,</Object>\n",
         Value("%.0f", e.AsteroidID, kFeedNumber).c_str(),
         FieldText(TrimmedName(e.AsteroidName)).c_str(), Magnitude(e.AstMag).c_str(),
         diameter_known ? Formatted("%.3f", e.Diameter).c_str() : "",
         el.distance_au > 1e-4 && el.distance_au < kFeedDistanceAu.high
             ? Value("%.4f", el.distance_au, kFeedDistanceAu).c_str()
             : "",
         Finite("%.3f", el.ra_rate_s_per_h).c_str(),
         Finite("%.2f", el.dec_rate_arcsec_per_h).c_str(), Magnitude(e.AstMag).c_str());
  const double q = e.A * (1.0 - e.E);
  Append(&out, "    <Orbit>0,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,,5.0,</Orbit>\n",
         OrbitAngle(e.MRad).c_str(), epoch_known ? std::to_string(ey).c_str() : "",
         epoch_known ? std::to_string(em).c_str() : "",
         epoch_known ? std::to_string(ed).c_str() : "", OrbitAngle(e.WRad).c_str(),
         OrbitAngle(e.ORad).c_str(), OrbitAngle(e.IRad).c_str(),
         Value("%.5f", e.E, kFeedEccentricity).c_str(),
         Value("%.5f", e.A, kFeedSemimajorAu).c_str(), Finite("%.5f", q).c_str());
  // The error ellipse on the sky, its axes along and across the shadow's motion.
  const double distance_km = el.distance_au * kAuKm;
  const double across = distance_km > 0 ? e.PathUncertainty / distance_km * kArcsecPerRadian : 0.0;
  const double along_km = AlongTrackSigmaKmOf(e);
  const double along = distance_km > 0 ? along_km / distance_km * kArcsecPerRadian : 0.0;
  const double motion_pa = std::atan2(el.x[1], el.y[1]) * kRadToDeg;
  // A circle (along and across alike) lies along the motion.
  double pa = along >= across * (1.0 - 1e-3) ? motion_pa : motion_pa + 90.0;
  pa = std::fmod(pa + 360.0, 180.0);
  const double width = e.Diameter > 0 ? 1.0 + e.PathUncertainty / e.Diameter : 1.0;
  // An ellipse the import does not read is written as none (both axes and
  // the angle).
  const bool ellipse = InFeedRange(std::fmax(across, along), kFeedSkyArcsec) &&
                       InFeedRange(std::fmin(across, along), kFeedSkyArcsec);
  Append(&out, "    <Errors>%s,%s,%s,%s,%s,%s,%s,%d,0,0</Errors>\n",
         Value("%.3f", width, kFeedWidthFactor).c_str(),
         ellipse ? Formatted("%.4f", std::fmax(across, along)).c_str() : "",
         ellipse ? Formatted("%.4f", std::fmin(across, along)).c_str() : "",
         ellipse ? Value("%.0f", pa, kFeedAngleDeg).c_str() : "",
         Value("%.4f", e.EphemerisUncertainty * kArcsecPerRadian, kFeedSkyArcsec).c_str(),
         e.UncertaintySource == kUncertaintyPlaceholder ? "Placeholder errors" : "Known errors",
         (e.StarFlags & kStarPoorAstrometry) ? "1.50" : "-1.00",
         (e.StarFlags & kStarDuplicatedSource) ? 1 : 0);
  // The id: the day and the last six characters of the star's number.
  std::string number;
  for (char c : StarIdText(e.Star))
    if (c >= '0' && c <= '9') number += c;
  if (number.size() > 6) number = number.substr(number.size() - 6);
  while (number.size() < 6) number = "0" + number;
  Append(&out, "    <ID>%04d%02d%02d_%s,%.2f</ID>\n", y, m, d, number.c_str(), computed_mjd);
  // What the format has no field for, in this program's namespace (a reader of
  // the format skips it): the sigma's source, the star's flags (the size bound
  // among them) and the greatest duration, which field 1 of <Elements> (the
  // plane's speed) is not.
  const std::string duration = Value("%.3f", e.Duration, kFeedSeconds);
  // Then, only for a star with catalog neighbours in the aperture, their V,
  // the nearest one's distance and the drop without their light.
  const std::string neighbours = HasNeighbourLight(e) ? Formatted(",%.3f,%.2f,%.3f", e.NeighbourMv,
                                                                  e.NeighbourArcsec, e.DropAlone)
                                                      : "";
  Append(&out, "    <uc:%s xmlns:uc=\"%s\">%s,%u,%s%s</uc:%s>\n", kUmbracastFactsElement,
         kUmbracastElementsNamespace, source, static_cast<unsigned>(e.StarFlags), duration.c_str(),
         neighbours.c_str(), kUmbracastFactsElement);
  out += "  </Event>\n";
  return out;
}

}  // namespace

std::string ElementsXmlHead() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Occultations>\n";
}

std::string ElementsXmlTail() { return "</Occultations>\n"; }

std::string ElementsXmlEvent(const ExportRow& r, double computed_mjd, std::string* left_out) {
  left_out->clear();
  if (const std::string why = LeftOut(r); !why.empty()) {
    const OccultationEvent& e = *r.event;
    std::string name = TrimmedName(e.AsteroidName);
    if (e.AsteroidID > 0) name = "(" + std::to_string(e.AsteroidID) + ") " + name;
    const double mid = (e.BeginOccTime + e.EndOccTime) / 2.0;
    *left_out = name + " on " +
                (std::isfinite(mid) && std::fabs(mid) < 1e7 ? IsoDateTime(mid) : "?") +
                " not exported: " + why;
    return "";
  }
  return EventXml(r, computed_mjd);
}

std::string ElementsXml(const std::vector<ExportRow>& rows, double computed_mjd,
                        std::vector<std::string>* left_out) {
  std::string out = ElementsXmlHead();
  std::string why;
  for (const ExportRow& r : rows) {
    out += ElementsXmlEvent(r, computed_mjd, &why);
    if (!why.empty() && left_out != nullptr) left_out->push_back(why);
  }
  return out + ElementsXmlTail();
}
