// Asteroids of the run: one record per catalog line, with its osculating
// elements in the J2000 ecliptic, and the fixed-capacity table that holds them.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "astro/SkyEllipse.h"
#include "catalogs/OrbitUpdate.h"
#include "ephem/OrbitalElements.h"

struct AsteroidRecord {
  virtual ~AsteroidRecord() = default;
  /// Prints the record as one diagnostic line.
  virtual void Print() const;

  int32_t ID = 0;                   // asteroid number; 0 when unnumbered
  std::string Name;                 // the 18 name columns as they stand
  double ObservationEpoch = 0;      // epoch of osculation, MJD
  double MRad = 0;                  // mean anomaly, rad
  double WRad = 0;                  // argument of perihelion, rad
  double ORad = 0;                  // longitude of the ascending node, rad
  double IRad = 0;                  // inclination, rad
  double E = 0;                     // eccentricity
  double A = 0;                     // semimajor axis, AU
  double Diameter = 0;              // km
  double Brightness = 0;            // absolute magnitude H
  double Slope = 0;                 // slope parameter G
  double EphemerisUncertainty = 0;  // rad: the sky error's 1-sigma, the major axis of an ellipse
  uint8_t UncertaintySource = 0;    // UncertaintySource: catalog, orbit update, placeholder
  // An orbit update's error ellipse: its minor axis (NaN: a circle) and the
  // major axis's position angle from north through east.
  double UncertaintyMinorRad = std::nan("");
  double UncertaintyPaRad = 0;
  // astorb.dat's current ephemeris uncertainty grows from its date (MJD) at its
  // own rate (0: it stays as given).
  double UncertaintyRateRadPerDay = 0;
  double UncertaintyDateMjd = 0;
  /// The orbit's covariance (an update from JPL's small-body database); null
  /// for none. It gives each event's error ellipse; EphemerisUncertainty then
  /// only widens the search for candidates.
  std::shared_ptr<const OrbitCovariance> Covariance;
  /// With a covariance: where EphemerisUncertainty (and the ellipse above)
  /// comes from, which an event is labelled with when the covariance cannot be
  /// moved to it.
  uint8_t FallbackUncertaintySource = 0;
};

/// The sky error's major axis (rad) at t_mjd: the catalog's uncertainty grown
/// from its date at its rate.
inline double SkySigmaMajorAt(const AsteroidRecord& a, double t_mjd) {
  return GrownSigma(a.EphemerisUncertainty, a.UncertaintyRateRadPerDay, a.UncertaintyDateMjd,
                    t_mjd);
}
/// Its minor axis (rad) at t_mjd: the major one for a circle.
inline double SkySigmaMinorAt(const AsteroidRecord& a, double t_mjd) {
  return std::isnan(a.UncertaintyMinorRad) ? SkySigmaMajorAt(a, t_mjd) : a.UncertaintyMinorRad;
}

/// What makes osculating elements no asteroid's orbit (degrees and AU, as the
/// files give them): not finite, eccentricity outside 0 to 1 (an ellipse),
/// inclination outside 0 to 180, a semimajor axis not above 0 or not below
/// 10000 AU; "" when sound.
std::string CheckElements(double m_deg, double w_deg, double o_deg, double i_deg, double e,
                          double a_au);

/// The record's orbit as one set of elements (J2000 ecliptic, radians).
inline OrbitalElements ElementsOf(const AsteroidRecord& a) {
  return {a.ObservationEpoch, a.MRad, a.WRad, a.ORad, a.IRad, a.E, a.A};
}

/// The catalog's name without the blanks that pad its column.
inline std::string TrimmedName(const AsteroidRecord& asteroid) {
  const size_t end = asteroid.Name.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : asteroid.Name.substr(0, end + 1);
}

/// Holds at most the capacity given when it was created.
class AsteroidTable {
 public:
  explicit AsteroidTable(int capacity) : capacity_(capacity > 0 ? capacity : 0) {
    records_.reserve(static_cast<size_t>(capacity_));
  }
  /// The stored copy, or null when the table is full.
  AsteroidRecord* Add(const AsteroidRecord& record) {
    if (Count() >= capacity_) return nullptr;
    records_.push_back(std::make_unique<AsteroidRecord>(record));
    return records_.back().get();
  }
  AsteroidRecord* Item(int i) const { return i >= 0 && i < Count() ? records_[i].get() : nullptr; }
  int Count() const { return static_cast<int>(records_.size()); }
  int Capacity() const { return capacity_; }

 private:
  int capacity_;
  std::vector<std::unique_ptr<AsteroidRecord>> records_;
};
