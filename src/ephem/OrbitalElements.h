// Osculating elements of a heliocentric orbit, mean ecliptic and equinox (of
// J2000 unless an equinox is given with them).
#pragma once

struct OrbitalElements {
  double epoch_et = 0;            // MJD (ET) of osculation
  double mean_anomaly_rad = 0;    // rad
  double perihelion_arg_rad = 0;  // argument of perihelion, rad
  double node_rad = 0;            // longitude of the ascending node, rad
  double inclination_rad = 0;     // rad
  double eccentricity = 0;
  double semimajor_axis_au = 0;  // AU
};
