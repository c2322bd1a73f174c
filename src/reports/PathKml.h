// An event's shadow path at one site as a KML 2.2 document (Google Earth, GPS
// units, GIS): the central line, the shadow's edges and the 1-sigma lines where
// the event can be seen, a placemark every whole minute (UT) and the site.
#pragma once

#include <cstdint>
#include <string>

struct GroundPath;
struct SiteEntry;
struct SiteRecord;
struct TracedPath;

/// A place marked in a KML document (degrees, east and north positive).
struct KmlPlace {
  std::string name;
  double lon_deg, lat_deg;
};

/// The KML document of a ground path: its lines, its minutes, and the site when
/// not null.
std::string KmlDocument(const std::string& name, const std::string& description,
                        const GroundPath& path, const KmlPlace* site);

/// The KML document of a shadow traced by the one-asteroid mode, and its file
/// name "<asteroid>_<star>_<YYYYMMDD>_<HHMMSS>.kml" (the middle of the trace, UT).
std::string TracedPathKml(const TracedPath& traced, const std::string& star);
std::string TracedPathFileName(const TracedPath& traced);

/// The KML document of the accepted event `entry` at `site`; its event must
/// carry its ground path. `star` names the star beside its number ("" if none).
std::string PathKml(const SiteRecord& site, const SiteEntry& entry, const std::string& star);

/// The name (without extension) of the files of one event at one site:
/// "<site>_<asteroid number>_<YYYYMMDD>_<HHMMSS>" at the site's nearest time (UT),
/// the site's name as SafeFileStem makes it.
std::string PathFileStem(const SiteRecord& site, const SiteEntry& entry);
