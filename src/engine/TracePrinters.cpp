#include "engine/TracePrinters.h"

#include <string>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "base/RunLog.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/UncertaintySource.h"
#include "starcat/CalcStarRecord.h"

namespace {

// The extra-radius blocks name a star of the 27-byte catalog by its number alone.
std::string ExtraStarText(const StarId& id) {
  return id.Kind == kStarIdLegacy ? std::to_string(LegacyNumber(id)) : StarIdText(id);
}

void PrintDateTime(double t_ut) {
  LogFlush();
  LogStream(DateText(t_ut, DateHourMinSec));
  LogFlush();
}

// The ground-track table: time, place and the altitudes of the star and the Sun,
// for the steps dark enough.
class GroundTrackTable : public TracePrinter {
 public:
  explicit GroundTrackTable(double max_sun_alt_deg) : max_sun_alt_deg_(max_sun_alt_deg) {}
  void Header(const TraceStep&, const TraceGround&) const override {
    LogPrintf(
        "     Date/Time            Long                    Lat               Star alt Sun "
        "alt\n");
  }
  bool WantsEdges() const override { return false; }
  void Step(const TraceStep& step, const TraceGround& ground, const TraceEdges&,
            int) const override {
    if (!(max_sun_alt_deg_ >= ground.sun_alt_rad * kRadToDeg)) return;
    int year, month, day, hour, minute;
    double seconds;
    CalendarTimeFromMjd(step.t_ut, &year, &month, &day, &hour, &minute, &seconds);
    const double lon = ground.lon_rad * kRadToDeg, lat = ground.lat_rad * kRadToDeg;
    const SexagesimalParts lo = RoundedSexagesimal(lon, 1);
    const SexagesimalParts la = RoundedSexagesimal(lat, 1);
    LogPrintf("%d/%02d/%02d %02d:%02d:%04.1lf", year, month, day, hour, minute, seconds);
    LogPrintf(" %8.3lf(%4so%02d'%04.1lf\") %7.3lf(%4so%02d'%04.1lf\") %7.1lf %7.1lf\n", lon,
              SignedWhole(lo).c_str(), lo.m, lo.s, lat, SignedWhole(la).c_str(), la.m, la.s,
              ground.star_alt_rad * kRadToDeg, ground.sun_alt_rad * kRadToDeg);
  }

 private:
  double max_sun_alt_deg_;
};

// POV-Ray scene lines: the camera over the point below the star, a time label
// every tenth step and a sphere on each known edge.
class PovRayScene : public TracePrinter {
 public:
  void Header(const TraceStep& step, const TraceGround& ground) const override {
    double lon, lat;
    SubStarPoint(ground.earth, step.s, &lon, &lat);
    LogPrintf("location geocentricToCartesian(<%lf, %lf, %lf>)\n\n", lat * kRadToDeg,
              lon * kRadToDeg, 2000.0);
  }
  void Step(const TraceStep& step, const TraceGround& ground, const TraceEdges& e,
            int marker) const override {
    if (marker % 10 == 0) {
      LogPrintf(" TextMarker(<%f, %f, 0>, T_White, 2.5,\"", ground.lat_rad * kRadToDeg,
                ground.lon_rad * kRadToDeg);
      PrintDateTime(step.t_ut);
      LogPrintf("\", 0)\n");
    }
    const double pairs[4][2] = {
        {e.lat1, e.lon1}, {e.lat2, e.lon2}, {e.lat1s, e.lon1s}, {e.lat2s, e.lon2s}};
    for (const auto& pair : pairs) {
      if (pair[0] == DBL_MAX || pair[1] == DBL_MAX) continue;
      LogPrintf("sphere {<0, 0, 0>, 5 texture { T_Gold_2E } putOnEarth(<%f, %f, 0>)}\n",
                pair[0] * kRadToDeg, pair[1] * kRadToDeg);
    }
  }
};

// Shadow-path lines: the time, then latitude and longitude of the widened edge,
// the edge, the centre, the other edge and the other widened edge; only steps
// whose edges are all known.
class ShadowPathLines : public TracePrinter {
 public:
  void Header(const TraceStep&, const TraceGround&) const override {
    LogPrintf("Umbracast Shadow Path\n");
  }
  void Step(const TraceStep& step, const TraceGround& ground, const TraceEdges& e,
            int) const override {
    const double all[] = {e.lat1s, e.lon1s, e.lat1, e.lon1, e.lat2, e.lon2, e.lat2s, e.lon2s};
    for (double x : all) {
      if (x == DBL_MAX) return;
    }
    PrintDateTime(step.t_ut);
    LogPrintf(",%8.5lf,%8.5lf,%8.5lf,%8.5lf,%8.5lf,%8.5lf,%8.5lf,%8.5lf,%8.5lf,%8.5lf\n",
              e.lat1s * kRadToDeg, e.lon1s * kRadToDeg, e.lat1 * kRadToDeg, e.lon1 * kRadToDeg,
              ground.lat_rad * kRadToDeg, ground.lon_rad * kRadToDeg, e.lat2 * kRadToDeg,
              e.lon2 * kRadToDeg, e.lat2s * kRadToDeg, e.lon2s * kRadToDeg);
  }
};

}  // namespace

std::unique_ptr<TracePrinter> TracePrinter::ForOutputType(int output_type, double max_sun_alt_deg) {
  switch (output_type) {
    case 0: return std::make_unique<GroundTrackTable>(max_sun_alt_deg);
    case 1: return std::make_unique<PovRayScene>();
    case 2: return std::make_unique<ShadowPathLines>();
    default: return std::make_unique<TracePrinter>();
  }
}

