#include "reports/AdesOutput.h"

#include <cmath>
#include <cstdio>

#include "astro/AngleText.h"

namespace {

// obsTime to the millisecond: ISO 8601 UTC with its Z.
std::string ObsTime(double mjd) {
  const double day = std::floor(mjd);
  long ms = std::lround((mjd - day) * 86400000.0);
  double whole = day;
  if (ms >= 86400000L) ms -= 86400000L, whole += 1.0;
  const std::string date = IsoDateTime(whole).substr(0, 10);
  char text[64];
  std::snprintf(text, sizeof text, "%sT%02ld:%02ld:%02ld.%03ldZ", date.c_str(), ms / 3600000L,
                ms / 60000L % 60L, ms / 1000L % 60L, ms % 1000L);
  return text;
}

// A '|' would end the field early: it becomes '/'.
std::string FieldText(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c == '|' || c == '\n' || c == '\r') c = '/';
  return out;
}

}  // namespace

std::string AdesCatalogOf(const StarId& star) {
  switch (star.Kind) {
    case kStarIdHip: return "Hip2";
    case kStarIdTyc: return "Tycho2";
    case kStarIdUcac4: return "UCAC4";
    case kStarIdGaiaDr3: return "Gaia3";
    default: return "UNK";
  }
}

std::string AdesPsv(const AdesObservation& o) {
  char record[512];
  std::snprintf(record, sizeof record, "%ld|OCC|244|%s|%.9f|%+.9f|%.5f|%.5f|%.4f|%s|%s\n", o.number,
                ObsTime(o.t_utc_mjd).c_str(), o.ra_deg, o.dec_deg, o.rms_ra_arcsec,
                o.rms_dec_arcsec, o.rms_corr, FieldText(o.ast_cat).c_str(),
                FieldText(o.remarks).c_str());
  return std::string("# version=2017\n# observatory\n! mpcCode 244\n") +
         "permID|mode|stn|obsTime|ra|dec|rmsRA|rmsDec|rmsCorr|astCat|remarks\n" + record;
}
