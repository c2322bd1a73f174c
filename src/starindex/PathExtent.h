// The right ascension and declination extremes of a path's points, which the
// candidate search boxes; from every point, or from the few that may hold an
// extreme. Points are given by a function (i -> const Vec3&), so that a path
// computed point by point on demand computes only those.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "astro/Vec3.h"

/// The extremes (rad), and the right ascensions on either side of RA 0
/// (meaningful for a path that crosses it).
struct PathExtent {
  double min_ra = 0, max_ra = 0, min_dec = 0, max_dec = 0;
  double max_low_ra = -1.0, min_high_ra = 2.0 * M_PI + 1.0;
  bool finite = true;
};

/// The extent from every point's angles.
template <typename Point>
PathExtent PathExtentPointByPoint(int count, const Point& point) {
  PathExtent x;
  for (int i = 0; i < count; ++i) {
    const Vec3& d = point(i);
    const double ra = d.Lon(), dec = d.Lat();
    if (!std::isfinite(ra) || !std::isfinite(dec)) x.finite = false;
    if (i == 0 || ra < x.min_ra) x.min_ra = ra;
    if (i == 0 || ra > x.max_ra) x.max_ra = ra;
    if (i == 0 || dec < x.min_dec) x.min_dec = dec;
    if (i == 0 || dec > x.max_dec) x.max_dec = dec;
    if (ra < M_PI) {
      x.max_low_ra = std::max(x.max_low_ra, ra);
    } else {
      x.min_high_ra = std::min(x.min_high_ra, ra);
    }
  }
  return x;
}

/// The points strictly between lo and hi (both measured) that may hold an
/// extreme beyond x's: none when the bound keeps them inside (a point i lies
/// within (i - lo) and (hi - i) turns of `arc`, in right ascension `ra_arc`,
/// of the two ends), else the middle one measured and each half in turn.
template <typename Point>
void MeasureStretch(int lo, int hi, double arc, double ra_arc, const Point& point, PathExtent* x) {
  if (hi - lo < 2) return;
  const Vec3 &a = point(lo), &b = point(hi);
  const double span = hi - lo;
  const double ra_reach = 0.5 * span * ra_arc, dec_reach = 0.5 * span * arc;
  const double ra_mid = 0.5 * (a.Lon() + b.Lon()), dec_mid = 0.5 * (a.Lat() + b.Lat());
  if (ra_mid - ra_reach > x->min_ra && ra_mid + ra_reach < x->max_ra &&
      dec_mid - dec_reach > x->min_dec && dec_mid + dec_reach < x->max_dec)
    return;
  const int mid = lo + (hi - lo) / 2;
  const Vec3& d = point(mid);
  const double ra = d.Lon(), dec = d.Lat();
  x->min_ra = std::min(x->min_ra, ra);
  x->max_ra = std::max(x->max_ra, ra);
  x->min_dec = std::min(x->min_dec, dec);
  x->max_dec = std::max(x->max_dec, dec);
  MeasureStretch(lo, mid, arc, ra_arc, point, x);
  MeasureStretch(mid, hi, arc, ra_arc, point, x);
}

/// The same values from the angles of every kStride-th point, given that no
/// two neighbours lie more than step_bound apart (in the points' units): the
/// path then turns by at most `arc` between neighbours (two points at least
/// `nearest` from the origin and at most s apart are less than a right angle
/// apart, and the one lies s or less from the other's line: sin(angle) <=
/// s / nearest), so a stretch between two such points whose angles, moved by
/// that bound, stay inside the extremes found cannot hold an extreme; the rest
/// are halved, their middle points measured, until each half is proved or
/// measured (MeasureStretch).
template <typename Point>
PathExtent PathExtentOf(int count, double step_bound, const Point& point) {
  constexpr int kStride = 16;
  if (count < 4 * kStride || !(step_bound >= 0.0)) return PathExtentPointByPoint(count, point);
  std::vector<int> marks;
  for (int i = 0; i < count - 1; i += kStride) marks.push_back(i);
  marks.push_back(count - 1);
  PathExtent x;
  double widest_dec = 0.0, nearest = 1e300;
  for (size_t m = 0; m < marks.size(); ++m) {
    const Vec3& d = point(marks[m]);
    const double ra = d.Lon(), dec = d.Lat();
    if (!std::isfinite(ra) || !std::isfinite(dec)) return PathExtentPointByPoint(count, point);
    if (m == 0 || ra < x.min_ra) x.min_ra = ra;
    if (m == 0 || ra > x.max_ra) x.max_ra = ra;
    if (m == 0 || dec < x.min_dec) x.min_dec = dec;
    if (m == 0 || dec > x.max_dec) x.max_dec = dec;
    widest_dec = std::max(widest_dec, std::fabs(dec));
    nearest = std::min(nearest, Norm(d));
  }
  nearest -= kStride * step_bound;
  // (It was pi s / nearest, the chord's bound twice over: three times as many
  // stretches measured, the same extremes.)
  const double arc = std::asin(std::min(1.0, step_bound / nearest)) * (1.0 + 1e-9) + 1e-15;
  if (!(nearest > 0.0) || !std::isfinite(arc) || kStride * arc > 0.01)
    return PathExtentPointByPoint(count, point);
  // Between marks the declination moves by at most kStride arcs, the right
  // ascension by that over the cosine of the declination; near a pole, near
  // RA 0 or pi (where the sides of RA 0 are told apart) every point is measured.
  const double ra_arc = arc / std::cos(widest_dec + kStride * arc);
  const double ra_margin = kStride * ra_arc;
  if (!(widest_dec + kStride * arc < 1.4) || !(x.min_ra > ra_margin) ||
      !(x.max_ra < 2.0 * M_PI - ra_margin) || !(x.max_ra - x.min_ra < 1.0) ||
      (x.min_ra < M_PI + ra_margin && x.max_ra > M_PI - ra_margin))
    return PathExtentPointByPoint(count, point);
  for (size_t m = 0; m + 1 < marks.size(); ++m)
    MeasureStretch(marks[m], marks[m + 1], arc, ra_arc, point, &x);
  // All on one side of pi (checked above): the sides of RA 0 as every point gives them.
  if (x.max_ra < M_PI) {
    x.max_low_ra = x.max_ra;
  } else {
    x.min_high_ra = x.min_ra;
  }
  return x;
}
