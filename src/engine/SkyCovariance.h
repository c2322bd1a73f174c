// An orbit's covariance moved to an event: the error of the asteroid's place on
// the sky at the event, from the covariance of its elements at their epoch, by
// a linear map taken from the program's own integration of neighbouring orbits.
#pragma once

#include "ephem/OrbitalElements.h"
#include "ephem/UMAstOrbCalc.h"

class ZEDModuleInterface;
struct AsteroidRecord;
struct JplEphemeris;
struct OrbitCovariance;

/// The elements (J2000 ecliptic, radians) of the asteroid's orbit with its
/// covariance's element k (0 e, 1 q, 2 tp, 3 node, 4 peri, 5 i) moved by
/// delta (its unit: AU, days or degrees); the others held (q with e, so that a
/// changes with both; tp with the mean motion, so that M does).
OrbitalElements CovarianceNeighbour(const AsteroidRecord& asteroid, const OrbitCovariance& c, int k,
                                    double delta);

/// The 2 x 2 covariance (rad^2) of the asteroid's geocentric place on the sky at
/// t_ut, east and north at ra_rad, dec_rad: out[0] east-east, out[1] east-north,
/// out[2] north-north. Each element's column of the linear map comes from two
/// neighbouring orbits a tenth of its sigma either side, integrated with the
/// model from the epoch (given_et_ut_seconds: the project's ET_UT or NaN, as
/// UMAstOrbCalc takes it); false when one of them cannot be integrated.
bool SkyCovarianceAt(ZEDModuleInterface* parent, JplEphemeris* ephemeris, const OrbitModel& model,
                     const AsteroidRecord& asteroid, double t_ut, double given_et_ut_seconds,
                     double ra_rad, double dec_rad, double out[3]);
