#include "ephem/ZEDCheb.h"

#include <cmath>

#include "astro/Chebyshev.h"
#include "ephem/UMAstOrbCalc.h"

namespace {
const char* const kMessages[] = {"No error\n", "Wrong time interval.\n"};
}  // namespace

void ChebFit(PositionSource* source, int n, double ta, double tb, double* cx, double* cy,
             double* cz) {
  for (int i = 0; i <= n; ++i) cx[i] = cy[i] = cz[i] = 0.0;
  for (int j = n; j >= 0; --j) {
    const double tau = std::cos(M_PI * (2 * j + 1) / (2 * n + 2));
    const double t = (tb - ta) / 2.0 * tau + (tb + ta) / 2.0;
    const Vec3 r = source->Position(t);
    double t0 = 1.0, t1 = tau;
    for (int i = 0; i <= n; ++i) {
      const double ti = i == 0 ? 1.0 : i == 1 ? tau : 2.0 * tau * t1 - t0;
      if (i >= 2) {
        t0 = t1;
        t1 = ti;
      }
      cx[i] += r.x() * ti;
      cy[i] += r.y() * ti;
      cz[i] += r.z() * ti;
    }
  }
  const double scale = 2.0 / (n + 1);
  for (int i = 0; i <= n; ++i) {
    cx[i] *= scale;
    cy[i] *= scale;
    cz[i] *= scale;
  }
}

ZEDCheb::ZEDCheb(ZEDModuleInterface* parent, int n, const double* cx, const double* cy,
                 const double* cz, double ta, double tb)
    : module_("ZEDModuleCheb", parent, kMessages),
      n_(n < 0 ? 0 : n),
      cx_(cx, cx + n_ + 1),
      cy_(cy, cy + n_ + 1),
      cz_(cz, cz + n_ + 1),
      ta_(ta),
      tb_(tb) {}

int ZEDCheb::Value1(double t, Vec3* out) {
  if (t < ta_ || t > tb_) {
    module_.Error(1, nullptr, nullptr);
    return 1;
  }
  const double tau = (2.0 * t - ta_ - tb_) / (tb_ - ta_);
  *out = Vec3(ChebyshevSum(cx_.data(), n_, tau, cx_[0] / 2.0),
              ChebyshevSum(cy_.data(), n_, tau, cy_[0] / 2.0),
              ChebyshevSum(cz_.data(), n_, tau, cz_[0] / 2.0));
  return 0;
}
