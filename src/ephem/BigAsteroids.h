// Ceres, Pallas and Vesta as perturbers: each integrated once per run from its
// own catalog elements (the full force model, without the three's pulls on one
// another: ephem/BigAsteroidFit) and kept as Chebyshev series of its
// barycentric position, as the ephemeris keeps the planets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "astro/Vec3.h"
#include "ephem/OrbitalElements.h"

/// Catalog numbers of the big asteroids, their ephemeris-constant names and
/// their GM (AU^3/day^2) where a file has no such constant: DE440's
/// (Park et al. 2021, AJ 161, 105: 62.6284, 13.665878, 17.288245 km^3/s^2).
struct BigAsteroidConstant {
  int32_t number;
  const char* name;           // "MA0001"
  double fallback_gm_au3_d2;  // DE440 GM, AU^3/day^2
};
extern const BigAsteroidConstant kBigAsteroidConstants[3];

/// GM of big asteroid i (0..2) from an ephemeris file's constants, or the
/// fallback; AU^3/day^2.
double BigAsteroidGm(int i, int ncon, const char (*names)[6], const double* values);

class BigAsteroids {
 public:
  /// Most days per Chebyshev piece, and the degree of each.
  static constexpr double kPieceDays = 8.0;
  static constexpr int kDegree = 12;

  struct Body {
    int32_t number = 0;
    double gm = 0.0;  // AU^3/day^2
    OrbitalElements elements;
  };

  /// A body left out, and why; ephemeris_failed: its fit failed for want of
  /// the ephemeris (which the stage reports as every such failure).
  struct Failure {
    int32_t number;
    std::string why;
    bool ephemeris_failed = false;
  };

  /// Empties the tables and sets their span [first_et, last_et] (MJD, ET) in
  /// pieces of at most kPieceDays (ephem/BigAsteroidFit fills them).
  void Start(double first_et, double last_et);
  /// A body and its coefficients (per piece, x, y and z: kNodes each, at SeriesAt).
  void Add(const Body& body, std::vector<double> coefficients);
  int Pieces() const { return pieces_; }
  double PieceDays() const { return piece_days_; }

  // The tables' layout: node j of piece p; the coefficients of coordinate c of
  // piece p; coordinate c of node j of piece p.
  static constexpr int kNodes = kDegree + 1;
  static size_t NodeAt(int p, int j) {
    return static_cast<size_t>(p) * kNodes + static_cast<size_t>(j);
  }
  static size_t SeriesAt(int p, int c) {
    return (static_cast<size_t>(p) * 3 + static_cast<size_t>(c)) * kNodes;
  }
  static size_t PositionAt(int p, int j, int c) {
    return NodeAt(p, j) * 3 + static_cast<size_t>(c);
  }
  /// The Chebyshev node j of a piece, in [-1, 1] (ascending with j): the fit's
  /// node kDegree - j (astro/Chebyshev).
  static double NodeTau(int j);

  int Count() const { return static_cast<int>(bodies_.size()); }
  int32_t Number(int i) const { return bodies_[static_cast<size_t>(i)].number; }
  double Gm(int i) const { return bodies_[static_cast<size_t>(i)].gm; }
  /// Barycentric J2000-ecliptic position (AU) of body i at t_et; false outside
  /// the tabulated span.
  bool Position(int i, double t_et, Vec3* out) const;
  double First() const { return first_; }
  double Last() const { return first_ + pieces_ * piece_days_; }

 private:
  std::vector<Body> bodies_;
  // Per body, per piece, x, y and z: kDegree + 1 coefficients each.
  std::vector<std::vector<double>> coefficients_;
  double first_ = 0.0;
  double piece_days_ = kPieceDays;
  int pieces_ = 0;
};
