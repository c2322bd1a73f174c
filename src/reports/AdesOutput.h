// An occultation's astrometric place in the Minor Planet Center's ADES form
// (the pipe-separated values, PSV): one optical observation of mode OCC at
// the geocentre's code, with its uncertainty in rmsRA, rmsDec and rmsCorr.
#pragma once

#include <string>

#include "starcat/StarId.h"

struct AdesObservation {
  long number = 0;       // permID: the asteroid's number
  double t_utc_mjd = 0;  // obsTime
  double ra_deg = 0, dec_deg = 0;
  double rms_ra_arcsec = 0;  // of RA cos Dec, as ADES takes it
  double rms_dec_arcsec = 0;
  double rms_corr = 0;
  std::string ast_cat;  // the star's catalogue (an ADES astCat value)
  std::string remarks;
};

/// The ADES astCat of the catalogue a star is named from: Hip2, Tycho2, UCAC4,
/// Gaia3; "UNK" for a star with no catalogue number.
std::string AdesCatalogOf(const StarId& star);

/// The observation as an ADES PSV file: the version and observatory header
/// lines, then the field names and the one record.
std::string AdesPsv(const AdesObservation& o);
