#include "ephem/ZEDCheb.h"

#include <cmath>
#include <vector>

#include "astro/Chebyshev.h"
#include "ephem/UMAstOrbCalc.h"

namespace {
const char* const kMessages[] = {"No error\n", "Wrong time interval.\n"};
}  // namespace

void ChebFit(PositionSource* source, int n, double ta, double tb, double* cx, double* cy,
             double* cz) {
  // The source moves forwards: its positions are asked in time order.
  std::vector<double> x(static_cast<size_t>(n) + 1), y(x.size()), z(x.size());
  for (int j = n; j >= 0; --j) {
    const double t = (tb - ta) / 2.0 * ChebyshevNode(j, n) + (tb + ta) / 2.0;
    const Vec3 r = source->Position(t);
    x[static_cast<size_t>(j)] = r.x();
    y[static_cast<size_t>(j)] = r.y();
    z[static_cast<size_t>(j)] = r.z();
  }
  ChebyshevFit(x.data(), n, cx);
  ChebyshevFit(y.data(), n, cy);
  ChebyshevFit(z.data(), n, cz);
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
  const double* const c[3] = {cx_.data(), cy_.data(), cz_.data()};
  const double halves[3] = {cx_[0] / 2.0, cy_[0] / 2.0, cz_[0] / 2.0};
  double v[3];
  ChebyshevSum3(c, n_, tau, halves, v);
  *out = Vec3(v[0], v[1], v[2]);
  return 0;
}
