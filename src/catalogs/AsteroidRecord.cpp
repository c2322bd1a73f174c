#include "catalogs/AsteroidRecord.h"

#include <cmath>
#include <cstdio>

#include "base/RunLog.h"

std::string CheckElements(double m, double w, double o, double i, double e, double a) {
  char text[160];
  for (double v : {m, w, o, i, e, a}) {
    if (!std::isfinite(v)) return "an element is not finite";
  }
  if (!(e >= 0.0 && e < 1.0)) {
    std::snprintf(text, sizeof text, "eccentricity %g is not an ellipse's (0 to 1)", e);
    return text;
  }
  if (!(i >= 0.0 && i <= 180.0)) {
    std::snprintf(text, sizeof text, "inclination %g degrees outside 0 to 180", i);
    return text;
  }
  if (!(a > 0.0)) {
    std::snprintf(text, sizeof text, "semimajor axis %g AU is not above 0", a);
    return text;
  }
  // Beyond the Oort cloud's inner edge no catalog orbit is an asteroid's; 1e300
  // AU would integrate into nonsense.
  if (!(a < 1e4)) {
    std::snprintf(text, sizeof text, "semimajor axis %g AU is not below 10000", a);
    return text;
  }
  return "";
}

void AsteroidRecord::Print() const {
  LogPrintf(
      "ID = %d Name = %s ObservationEpoch = %lf M = %lf W = %lf O = %lf I = %lf E = %lf "
      "A = %lf Diameter = %lf Brigteness = %lf Slope = %lf EphemerisUncertainty = %lf\n",
      ID, Name.c_str(), ObservationEpoch, MRad, WRad, ORad, IRad, E, A, Diameter, Brightness, Slope,
      EphemerisUncertainty);
  LogFlush();
}
