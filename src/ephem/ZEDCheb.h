// Chebyshev series of a geocentric position over an interval: the fit at the
// Chebyshev nodes and the evaluation by Clenshaw's recurrence.
#pragma once

#include <vector>

#include "astro/Vec3.h"
#include "base/ZEDModule.h"

class PositionSource;

/// Fills cx, cy, cz (n + 1 coefficients each) by interpolating source at the
/// n + 1 Chebyshev nodes of [ta, tb].
void ChebFit(PositionSource* source, int n, double ta_ut, double tb_ut, double* cx, double* cy,
             double* cz);

class ZEDCheb {
 public:
  ZEDCheb(ZEDModuleInterface* parent, int n, const double* cx, const double* cy, const double* cz,
          double ta_ut, double tb_ut);
  virtual ~ZEDCheb() = default;

  /// The position at t: 0, or 1 outside [ta, tb] ("Wrong time interval.", out untouched).
  int Value1(double t_ut, Vec3* out);
  double Begin() const { return ta_; }
  double End() const { return tb_; }

 private:
  ZEDTableModule module_;
  int n_;
  std::vector<double> cx_, cy_, cz_;
  double ta_, tb_;
};
