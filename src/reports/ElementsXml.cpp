#include "reports/ElementsXml.h"

#include <cmath>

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

// A magnitude, empty when unknown.
std::string Magnitude(double v) { return std::isfinite(v) ? Formatted("%.2f", v) : ""; }

std::string EventXml(const ExportRow& r, double computed_mjd) {
  const OccultationEvent& e = *r.event;
  const FundamentalPlaneElements& el = r.elements;
  int y, m, d;
  double hours;
  DayAndHours(el.t0_ut, &y, &m, &d, &hours);
  // The orbit shown: its source and the epoch of its elements.
  int ey, em, ed;
  double eh;
  DayAndHours(e.ObservationEpoch, &ey, &em, &ed, &eh);
  // The orbit's source: an imported event's as its feed gave it, else this
  // program's and the epoch of the elements it computed from.
  const char* source = UncertaintySourceText(e.UncertaintySource);
  const std::string orbit = !e.OrbitSource.empty()
                                ? e.OrbitSource
                                : Formatted("Umbracast %s:%04d%s%02d", *source ? source : "orbit",
                                            ey, kMonths[(em + 11) % 12], ed);
  const double speed_km_s = std::hypot(el.x[1], el.y[1]) * kEarthRadiusKm / 3600.0;
  const double duration_s = speed_km_s > 0 ? e.Diameter / speed_km_s : 0.0;
  std::string out = "  <Event>\n";
  Append(&out,
         "    <Elements>%s,%.2f,%d,%d,%d,%.7f,%.7f,%.7f,%.7f,%.7f,%.7f,%.7f,%.7f,%.7f</Elements>\n",
         FieldText(orbit).c_str(), duration_s, y, m, d, hours, el.x[0], el.y[0], el.x[1], el.y[1],
         el.x[2], el.y[2], el.x[3], el.y[3]);
  Append(&out, "    <Earth>%.4f,%.4f,%.2f,%.2f,False</Earth>\n", el.substar_lon_deg,
         el.substar_lat_deg, el.subsolar_lon_deg, el.subsolar_lat_deg);
  // The star: its place at the event's epoch (ICRS axes), its magnitudes, size
  // and double code, its apparent place of date and the drops.
  const double ra_date = el.star_ra_date_rad, dec_date = el.star_dec_date_rad;
  const double v = e.Mv * 0.01;
  const double b = std::isnan(e.StarBMinusV) ? std::nan("") : v + e.StarBMinusV;
  const StarDiameter size = StarAngularDiameter(v, e.StarBMinusV);
  const int code =
      ((e.StarFlags & kStarDouble) ? 1 : 0) + ((e.StarFlags & kStarCloseCompanion) ? 2 : 0);
  Append(&out, "    <Star>%s,%.8f,%.7f,%s,%.2f,,%.1f,%d,,%.8f,%.7f,%.2f,%.2f,0,0,0</Star>\n",
         FieldText(StarIdText(e.Star)).c_str(), e.StarRA * kRadToDeg / 15.0, e.StarDec * kRadToDeg,
         Magnitude(b).c_str(), v, std::isfinite(size.mas) ? size.mas : 0.0, code,
         ra_date * kRadToDeg / 15.0, dec_date * kRadToDeg, e.Drop, e.Drop);
  Append(&out, "    <Object>%d,%s,%.2f,%.3f,%.4f,0,0,%.3f,%.2f,,,0,%.2f,-5.00,</Object>\n",
         e.AsteroidID, FieldText(TrimmedName(e.AsteroidName)).c_str(), e.AstMag, e.Diameter,
         el.distance_au, el.ra_rate_s_per_h, el.dec_rate_arcsec_per_h, e.AstMag);
  const double q = e.A * (1.0 - e.E);
  Append(&out, "    <Orbit>0,%.4f,%d,%d,%d,%.4f,%.4f,%.4f,%.5f,%.5f,%.5f,,5.0,</Orbit>\n",
         e.MRad * kRadToDeg, ey, em, ed, e.WRad * kRadToDeg, e.ORad * kRadToDeg, e.IRad * kRadToDeg,
         e.E, e.A, q);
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
  Append(&out, "    <Errors>%.3f,%.4f,%.4f,%.0f,%.4f,%s,%s,%d,0,0</Errors>\n", width,
         std::fmax(across, along), std::fmin(across, along), pa,
         e.EphemerisUncertainty * kArcsecPerRadian,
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
  const std::string duration =
      std::isfinite(e.Duration) && e.Duration >= 0 ? Formatted("%.3f", e.Duration) : "";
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

std::string ElementsXml(const std::vector<ExportRow>& rows, double computed_mjd) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Occultations>\n";
  for (const ExportRow& r : rows)
    if (r.elements.valid) out += EventXml(r, computed_mjd);
  out += "</Occultations>\n";
  return out;
}
