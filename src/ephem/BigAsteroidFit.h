// The big asteroids' tables made: each body integrated from its elements with
// the run's force model (the three's pulls on one another left out) and fitted
// piece by piece with Chebyshev series at their nodes.
#pragma once

#include <vector>

#include "ephem/BigAsteroids.h"

struct JplEphemeris;
struct OrbitModel;

/// Integrates each body from its elements over [first_et, last_et] (MJD, ET)
/// with the model (its big_asteroids ignored) into the tables. A body whose
/// orbit cannot be integrated there is left out and listed in the result.
std::vector<BigAsteroids::Failure> FitBigAsteroids(BigAsteroids* tables, JplEphemeris* ephemeris,
                                                   const OrbitModel& model,
                                                   const std::vector<BigAsteroids::Body>& bodies,
                                                   double first_et, double last_et);
