// An orbit corrected by the astrometric place of an observed occultation: with
// the orbit's covariance, one linearised least-squares (Kalman) step of its
// elements and covariance; without one, a flagged shift of two elements that
// puts the orbit on the observed place at the event, valid near its date.
#pragma once

#include <memory>
#include <string>

#include "base/Status.h"
#include "catalogs/OrbitUpdate.h"
#include "ephem/OrbitalElements.h"
#include "ephem/UMAstOrbCalc.h"

class ZEDModuleInterface;
struct AsteroidRecord;
struct JplEphemeris;

/// An observed geocentric astrometric place (J2000 equator) and its
/// covariance (rad^2: east-east, east-north, north-north, east being RA cos Dec).
struct SkyObservation {
  double t_ut = 0;  // MJD
  double ra_rad = 0, dec_rad = 0;
  double cov[3] = {};
  /// The orbit's own predicted place (geocentric, J2000 equator, AU) when the
  /// prediction's path is at hand (the event's): the residual is taken against
  /// it, the integrations here giving only its changes, so that a model that
  /// lacks the prediction's forces (the big asteroids' pull) biases nothing.
  /// Zero: the integrated place.
  Vec3 predicted_au;
};

/// What the integration of an orbit needs besides its elements.
struct OrbitIntegration {
  ZEDModuleInterface* parent = nullptr;
  JplEphemeris* ephemeris = nullptr;
  OrbitModel model;
  double given_et_ut_seconds = 0;  // as UMAstOrbCalc takes it
};

struct CorrectedOrbit {
  bool from_covariance = false;                 // the Kalman step; false: the flagged shift
  OrbitalElements elements;                     // J2000 ecliptic, at the orbit's epoch
  std::shared_ptr<OrbitCovariance> covariance;  // the updated one (with a covariance)
  // Observed minus the orbit's place at the event (mas, east and north),
  // before and after the correction.
  double before_east_mas = 0, before_north_mas = 0;
  double after_east_mas = 0, after_north_mas = 0;
  // The orbit's sky 1-sigma at the event (mas; largest axis), before and after
  // (with a covariance).
  double before_sigma_mas = 0, after_sigma_mas = 0;
  // The flagged shift: the elements moved (rad) and the stated uncertainty.
  double shift_m_rad = 0, shift_second_rad = 0;
  const char* second_element = "";  // "inclination" or "node"
  double stated_sigma_arcsec = 0;
};

/// The asteroid's place (geocentric astrometric, J2000 equator, AU) at t_ut of
/// the orbit `elements` integrated as `how` says; false when it cannot be.
bool OrbitPlaceAt(const OrbitIntegration& how, int32_t number, const OrbitalElements& elements,
                  double t_ut, Vec3* out);

/// The elements of `asteroid` with its covariance's elements (0 e, 1 q, 2 tp
/// days, 3 node, 4 peri, 5 i degrees) all moved by dx, as CovarianceNeighbour
/// moves one (the mean anomaly follows tp and the mean motion).
OrbitalElements MovedElements(const AsteroidRecord& asteroid, const OrbitCovariance& c,
                              const double dx[OrbitCovariance::kSize]);

/// Corrects the orbit of `asteroid` by the observation: with its Covariance,
/// the Kalman step on the program's own finite-difference map from the
/// elements to the sky (as SkyCovarianceAt takes it); without one, the mean
/// anomaly and the inclination or the node (whichever moves the place more
/// across the mean anomaly's motion) shifted so that the orbit passes through
/// the observed place, with `stated_sigma_arcsec` as its uncertainty.
Status CorrectOrbit(const OrbitIntegration& how, const AsteroidRecord& asteroid,
                    const SkyObservation& observation, double stated_sigma_arcsec,
                    CorrectedOrbit* out);

/// The corrected orbit as the small-body database's JSON of an orbit with its
/// covariance (catalogs/SbdbOrbit.h reads it back), numbers to 17 digits;
/// `note` goes into its "umbracast" object.
std::string CorrectedOrbitJson(const AsteroidRecord& asteroid, const CorrectedOrbit& orbit,
                               const std::string& note);
/// The flagged shift as a line of the updates table (11 columns) after '#'
/// lines that say what it is (`note`, one line each).
std::string CorrectedOrbitTable(const AsteroidRecord& asteroid, const CorrectedOrbit& orbit,
                                const std::string& note);
