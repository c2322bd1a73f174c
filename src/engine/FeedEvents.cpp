#include "engine/FeedEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "astro/EarthRotation.h"
#include "astro/SkyEllipse.h"
#include "astro/Vec3.h"
#include "catalogs/ElementsFeed.h"
#include "catalogs/UncertaintySource.h"
#include "engine/EphemerisGeometry.h"
#include "engine/SameOccultation.h"
#include "engine/ShadowGeometry.h"
#include "ephem/EphemerisFrames.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "ephem/ZEDCheb.h"
#include "events/EventsFile.h"
#include "events/FundamentalPlane.h"
#include "events/OccultationEvent.h"
#include "starcat/StarCatalogFile.h"
#include "starcat/StarId.h"

namespace {

// The degree of the stored series, as the calculation stores them.
constexpr int kFeedChebDegree = 11;
// Without the asteroid's distance (<Object> field 4) the axis is laid this far
// out (AU): only its offset across the star's direction matters for the path.
constexpr double kDefaultDistanceAu = 2.5;

// The axis of the elements in the J2000 equator (AU from the Earth's centre).
class ElementsPath : public PositionSource {
 public:
  // The three directions must be unit vectors of the same frame of date, the one that the matrix
  // turns to J2000.
  ElementsPath(const FundamentalPlaneElements& el, const Mat3& to_j2000, const Vec3& s_date,
               const Vec3& east, const Vec3& north, double distance_km)
      : el_(el),
        to_j2000_(to_j2000),
        s_(s_date),
        east_(east),
        north_(north),
        distance_km_(distance_km) {}
  // The offset is scaled from Earth radii to kilometres, the distance is added along the star, and
  // the sum is turned to J2000 and given in AU, the unit in which the stored series is read back.
  Vec3 Position(double t_ut) override {
    const Vec3 a = kEarthRadiusKm * ElementAt(el_.x, el_.t0_ut, t_ut) * east_ +
                   kEarthRadiusKm * ElementAt(el_.y, el_.t0_ut, t_ut) * north_ + distance_km_ * s_;
    return (1.0 / kAuKm) * (to_j2000_ * a);
  }

 private:
  FundamentalPlaneElements el_;
  Mat3 to_j2000_;
  Vec3 s_, east_, north_;
  double distance_km_;
};

// "(319) Leona", "Leona" unnumbered, "(319)" without a name: the feed's
// <Object> fields 0 and 1 as given (shortened when long).
std::string FeedEventName(const FeedEvent& f) {
  std::string number = FeedText(f, "Object", 0), name = FeedText(f, "Object", 1);
  for (std::string* text : {&number, &name})
    if (text->size() > 40) *text = text->substr(0, 40) + "...";
  if (!number.empty()) number = "(" + number + ")";
  if (name.empty()) return number.empty() ? "the asteroid" : number;
  return number.empty() ? name : number + " " + name;
}

// Gives 0 to pi for vectors of any length; the arctangent stays accurate near both ends, where an
// arccosine loses digits.
double AngleBetween(const Vec3& a, const Vec3& b) {
  return std::atan2(Norm(Cross(a, b)), Dot(a, b));
}

// This program's facts of an exported event (<uc:Facts>, catalogs/ElementsFeed.h):
// the sigma's source, the star's flags and the greatest duration replace what
// the format's fields give. A feed without them keeps those.
Status KeptFacts(const FeedEvent& f, OccultationEvent* e) {
  if (!f.Has(kUmbracastFactsKey)) return Status();
  auto bad = [&](size_t k, const char* what, const std::string& why) {
    return Status::Failure(StatusCode::kBadRecord, std::string("<") + kUmbracastFactsKey +
                                                       "> field " + std::to_string(k) + " (" +
                                                       what + "): " + why)
        .AtItem("event", static_cast<uint64_t>(f.index));
  };
  const std::string source = FeedText(f, kUmbracastFactsKey, 0);
  int code = -1;
  for (int c = kUncertaintyUnknown; c <= kUncertaintyImported; ++c)
    if (source == UncertaintySourceText(static_cast<uint8_t>(c))) code = c;
  if (code < 0) return bad(0, "sigma source", "'" + source + "' is not a source of a sigma");
  double flags = 0, duration = std::nan("");
  for (const Status& read :
       {FeedNumber(f, kUmbracastFactsKey, 1, "star flags", 0.0, &flags),
        FeedNumber(f, kUmbracastFactsKey, 2, "greatest duration", 1e300, &duration)})
    if (!read.ok()) return read;
  if (!(flags >= 0 && flags <= 255 && flags == std::floor(flags)))
    return bad(1, "star flags", "not a byte of flags (0 to 255)");
  if (duration != 1e300 && !(duration >= 0 && duration < 1e5))
    return bad(2, "greatest duration", "not a duration (0 to 100000 s)");
  // The neighbours in the aperture: all three fields or none.
  double v = 1e300, arcsec = 1e300, alone = 1e300;  // 1e300: not given
  for (const Status& read :
       {FeedNumber(f, kUmbracastFactsKey, 3, "neighbours' V", 1e300, &v),
        FeedNumber(f, kUmbracastFactsKey, 4, "nearest neighbour's distance", 1e300, &arcsec),
        FeedNumber(f, kUmbracastFactsKey, 5, "drop without the neighbours", 1e300, &alone)})
    if (!read.ok()) return read;
  for (double* x : {&v, &arcsec, &alone})
    if (*x == 1e300) *x = std::nan("");
  if (std::isnan(v) != std::isnan(arcsec) || std::isnan(v) != std::isnan(alone))
    return bad(3, "neighbours' V", "the neighbours take three fields (V, distance, drop)");
  if (!std::isnan(v) &&
      !(std::fabs(v) < 100.0 && arcsec >= 0.0 && arcsec < 3600.0 && std::fabs(alone) < 100.0))
    return bad(3, "neighbours' V", "not a magnitude, a distance (arcsec) and a drop");
  e->UncertaintySource = static_cast<uint8_t>(code);
  e->StarFlags = static_cast<uint8_t>(flags);
  if (duration != 1e300) e->Duration = duration;
  e->NeighbourMv = v;
  e->NeighbourArcsec = arcsec;
  e->DropAlone = alone;
  return Status();
}

}  // namespace

