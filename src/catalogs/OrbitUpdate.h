// Newer orbit solutions that replace catalog orbits (read by
// catalogs/UpdatesFileReader from the updates file: 11 white-space separated
// columns per line: asteroid number, epoch MJD, M, W, O, I in degrees, E, A in
// AU, error ellipse Major and Minor in arcsec, PA).
#pragma once

#include <cstdint>
#include <forward_list>

struct OrbitUpdate {
  int32_t Number = 0;
  double Epoch = 0;                               // MJD
  double MDeg = 0, WDeg = 0, ODeg = 0, IDeg = 0;  // mean anomaly, perihelion, node, inclination
  double E = 0;
  double A = 0;      // AU
  double Major = 0;  // arcsec
  double Minor = 0;  // arcsec
  double PA = 0;
};

/// Updates in reverse file order.
class UpdateList {
 public:
  void Add(const OrbitUpdate& update) { updates_.push_front(update); }
  /// Of the updates of asteroid `number` with epoch >= limit (MJD), the one with
  /// the greatest epoch (of equal epochs the one nearest the end of the file), or null.
  const OrbitUpdate* FindUpdate(int32_t number, double limit) const;

 private:
  std::forward_list<OrbitUpdate> updates_;
};
