// The occultation event, the per-site entry that links an event to an observing
// site, and their containers.
#pragma once

#include <cmath>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <string>
#include <vector>

#include "base/TwoPhaseList.h"
#include "catalogs/UncertaintySource.h"
#include "events/GroundPath.h"
#include "starcat/StarId.h"

struct SiteRecord;
struct SiteEntry;

/// One asteroid passing in front of one star: the asteroid's geocentric path over
/// the event as Chebyshev series and the quantities the reports print.
struct OccultationEvent {
  int32_t AsteroidID = 0;
  std::string AsteroidName;
  double Diameter = 0;                            // km
  double EphemerisUncertainty = 0;                // rad
  double ObservationEpoch = 0;                    // MJD
  double MRad = 0, WRad = 0, ORad = 0, IRad = 0;  // mean anomaly, perihelion, node, inclination
  double E = 0;
  double A = 0;  // AU
  StarId Star;
  int16_t Mv = 0;                           // hundredths of a magnitude
  int16_t ChebDegree = 0;                   // n: n + 1 coefficients per axis
  std::vector<double> ChebX, ChebY, ChebZ;  // geocentric equatorial J2000, AU
  double DeltaT = 0;                        // ET - UT, s
  double BeginOccTime = 0;                  // MJD (UT)
  double EndOccTime = 0;                    // MJD (UT)
  int32_t Central = 0;
  double Duration = 0;   // s
  double StarRA = 0;     // rad
  double StarDec = 0;    // rad
  double MoonPhase = 0;  // percent illuminated
  double SunDist = 0;    // rad
  double MoonDist = 0;   // rad
  double AstMag = 0;
  double Drop = 0;
  double PathUncertainty = 0;  // km
  // Version 2 of the events file on (version 1 leaves them unknown):
  uint8_t UncertaintySource = 0;      // UncertaintySource (catalogs/UncertaintySource.h)
  double StarBMinusV = std::nan("");  // the star's B - V (mag), NaN when unknown
  // Later in version 2 (unknown in files that end before them):
  uint8_t StarFlags = 0;               // CatalogStarFlag bits of the star
  double StarSigmaMas = std::nan("");  // the star's position 1-sigma at the event
  // Later still (NaN in files that end before them): PathUncertainty is the
  // 1-sigma across the path; along it the error is a matter of time.
  double AlongTrackSigmaKm = std::nan("");  // the path's 1-sigma along the shadow's motion
  double PlaneSpeedKmS = std::nan("");      // the shadow's speed on the fundamental plane
  // Later still (empty in files that end before it): where the event's orbit
  // came from when it was not computed here (an imported feed's orbit text).
  std::string OrbitSource;
  // Later still (NaN in files that end before them): the catalog's other stars
  // within kNeighbourArcsec of this one, whose light shares the observer's
  // aperture. Drop is then the drop seen with their light; DropAlone the star's own.
  double NeighbourMv = std::nan("");      // their combined V
  double NeighbourArcsec = std::nan("");  // the nearest one's distance
  double DropAlone = std::nan("");        // the drop without their light
  /// The shadow on the ground, sampled when the run writes maps or KML files.
  std::shared_ptr<const GroundPath> Ground;
};

/// One event as seen from one site.
struct SiteEntry {
  SiteRecord* Site = nullptr;                   // not owned
  OccultationEvent* Event = nullptr;            // not owned
  double Distance = 0;                          // km from the central line
  double NearestTime = 0;                       // MJD (UT)
  double StarAlt = 0, SunAlt = 0, MoonAlt = 0;  // rad, on the site's geodetic vertical
  double NearestLongitude = 0;                  // rad, east positive, [-pi, pi)
  double NearestLatitude = 0;                   // rad, geodetic
  double Probability = 0;                       // percent
  double CenterProbability = 0;                 // percent
  double Azimuth = 0;                           // rad from north through east
  double StarAzimuth = 0;                       // rad from north through east, [0, 2 pi)
  double MoonDist = 0;                          // rad, the Moon from the star seen here
  // The site's own circumstances (fundamental plane, straight motion over the event).
  bool LocalValid = false;   // the closest approach was found
  double ClosestTime = 0;    // MJD (UT)
  double PlaneDistance = 0;  // km from the central line
  double GroundSpeed = 0;    // km/s over the site's horizon
  bool Inside = false;       // within the shadow: the two times below hold
  double DisappearTime = 0;  // MJD (UT)
  double ReappearTime = 0;   // MJD (UT)
  double WindowBegin = 0;    // MJD (UT): the chord widened by one sigma either way
  double WindowEnd = 0;      // MJD (UT)
  double PlaneSpeed = 0;     // km/s, the shadow on the fundamental plane
  // The sizes that decide whether the star vanishes at once (NaN when the star's
  // colour is unknown).
  double AsteroidDistanceAu = 0;          // geocentric, at the closest approach
  double AsteroidDiameterMas = 0;         // the asteroid's angular diameter
  double StarDiameterMas = std::nan("");  // the star's angular diameter
  bool StarDiameterLowerBound = false;    // too red for its colour to tell: larger
  double StarSizeKm = std::nan("");       // the star's diameter projected at the asteroid
  double FadeSeconds = std::nan("");      // the star's disk passing behind the limb
  /// The star is a sizeable part of the asteroid (kGradualFadeFraction or more):
  /// a gradual, perhaps partial, fade.
  bool GradualFade = false;
};

