// An event's shadow path at one site as a KML 2.2 document (Google Earth, GPS
// units, GIS): the central line, the shadow's edges and the 1-sigma lines where
// the event can be seen, a placemark every whole minute (UT) and the site.
#pragma once

#include <string>

struct SiteEntry;
struct SiteRecord;

/// The KML document of the accepted event `entry` at `site`; its event must
/// carry its ground path. `star` names the star beside its number ("" if none).
std::string PathKml(const SiteRecord& site, const SiteEntry& entry, const std::string& star);

/// The name (without extension) of the files of one event at one site:
/// "<site>_<asteroid number>_<YYYYMMDD>_<HHMMSS>" at the site's nearest time (UT).
std::string PathFileStem(const SiteRecord& site, const SiteEntry& entry);