Status EventFromFeed(JplEphemeris* ephemeris, const FeedEvent& f, OccultationEvent* out) {
  auto bad = [&f](const std::string& cause) {
    return Status::Failure(StatusCode::kBadRecord, cause)
        .AtItem("event", static_cast<uint64_t>(f.index));
  };
  for (const char* needed : {"Elements", "Star"})
    if (!f.Has(needed)) {
      return bad("no <" + std::string(needed) + ">");
    }
  if (Status counted = CheckFeedFields(f); !counted.ok()) return counted;
  const double none = std::nan("");
  double year, month, day, hours;
  FundamentalPlaneElements el;
  // Every number is checked against its range before it is used or turned
  // into an integer.
  const struct {
    size_t k;
    const char* what;
    FeedRange range;
    double* value;
  } kElements[] = {{2, "year", kFeedYear, &year},   {3, "month", kFeedMonth, &month},
                   {4, "day", kFeedDay, &day},      {5, "hours", kFeedHours, &hours},
                   {6, "X", kFeedAxis, &el.x[0]},   {7, "Y", kFeedAxis, &el.y[0]},
                   {8, "dX", kFeedAxis, &el.x[1]},  {9, "dY", kFeedAxis, &el.y[1]},
                   {10, "X2", kFeedAxis, &el.x[2]}, {11, "Y2", kFeedAxis, &el.y[2]},
                   {12, "X3", kFeedAxis, &el.x[3]}, {13, "Y3", kFeedAxis, &el.y[3]}};
  for (const auto& field : kElements)
    if (Status read =
            FeedNumberIn(f, "Elements", field.k, field.what, field.range, none, field.value);
        !read.ok())
      return read;
  const int y = static_cast<int>(year), m = static_cast<int>(month), d = static_cast<int>(day);
  if (d > DaysInMonth(y, m) || !(hours < 24.0)) {
    return bad("<Elements> fields 2-5 (date): not a day and an hour of it");
  }
  for (const double c : {el.x[0], el.y[0], el.x[1], el.y[1]})
    if (!(std::fabs(c) < 1e4)) {
      return bad("<Elements> fields 6-9: an axis beyond any shadow's");
    }
  // The hours field holds 0.36 ms: a time within its rounding of a whole
  // second is that second (as this program writes them), so that a file read
  // and written again gives its elements back.
  double seconds = hours * 3600.0;
  if (std::fabs(seconds - std::round(seconds)) < 2e-4) seconds = std::round(seconds);
  el.t0_ut = MjdFromCalendar(y, m, d, 0, 0, 0.0) + seconds / kSecondsPerDay;
  const double speed_radii_h = std::hypot(el.x[1], el.y[1]);
  if (!(speed_radii_h > 1e-6)) {
    return bad("<Elements> fields 8-9 (dX, dY): the shadow does not move");
  }
  const double speed_km_s = speed_radii_h * kEarthRadiusKm / 3600.0;

  // The star: its direction of date (the plane's normal) from the apparent
  // place when the feed gives it, else from the place at the epoch.
  double ra_h, dec_deg;
  for (const Status& read : {FeedNumberIn(f, "Star", 1, "RA", kFeedRaHours, none, &ra_h),
                             FeedNumberIn(f, "Star", 2, "Dec", kFeedDecDeg, none, &dec_deg)})
    if (!read.ok()) return read;
  double ra_date_h = none, dec_date_deg = none;
  for (const Status& read :
       {FeedNumberIn(f, "Star", 9, "RA of date", kFeedRaHours, 1e300, &ra_date_h),
        FeedNumberIn(f, "Star", 10, "Dec of date", kFeedDecDeg, 1e300, &dec_date_deg)})
    if (!read.ok()) return read;
  for (const auto& [value, top, what] :
       {std::make_tuple(ra_h, 24.0, "RA"), std::make_tuple(std::fabs(dec_deg), 90.0, "Dec")})
    if (!(value >= 0.0 && value <= top)) {
      return bad(std::string("<Star> ") + what + ": not a place on the sky");
    }
  OccultationEvent e;
  e.DeltaT = DeltaTFor(el.t0_ut, none);
  const double t_et = el.t0_ut + e.DeltaT / kSecondsPerDay;
  // An event the ephemeris does not hold would be stored with zeros for its
  // Sun and Moon (and no nutation), and no report could work on it: its
  // reference time here, its whole span below.
  auto outside = [&](double first_mjd, double last_mjd) {
    char span[80];
    std::snprintf(span, sizeof span, " (MJD %.1f to %.1f ET)", first_mjd, last_mjd);
    return bad(FeedEventName(f) + " on " + IsoDateTime(el.t0_ut) + " is outside the ephemeris" +
               span);
  };
  const double first_mjd = ephemeris != nullptr ? ephemeris->start - kJdMinusMjd : 0.0;
  const double last_mjd = ephemeris != nullptr ? ephemeris->end - kJdMinusMjd : 0.0;
  if (ephemeris != nullptr && !(t_et >= first_mjd && t_et <= last_mjd))
    return outside(first_mjd, last_mjd);
  double dpsi = 0, deps = 0;
  EphemerisNutation(ephemeris, t_et, &dpsi, &deps);
  const Mat3 of_date = NutationMatrix(t_et, dpsi, deps) * PrecessionMatrix(t_et);
  const Mat3 to_j2000 = Transpose(of_date);
  const bool of_date_given = ra_date_h != 1e300 && dec_date_deg != 1e300 && ra_date_h >= 0 &&
                             ra_date_h <= 24 && std::fabs(dec_date_deg) <= 90;
  const Vec3 s_date =
      of_date_given ? Vec3(Polar(ra_date_h * 15.0 * kDegToRad, dec_date_deg * kDegToRad, 1.0))
                    : of_date * Vec3(Polar(ra_h * 15.0 * kDegToRad, dec_deg * kDegToRad, 1.0));
  const Vec3 east = Cross(Vec3(0, 0, 1), s_date) / Norm(Cross(Vec3(0, 0, 1), s_date));
  const Vec3 north = Cross(s_date, east);
  const Vec3 s_j2000 = to_j2000 * s_date;
  e.StarRA = s_j2000.Lon();
  e.StarDec = s_j2000.Lat();
  const std::string star_text = FeedText(f, "Star", 0);
  if (!StarIdOfText(star_text, &e.Star)) e.Star = StarIdOfPosition(ra_h * 15.0, dec_deg);
  double v = 0, b = none, flag_code = 0, drop = none;
  for (const Status& read :
       {FeedNumberIn(f, "Star", 4, "V", kFeedMagnitude, 99.0, &v),
        FeedNumberIn(f, "Star", 3, "B", kFeedMagnitude, 1e300, &b),
        FeedNumberIn(f, "Star", 7, "double code", kFeedDoubleCode, 0.0, &flag_code),
        FeedNumberIn(f, "Star", 11, "drop", kFeedMagnitude, 1e300, &drop)})
    if (!read.ok()) return read;
  e.Mv = static_cast<int16_t>(std::lround(std::max(-9.99, std::min(99.0, v)) * 100.0));
  if (b != 1e300) e.StarBMinusV = b - v;
  const int code = static_cast<int>(flag_code);
  if (code & 1) e.StarFlags |= kStarDouble;
  if (code & 2) e.StarFlags |= kStarCloseCompanion;

  // The asteroid: its number, name, magnitude, size and distance where given.
  double number = 0, magnitude = 30.0, diameter = none, distance_au = kDefaultDistanceAu;
  double duration = none;
  for (const Status& read :
       {FeedNumberIn(f, "Elements", 1, "duration", kFeedSeconds, 1e300, &duration),
        FeedNumberIn(f, "Object", 0, "number", kFeedNumber, 0.0, &number),
        FeedNumberIn(f, "Object", 2, "magnitude", kFeedMagnitude, 30.0, &magnitude),
        FeedNumberIn(f, "Object", 3, "diameter", kFeedDiameterKm, 1e300, &diameter),
        FeedNumberIn(f, "Object", 4, "distance", kFeedDistanceAu, kDefaultDistanceAu,
                     &distance_au)})
    if (!read.ok()) return read;
  if (diameter == 1e300) diameter = duration != 1e300 ? duration * speed_km_s : 0.0;
  if (!(diameter >= 0.0 && diameter < 1e4) || !(distance_au > 1e-4 && distance_au < 1e4)) {
    return bad("<Object> fields 3-4 (diameter, distance): none of an asteroid's");
  }
  e.AsteroidID = static_cast<int32_t>(number);
  e.AsteroidName = FeedText(f, "Object", 1);
  // The events file holds texts of a bound length: a longer one is refused,
  // not cut.
  for (const auto& [text, most, what] :
       {std::make_tuple(e.AsteroidName, kFeedNameBytes, "<Object> field 1 (name)"),
        std::make_tuple(FeedText(f, "Elements", 0), kFeedSourceBytes,
                        "<Elements> field 0 (orbit's source)")})
    if (text.size() > most) {
      return bad(std::string(what) + ": " + std::to_string(text.size()) + " bytes, more than the " +
                 std::to_string(most) + " an events file holds");
    }
  e.Diameter = diameter;
  e.AstMag = magnitude;
  e.Drop = drop != 1e300 ? drop
                         : magnitude + 2.5 * std::log10(std::pow(10.0, -0.4 * v) +
                                                        std::pow(10.0, -0.4 * magnitude));
  e.Duration = speed_km_s > 0 ? diameter / speed_km_s : 0.0;

  // The feed's 1-sigma: across the path from the width factor, along it from
  // the sky ellipse where given.
  double width = 1.0, major = none, minor = none, pa = 0, position = 0;
  for (const Status& read :
       {FeedNumberIn(f, "Errors", 0, "path width factor", kFeedWidthFactor, 1.0, &width),
        FeedNumberIn(f, "Errors", 1, "major axis", kFeedSkyArcsec, 1e300, &major),
        FeedNumberIn(f, "Errors", 2, "minor axis", kFeedSkyArcsec, 1e300, &minor),
        FeedNumberIn(f, "Errors", 3, "position angle", kFeedAngleDeg, 0.0, &pa),
        FeedNumberIn(f, "Errors", 4, "position sigma", kFeedSkyArcsec, 0.0, &position)})
    if (!read.ok()) return read;
  e.PathUncertainty = std::max(0.0, (width - 1.0) * diameter);
  const double distance_km = distance_au * kAuKm;
  const double motion_pa = std::atan2(el.x[1], el.y[1]);
  e.AlongTrackSigmaKm =
      major != 1e300 && minor != 1e300
          ? distance_km * EllipseSigmaAlong(major / kArcsecPerRadian, minor / kArcsecPerRadian,
                                            pa * kDegToRad, motion_pa)
          : e.PathUncertainty;
  e.PlaneSpeedKmS = speed_km_s;
  e.EphemerisUncertainty = std::max(0.0, position) / kArcsecPerRadian;
  e.UncertaintySource = kUncertaintyImported;
  e.OrbitSource = FeedText(f, "Elements", 0);
  if (e.OrbitSource.empty()) e.OrbitSource = "imported";
  if (Status kept = KeptFacts(f, &e); !kept.ok()) return kept;

  // The orbit shown, when the feed gives one.
  if (f.Has("Orbit")) {
    double mean, ey = 0, em = 0, ed = 0, peri, node, incl, ecc, a;
    const struct {
      size_t k;
      const char* what;
      FeedRange range;
      double* value;
    } kOrbit[] = {
        {1, "mean anomaly", kFeedAngleDeg, &mean},  {2, "epoch year", kFeedEpochYear, &ey},
        {3, "epoch month", kFeedEpochMonth, &em},   {4, "epoch day", kFeedEpochDay, &ed},
        {5, "perihelion", kFeedAngleDeg, &peri},    {6, "node", kFeedAngleDeg, &node},
        {7, "inclination", kFeedAngleDeg, &incl},   {8, "eccentricity", kFeedEccentricity, &ecc},
        {9, "semimajor axis", kFeedSemimajorAu, &a}};
    for (const auto& field : kOrbit)
      if (Status read =
              FeedNumberIn(f, "Orbit", field.k, field.what, field.range, 0.0, field.value);
          !read.ok())
        return read;
    e.MRad = mean * kDegToRad, e.WRad = peri * kDegToRad, e.ORad = node * kDegToRad;
    e.IRad = incl * kDegToRad, e.E = ecc, e.A = a;
    // The epoch's day, or none (all three 0 or empty: unknown).
    const int oy = static_cast<int>(ey), om = static_cast<int>(em), od = static_cast<int>(ed);
    if (oy >= 1 && om >= 1 && od >= 1 && od <= DaysInMonth(oy, om)) {
      e.ObservationEpoch = MjdFromCalendar(oy, om, od, 0, 0, 0.0);
    } else if (oy != 0 || om != 0 || od != 0) {
      return bad("<Orbit> fields 2-4 (epoch): not a day");
    }
  }

  // The span: while the axis is within the Earth, its shadow and three sigma.
  // Wide enough that a refit of the axis (an export of the imported event)
  // sees the terms it was fitted with.
  const double reach_radii = 2.0 + (diameter / 2.0 + 3.0 * e.PathUncertainty) / kEarthRadiusKm;
  const double half_h = std::min(11.0, std::max(1.0 / 60.0, reach_radii / speed_radii_h));
  double closest = 1e300;
  for (int k = -100; k <= 100; ++k) {
    const double t = el.t0_ut + half_h / 24.0 * k / 100.0;
    closest =
        std::min(closest, std::hypot(ElementAt(el.x, el.t0_ut, t), ElementAt(el.y, el.t0_ut, t)));
  }
  e.Central = closest < 1.0 ? 1 : 0;
  e.BeginOccTime = el.t0_ut - half_h / 24.0;
  e.EndOccTime = el.t0_ut + half_h / 24.0;
  e.ChebDegree = kFeedChebDegree;
  e.ChebX.resize(kFeedChebDegree + 1);
  e.ChebY.resize(kFeedChebDegree + 1);
  e.ChebZ.resize(kFeedChebDegree + 1);
  ElementsPath path(el, to_j2000, s_date, east, north, distance_km);
  ChebFit(&path, kFeedChebDegree, e.BeginOccTime, e.EndOccTime, e.ChebX.data(), e.ChebY.data(),
          e.ChebZ.data());

  // The Sun and the Moon as the calculation records them.
  if (ephemeris != nullptr) {
    const double dt_days = e.DeltaT / kSecondsPerDay;
    Vec3 sun, moon;
    if (!(e.BeginOccTime + dt_days >= first_mjd && e.EndOccTime + dt_days <= last_mjd) ||
        !SunGeocentricAt(ephemeris, t_et, &sun).ok() ||
        !MoonGeocentricAt(ephemeris, t_et, &moon).ok())
      return outside(first_mjd, last_mjd);
    e.SunDist = AngleBetween(sun, s_j2000);
    e.MoonDist = AngleBetween(moon, s_j2000);
    e.MoonPhase = 50.0 * (1.0 - std::cos(AngleBetween(sun, moon)));
  }
  *out = std::move(e);
  return Status();
}

