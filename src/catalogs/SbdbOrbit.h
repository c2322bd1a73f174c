// Orbits as JPL's small-body database API gives them (sbdb.api with cov=mat,
// as JSON): the osculating elements of `orbit.elements` (strings, by `name`:
// e, a, i, om, w, ma) at `orbit.epoch` (JD, TDB), and the covariance of
// `orbit.covariance` (`labels`, the matrix `data`, `epoch`), read into orbit
// updates. A file holds one such object or an array of them.
#pragma once

#include <string>
#include <vector>

#include "base/Status.h"
#include "catalogs/OrbitUpdate.h"

/// Whether a text (its first character that is not white space) is JSON
/// rather than the updates table.
bool LooksLikeJson(const std::string& text);

/// The orbit updates of `text`: one per object, numbered by `object.des`, the
/// covariance kept when the object has one (its labels e, q, tp, node, peri, i
/// in any order; other labels such as A1 are left out). A failure names the
/// object (from 1) and the field.
Status ReadSbdbOrbits(const std::string& text, std::vector<OrbitUpdate>* out);
