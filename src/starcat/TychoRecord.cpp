#include "starcat/TychoRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "astro/Constants.h"
#include "base/LittleEndian.h"
#include "starcat/StarCatalogFile.h"

std::string CheckTychoRecord(const TychoRecord& r) {
  char text[160];
  // RA 0 to 360 degrees from 180, Dec -90 to 90, in 1e-7 degree.
  if (!(r.ra >= -1800000000 && r.ra < 1800000000)) {
    std::snprintf(text, sizeof text, "RA %.7f degrees outside 0 to 360", r.ra * 1e-7 + 180.0);
    return text;
  }
  if (!(r.dec >= -900000000 && r.dec <= 900000000)) {
    std::snprintf(text, sizeof text, "Dec %.7f degrees outside -90 to 90", r.dec * 1e-7);
    return text;
  }
  // The fastest star (Barnard's) moves 10.4"/yr; the RA rate is of the
  // coordinate, so taken back to the sky by cos Dec.
  constexpr double kFastestArcsecPerYear = 20.0;
  const double pm_ra = static_cast<double>(r.pm_ra_coord_arcsec_yr),
               pm_dec = static_cast<double>(r.pm_dec_arcsec_yr);
  const double cos_dec = std::cos(r.dec * 1e-7 * kDegToRad);
  if (!(std::fabs(pm_ra * cos_dec) <= kFastestArcsecPerYear) ||
      !(std::fabs(pm_dec) <= kFastestArcsecPerYear)) {
    std::snprintf(text, sizeof text, "proper motion %g, %g arcsec/yr is none of a star's", pm_ra,
                  pm_dec);
    return text;
  }
  // The nearest star's parallax is 768 mas; noisy parallaxes may be negative.
  if (!(r.parallax_tenth_mas >= -10000 && r.parallax_tenth_mas <= 10000)) {
    std::snprintf(text, sizeof text, "parallax %.1f mas outside -1000 to 1000",
                  r.parallax_tenth_mas * 0.1);
    return text;
  }
  if (!(r.mv_hundredths >= -200 && r.mv_hundredths <= 2500)) {
    std::snprintf(text, sizeof text, "V magnitude %.2f outside -2 to 25", r.mv_hundredths * 0.01);
    return text;
  }
  return "";
}

TychoRecord DecodeTychoRecord(const unsigned char b[kStarRecordBytes]) {
  TychoRecord r;
  r.ra = GetLittleEndian<int32_t>(b + 0);
  r.pm_ra_coord_arcsec_yr = GetLittleEndian<float>(b + 4);
  r.dec = GetLittleEndian<int32_t>(b + 8);
  r.pm_dec_arcsec_yr = GetLittleEndian<float>(b + 12);
  r.parallax_tenth_mas = GetLittleEndian<int16_t>(b + 16);
  r.mv_hundredths = GetLittleEndian<int16_t>(b + 18);
  r.mp_hundredths = GetLittleEndian<int16_t>(b + 20);
  r.catalogue = b[22];
  r.star_number = GetLittleEndian<int32_t>(b + 23);
  return r;
}

uint64_t TychoFile::MeasureRecords(int* count) const {
  const uint64_t length = file_.GetLength();
  // Capped, never wrapped: a count past an int is more than the store can hold anyway.
  *count = static_cast<int>(std::min<uint64_t>(length / kStarRecordBytes, INT32_MAX));
  return length % kStarRecordBytes;
}

int TychoFile::ReadRecord() {
  if (file_.Read(buffer_, sizeof buffer_) != kFileOk) return 1;
  has_record_ = true;
  return 0;
}

int TychoFile::GetRecord(TychoRecord* record) const {
  if (!has_record_) return 1;
  *record = DecodeTychoRecord(buffer_);
  return 0;
}

double TychoBMinusV(const TychoRecord& r) {
  // The second magnitude is B: B - V where that is a star's colour at all.
  const double b_minus_v = (r.mp_hundredths - r.mv_hundredths) * 0.01;
  if (r.mp_hundredths == 0 || !(b_minus_v >= -0.5 && b_minus_v <= 2.5)) return std::nan("");
  return b_minus_v;
}

CatalogStar CatalogStarOf(const TychoRecord& r) {
  CatalogStar s;
  s.Id = LegacyStarId(r.catalogue, r.star_number);
  s.RaDeg = r.ra * 1e-7 + 180.0;
  s.DecDeg = r.dec * 1e-7;
  const double cos_dec = std::cos(s.DecDeg * kDegToRad);
  // The file's RA motion is of the coordinate, in arcsec/yr.
  s.PmRaCosDecMasYr =
      static_cast<float>(static_cast<double>(r.pm_ra_coord_arcsec_yr) * 1000.0 * cos_dec);
  s.PmDecMasYr = static_cast<float>(static_cast<double>(r.pm_dec_arcsec_yr) * 1000.0);
  s.ParallaxMas = static_cast<float>(r.parallax_tenth_mas * 0.1);
  s.V = static_cast<float>(r.mv_hundredths * 0.01);
  s.BMinusV = static_cast<float>(TychoBMinusV(r));
  return s;
}