Status EventsFromFeed(JplEphemeris* ephemeris, const std::vector<FeedEvent>& feed,
                      std::vector<OccultationEvent>* events, std::vector<std::string>* warnings) {
  events->clear();
  events->reserve(feed.size());
  KeptOccultations kept;
  std::vector<int> kept_index;
  for (const FeedEvent& f : feed) {
    OccultationEvent e;
    if (Status made = EventFromFeed(ephemeris, f, &e); !made.ok()) return made;
    if (const std::string bad = CheckEvent(e); !bad.empty())
      return Status::Failure(StatusCode::kBadRecord, bad)
          .AtItem("event", static_cast<uint64_t>(f.index));
    // Each event its own source: --merge's rule of two files' events.
    if (const OccultationEvent* same = kept.Find(e, f.index); same != nullptr) {
      const size_t first = static_cast<size_t>(same - events->data());
      warnings->push_back("event " + std::to_string(f.index) + " (" + FeedEventName(f) + " on " +
                          IsoDateTime((e.BeginOccTime + e.EndOccTime) / 2.0) + ") is event " +
                          std::to_string(kept_index[first]) +
                          " again (the same asteroid, star and time): read once");
      continue;
    }
    events->push_back(std::move(e));
    kept.Add(&events->back(), f.index);  // reserved: the pointer stays
    kept_index.push_back(f.index);
  }
  return Status();
}
