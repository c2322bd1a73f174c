#include "ephem/ZEDCheb.h"

#include <cmath>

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
  double f1[3] = {0, 0, 0}, f2[3] = {0, 0, 0};
  const std::vector<double>* c[3] = {&cx_, &cy_, &cz_};
  for (int i = n_; i >= 1; --i) {
    for (int k = 0; k < 3; ++k) {
      const double old = f1[k];
      f1[k] = 2.0 * tau * f1[k] - f2[k] + (*c[k])[static_cast<size_t>(i)];
      f2[k] = old;
    }
  }
  *out = Vec3(tau * f1[0] - f2[0] + cx_[0] / 2.0, tau * f1[1] - f2[1] + cy_[0] / 2.0,
              tau * f1[2] - f2[2] + cz_[0] / 2.0);
  return 0;
}
