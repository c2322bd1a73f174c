#include "astro/EarthRotation.h"

#include <cmath>

#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "astro/Frames.h"

Mat3 PrecessionMatrix(double t_et) {
  const double t = (t_et - kMjdJ2000) / kDaysPerCentury;
  const double zeta = (2306.2181 + (0.30188 + 0.017998 * t) * t) * t / kArcsecPerRadian;
  const double z = (2306.2181 + (1.09468 + 0.018203 * t) * t) * t / kArcsecPerRadian;
  const double theta = (2004.3109 + (-0.42665 - 0.041833 * t) * t) * t / kArcsecPerRadian;
  return RotZ(-z) * RotY(theta) * RotZ(-zeta);
}

Mat3 NutationMatrix(double t_et, double dpsi, double deps) {
  const double eps = MeanObliquity((t_et - kMjdJ2000) / kDaysPerCentury);
  return RotX(-(eps + deps)) * RotZ(-dpsi) * RotX(eps);
}

double ApparentSiderealTime(double t_ut, double t_et, double dpsi, double deps) {
  const double eps = MeanObliquity((t_et - kMjdJ2000) / kDaysPerCentury) + deps;
  return FloorMod(GreenwichSiderealTime(t_ut) + dpsi * std::cos(eps), 2.0 * M_PI);
}

Mat3 EarthRotationMatrix(double t_ut, double t_et, double dpsi, double deps) {
  return RotZ(ApparentSiderealTime(t_ut, t_et, dpsi, deps)) * NutationMatrix(t_et, dpsi, deps) *
         PrecessionMatrix(t_et);
}