/// The path's 1-sigma along the shadow's motion (km): across it where the event
/// does not say (its error a circle).
inline double AlongTrackSigmaKmOf(const OccultationEvent& e) {
  return std::isnan(e.AlongTrackSigmaKm) ? e.PathUncertainty : e.AlongTrackSigmaKm;
}

/// Whether the event came from a feed of elements (its orbit's source is set,
/// or, in files from before that, its sigma's source says so) rather than from
/// a calculation: its path is a cubic of the feed's and its star's place the
/// feed's apparent one. Its sigma's source may be another, the one an export
/// of this program said.
inline bool IsImportedEvent(const OccultationEvent& e) {
  return !e.OrbitSource.empty() || e.UncertaintySource == kUncertaintyImported;
}

/// The path's 1-sigma along the shadow's motion as a time (s), NaN when the
/// event does not say.
inline double AlongTrackSigmaSeconds(const OccultationEvent& e) {
  return e.PlaneSpeedKmS > 0.0 ? e.AlongTrackSigmaKm / e.PlaneSpeedKmS : std::nan("");
}

/// Which side of the central line the entry's site lies on: "north" or "south"
/// where the line runs more east-west than north-south, else "east" or "west"
/// (from the bearing of the line's nearest point).
inline const char* SideOfLine(const SiteEntry& entry) {
  const double north = std::cos(entry.Azimuth), east = std::sin(entry.Azimuth);
  if (std::fabs(north) >= std::fabs(east)) return north > 0.0 ? "south" : "north";
  return east > 0.0 ? "west" : "east";
}

/// The site's distance from the central line across the shadow (km), positive
/// when the site lies north of it (east of a line that runs north-south).
inline double SignedDistance(const SiteEntry& entry) {
  const double d = entry.LocalValid ? entry.PlaneDistance : entry.Distance;
  const char side = SideOfLine(entry)[0];
  return side == 'n' || side == 'e' ? d : -d;
}

/// Whether the event's star shares the aperture with catalog neighbours.
inline bool HasNeighbourLight(const OccultationEvent& e) { return std::isfinite(e.NeighbourMv); }

/// The projected star's share of the asteroid's diameter from which the
/// outputs warn of a gradual fade.
constexpr double kGradualFadeFraction = 0.1;

/// The run's events: built by the readers and the calculation, then frozen.
class EventList : public TwoPhaseList<OccultationEvent> {
 public:
  OccultationEvent* Add(OccultationEvent event) {
    return Prepend(std::make_unique<OccultationEvent>(std::move(event)));
  }
  /// The newest event still being built of that asteroid and star whose span,
  /// widened by margin_days either way, holds t (MJD, UT), or null. `star` is
  /// the catalog's number (an event's component of it matches); two stars that
  /// share a number are told apart by `same_star(event)`.
  template <typename SameStar>
  OccultationEvent* FindEvent(int32_t asteroid, const StarId& star, double t_ut,
                              const SameStar& same_star, double margin_days = 0.0) const {
    return FindBuilding([&](const OccultationEvent& e) {
      return e.AsteroidID == asteroid && StarSystemOf(e.Star) == StarSystemOf(star) &&
             e.BeginOccTime - margin_days <= t_ut && t_ut <= e.EndOccTime + margin_days &&
             same_star(e);
    });
  }
  void FreezeEvents() { Freeze(); }
  /// How a command names one event of an asteroid, each part left out when
  /// not given: the day (MJD of its 0h), an instant its span holds (MJD, UT),
  /// the star (a catalogue number without a component names every component).
  struct Choice {
    double day_mjd = std::nan("");
    double at_mjd = std::nan("");
    bool star_given = false;
    StarId star;
  };
  /// Of the frozen list, the events of the asteroid that the choice names, in
  /// the file's order.
  std::vector<const OccultationEvent*> EventsOf(int32_t asteroid, const Choice& choice) {
    std::vector<const OccultationEvent*> found;
    for (int i = Count() - 1; i >= 0; --i) {
      const OccultationEvent* e = Item(i);
      if (e->AsteroidID != asteroid) continue;
      const double day = choice.day_mjd;
      if (!std::isnan(day) && !(e->EndOccTime >= day && e->BeginOccTime < day + 1)) continue;
      const double at = choice.at_mjd;
      if (!std::isnan(at) && !(e->BeginOccTime <= at && at <= e->EndOccTime)) continue;
      if (choice.star_given && !(e->Star == choice.star || (StarComponent(choice.star) == 0 &&
                                                            StarSystemOf(e->Star) == choice.star)))
        continue;
      found.push_back(e);
    }
    return found;
  }
};

/// Owner of every SiteEntry of the run, newest first: the report run's own
/// records, which point at the sites and events they join (those know nothing
/// of them).
class SiteEntryList {
 public:
  SiteEntry* Add(const SiteEntry& entry) {
    entries_.push_front(std::make_unique<SiteEntry>(entry));
    return entries_.front().get();
  }
  /// The entries of a site, newest first.
  std::vector<SiteEntry*> OfSite(const SiteRecord* site) const {
    std::vector<SiteEntry*> out;
    for (const auto& e : entries_)
      if (e->Site == site) out.push_back(e.get());
    return out;
  }
  /// Whether some site accepted the event.
  bool HasEntryFor(const OccultationEvent* event) const {
    for (const auto& e : entries_)
      if (e->Event == event) return true;
    return false;
  }

 private:
  std::forward_list<std::unique_ptr<SiteEntry>> entries_;
};