void TracePrinter::Header(const TraceStep&, const TraceGround&) const {}

void TracePrinter::Step(const TraceStep&, const TraceGround&, const TraceEdges&, int) const {}

void PrintStarPlace(double ra_rad, double dec_rad) {
  LogPrintf(" RA = ");
  LogStream(AngleText(ra_rad * kRadToDeg / 15.0, DegMinSecFrac));
  LogPrintf(" Dec = ");
  LogStream(AngleText(dec_rad * kRadToDeg, DegMinSecFrac));
  LogPrintf(" RA = %lf Dec = %lf\n", ra_rad * kRadToDeg, dec_rad * kRadToDeg);
}

void PrintTraceEventStart(const AsteroidRecord& asteroid, const StarRecord& star,
                          const TraceStep& step, const Vec3& earth_barycentric_au,
                          const EventCircumstances& c) {
  LogPrintf("------------------------ Start event -------------------------------\n");
  LogPrintf("Asteroid: %d %s\n", asteroid.ID, asteroid.Name.c_str());
  LogPrintf("Star: %s", StarIdText(star.Id).c_str());
  LogPrintf(" Mv=%5.2f\n", star.Mv * 0.01);
  PrintStarPlace(step.SeenRa(), step.SeenDec());
  LogPrintf(" RA_Catalog = ");
  LogStream(AngleText(star.RA() * kRadToDeg / 15.0, DegMinSecFrac));
  LogPrintf(" Dec_Catalog = ");
  LogStream(AngleText(star.Dec() * kRadToDeg, DegMinSecFrac));
  LogPrintf(" RA_Catalog = %11.9lf Dec_Catalog = %11.9lf\n", star.RA() * kRadToDeg,
            star.Dec() * kRadToDeg);
  LogPrintf(" pmRA = %4.2lfmas/year pmDec = %4.2lfmas/year\n",
            static_cast<double>(star.PmRaCoordRadYr) * kMasPerRadian,
            static_cast<double>(star.PmDecRadYr) * kMasPerRadian);
  LogPrintf(" Parallax = %6.2lfmas ParallaxAlpha = %7.3lfmas ParallaxDelta = %7.3lfmas\n",
            static_cast<double>(star.ParallaxRad) * kMasPerRadian, step.dra_rad * kMasPerRadian,
            step.ddec_rad * kMasPerRadian);
  LogPrintf(" rEarthBary[ x ] = %lf rEarthBary[ y ] = %lf rEarthBary[ z ] = %lf\n",
            earth_barycentric_au.x(), earth_barycentric_au.y(), earth_barycentric_au.z());
  const double u = asteroid.EphemerisUncertainty;
  LogPrintf(
      "Diameter = %5.1lf Brightness = %5.2lf Delta = %5.2lf Uncertainty = %5.3lf( %3.0lf )%s\n",
      asteroid.Diameter, c.magnitude, c.drop, u * kArcsecPerRadian, step.sigma_km,
      asteroid.UncertaintySource == kUncertaintyPlaceholder ? " PLACEHOLDER: not measured" : "");
  LogPrintf("Sun dist = %5.1lf Moon dist = %5.1lf Moon phase = %5.1lf%%\n", c.sun_dist * kRadToDeg,
            c.moon_dist * kRadToDeg, c.moon_phase);
  LogFlush();
  LogStream(DateText(step.t_ut, DateOnly));
  LogPrintf("\n\n");
}

void PrintTraceEventEnd() {
  LogPrintf("--------------------------- End event ---------------------------------\n");
  LogFlush();
}

void PrintExtraEventStart(const AsteroidRecord& asteroid, const StarRecord& star,
                          const TraceStep& step, const EventCircumstances& c,
                          double sub_star_lon_rad, double sub_star_lat_rad) {
  LogPrintf("============================== Start extra event ===============================\n");
  LogPrintf("------------------------ Start event -------------------------------\n");
  LogPrintf("Asteroid: %d %s\n", asteroid.ID, asteroid.Name.c_str());
  LogPrintf("Star: %s", ExtraStarText(star.Id).c_str());
  LogPrintf(" Mv=%5.2f", star.Mv * 0.01);
  PrintStarPlace(step.ra_rad, step.dec_rad);
  LogPrintf("Diameter = %lf Brightness = %5.2lf Delta = %5.2lf Uncertainty = %lf( %lf )\n",
            asteroid.Diameter, c.magnitude, c.drop,
            asteroid.EphemerisUncertainty * kArcsecPerRadian, step.sigma_km);
  LogPrintf("Sun dist = %5.1lf Moon dist = %5.1lf Moon phase = %5.1lf%%\n\n",
            c.sun_dist * kRadToDeg, c.moon_dist * kRadToDeg, c.moon_phase);
  LogPrintf("location geocentricToCartesian(<%lf, %lf, %lf>)\n\n", sub_star_lat_rad * kRadToDeg,
            sub_star_lon_rad * kRadToDeg, 2000.0);
}

void PrintExtraStep(const StarRecord& star, const TraceStep& step) {
  LogFlush();
  LogStream(DateText(step.t_ut, DateHourMinSec));
  LogWrite("\n");
  LogFlush();
  LogPrintf("Star: %s %lf %lf\n", ExtraStarText(star.Id).c_str(), star.RA() * kRadToDeg,
            star.Dec() * kRadToDeg);
  LogPrintf("r0 = %lf\n\n", step.axis_distance_km);
  LogFlush();
}

void PrintExtraEventEnd() {
  LogPrintf("========================== End extra event ===============================\n");
  LogFlush();
}
