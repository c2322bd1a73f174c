// Per-site processing: for every observing site and stored event, the point of
// the event's ground track nearest to the site, the site's limits, the
// probabilities, and the SiteEntry of every accepted pair.
#pragma once

class EventList;
class SiteEntryList;
class ZEDModuleInterface;
struct JplEphemeris;
struct OccultationEvent;
struct SiteRecord;
struct SiteEntry;
class ZEDCheb;

/// The nearest point of an event's ground track to a site.
struct NearestPoint {
  double Distance = 0;  // km; the largest double when the track never exists
  double Time = 0;      // MJD (UT)
  double StarAlt = 0, SunAlt = 0, MoonAlt = 0;  // rad, at the site
  double StarAzimuth = 0;                       // rad from north through east
  double MoonDist = 0;                          // rad, the Moon from the star at the site
  double Longitude = 0, Latitude = 0;           // rad, of the track point
};

/// Standard normal distribution function (polynomial approximation).
double NormalCdf(double x);
/// Percent chance that the central line, with a normal error of sigma_km, passes
/// within diameter_km / 2 of a site at distance_km from the predicted line.
double PathProbability(double distance_km, double diameter_km, double sigma_km);
/// Local bearing (rad from north through east) from the site to the track point
/// (east longitudes and latitudes, rad).
double AzimuthToPath(double site_lon, double site_lat, double point_lon, double point_lat);

/// The asteroid's distance and angular size, the star's angular and projected
/// size and its fade time at the entry's instant t_ut (`cheb`: the event's path).
void SetSizes(const OccultationEvent& event, ZEDCheb* cheb, double t_ut, SiteEntry* entry);

class SiteProcessing {
 public:
  /// The ephemeris (lent) orients the Earth and gives the Sun and Moon;
  /// parent: the parent of the events' fits' messages.
  SiteProcessing(ZEDModuleInterface* parent, JplEphemeris* ephemeris);
  /// The accepted events of one site, added to its entries: 0.
  int ProcessOnePosition(SiteRecord* site, EventList* events, SiteEntryList* entries);
  /// The entry of one event at the site, when the site's rules accept it: true.
  bool EntryFor(SiteRecord* site, OccultationEvent* event, SiteEntry* entry);
  /// The nearest point of the event's central line to the site at lon, lat
  /// (rad) and height_km: sampled every dt days, then found exactly (to a
  /// millisecond) near the nearest sample; the line at the site's height. The
  /// site's sky then (SkyOfSite, engine/ShadowGeometry.h).
  void IfDistance(double dt, double lon, double lat, double height_km,
                  const OccultationEvent& event, NearestPoint* out);

 private:
  ZEDModuleInterface* parent_;
  JplEphemeris* ephemeris_;
};
