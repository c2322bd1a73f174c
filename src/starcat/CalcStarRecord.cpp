#include "starcat/CalcStarRecord.h"

#include <algorithm>

#include "astro/Constants.h"
#include "astro/SkyEllipse.h"
#include "base/LittleEndian.h"
#include "starcat/StarCatalogFile.h"

bool StarSkyCovarianceAt(const StarRecord& star, double t_year, double c[3]) {
  if (star.SigmaTenthMas == StarRecord::kNoSigma) return false;
  const double years = t_year - (kCatalogEpochYear + star.SigmaEpochHundredthYear * 0.01);
  const double a = star.SigmaTenthMas * 0.1, d = star.SigmaDecTenthMas * 0.1;
  const double pa = star.SigmaPmHundredthMasYr * 0.01 * years;
  const double pd = star.SigmaPmDecHundredthMasYr * 0.01 * years;
  const double rho = star.RaDecCorrHundredths * 0.01, rho_pm = star.PmCorrHundredths * 0.01;
  c[0] = a * a + pa * pa;
  c[1] = rho * a * d + rho_pm * pa * pd;
  c[2] = d * d + pd * pd;
  return true;
}

double StarSigmaAtMas(const StarRecord& star, double t_year) {
  double c[3];
  if (!StarSkyCovarianceAt(star, t_year, c)) return std::nan("");
  // A circle's radius exactly as one coordinate's error (no rounding through
  // the ellipse's axes): a catalog of one error for both reads as it did.
  if (c[1] == 0.0 && c[0] == c[2]) return std::sqrt(c[0]);
  return CovarianceMajorSigma(c);
}

void StarRecord::SetSigma(double sigma_ra_mas, double sigma_dec_mas, double sigma_pm_ra_mas_yr,
                          double sigma_pm_dec_mas_yr, double epoch_year, double ra_dec_corr,
                          double pm_corr) {
  if (std::isnan(sigma_ra_mas) || std::isnan(sigma_dec_mas)) {
    SigmaTenthMas = SigmaDecTenthMas = kNoSigma;
    return;
  }
  auto units = [](double x, double unit, double top) {
    return std::isnan(x) ? 0.0 : std::fmin(top, std::fmax(0.0, std::round(x / unit)));
  };
  SigmaTenthMas = static_cast<uint16_t>(units(sigma_ra_mas, 0.1, kNoSigma - 1.0));
  SigmaDecTenthMas = static_cast<uint16_t>(units(sigma_dec_mas, 0.1, kNoSigma - 1.0));
  SigmaPmHundredthMasYr = static_cast<uint16_t>(units(sigma_pm_ra_mas_yr, 0.01, UINT16_MAX));
  SigmaPmDecHundredthMasYr = static_cast<uint16_t>(units(sigma_pm_dec_mas_yr, 0.01, UINT16_MAX));
  const double epoch =
      std::isnan(epoch_year) ? 0.0 : std::round((epoch_year - kCatalogEpochYear) / 0.01);
  SigmaEpochHundredthYear = static_cast<int16_t>(std::fmin(INT16_MAX, std::fmax(INT16_MIN, epoch)));
  auto hundredths = [](double r) {
    return static_cast<int8_t>(
        std::isnan(r) ? 0.0 : std::fmin(100.0, std::fmax(-100.0, std::round(r * 100.0))));
  };
  RaDecCorrHundredths = hundredths(ra_dec_corr);
  PmCorrHundredths = hundredths(pm_corr);
}

double StarRecord::BMinusV() const {
  return BvFiftieths == kNoColour ? std::nan("") : BvFiftieths * 0.02;
}

int8_t StarRecord::BvFiftiethsOf(double b_minus_v) {
  const double fiftieths = std::round(b_minus_v * 50.0);
  if (!(fiftieths >= -127.0 && fiftieths <= 127.0)) return kNoColour;
  return static_cast<int8_t>(fiftieths);
}

StarRecord StarRecordOf(const CatalogStar& c) {
  StarRecord s;
  const double dec = c.DecDeg * kDegToRad;
  s.RaUnits = StarRecord::RaUnitsOf(c.RaDeg * kDegToRad);
  s.DecUnits = StarRecord::DecUnitsOf(dec);
  // The store keeps the rate of the RA coordinate.
  const double cos_dec = std::cos(dec);
  s.PmRaCoordRadYr = static_cast<float>(
      cos_dec > 0 ? static_cast<double>(c.PmRaCosDecMasYr) * kMasToRad / cos_dec : 0.0);
  s.PmDecRadYr = static_cast<float>(static_cast<double>(c.PmDecMasYr) * kMasToRad);
  s.ParallaxRad = static_cast<float>(static_cast<double>(c.ParallaxMas) * kMasToRad);
  s.Mv = static_cast<int16_t>(std::lround(static_cast<double>(c.V) * 100.0));
  s.BvFiftieths = StarRecord::BvFiftiethsOf(static_cast<double>(c.BMinusV));
  s.Flags = c.Flags;
  s.Id = c.Id;
  // A catalog that gives one of the two position errors gives it for both.
  const float sigma_ra = std::isnan(c.SigmaRaCosDecMas) ? c.SigmaDecMas : c.SigmaRaCosDecMas;
  const float sigma_dec = std::isnan(c.SigmaDecMas) ? c.SigmaRaCosDecMas : c.SigmaDecMas;
  const float pm_ra =
      std::isnan(c.SigmaPmRaCosDecMasYr) ? c.SigmaPmDecMasYr : c.SigmaPmRaCosDecMasYr;
  const float pm_dec = std::isnan(c.SigmaPmDecMasYr) ? c.SigmaPmRaCosDecMasYr : c.SigmaPmDecMasYr;
  s.SetSigma(static_cast<double>(sigma_ra), static_cast<double>(sigma_dec),
             static_cast<double>(pm_ra), static_cast<double>(pm_dec),
             static_cast<double>(c.ErrorEpoch), static_cast<double>(c.RaDecCorr),
             static_cast<double>(c.PmRaPmDecCorr));
  return s;
}

void EncodeStarRecordEntry(const StarRecord& s, float v, unsigned char out[kStarRecordEntryBytes]) {
  PutLittleEndian<int32_t>(out, s.RaUnits);
  PutLittleEndian<int32_t>(out + 4, s.DecUnits);
  PutLittleEndian<float>(out + 8, s.PmRaCoordRadYr);
  PutLittleEndian<float>(out + 12, s.PmDecRadYr);
  PutLittleEndian<float>(out + 16, s.ParallaxRad);
  PutLittleEndian<int16_t>(out + 20, s.Mv);
  out[22] = static_cast<unsigned char>(s.BvFiftieths);
  out[23] = s.Flags;
  PutLittleEndian<uint64_t>(out + 24, s.Id.Number);
  out[32] = s.Id.Kind;
  out[33] = s.Id.Catalogue;
  PutLittleEndian<uint16_t>(out + 34, s.SigmaTenthMas);
  PutLittleEndian<uint16_t>(out + 36, s.SigmaPmHundredthMasYr);
  PutLittleEndian<int16_t>(out + 38, s.SigmaEpochHundredthYear);
  PutLittleEndian<float>(out + 40, v);
  PutLittleEndian<uint16_t>(out + 44, s.SigmaDecTenthMas);
  PutLittleEndian<uint16_t>(out + 46, s.SigmaPmDecHundredthMasYr);
  out[48] = static_cast<unsigned char>(s.RaDecCorrHundredths);
  out[49] = static_cast<unsigned char>(s.PmCorrHundredths);
  out[50] = out[51] = 0;
}

StarRecord DecodeStarRecordEntry(const unsigned char* in, int entry_bytes) {
  StarRecord s;
  s.RaUnits = GetLittleEndian<int32_t>(in);
  s.DecUnits = GetLittleEndian<int32_t>(in + 4);
  s.PmRaCoordRadYr = GetLittleEndian<float>(in + 8);
  s.PmDecRadYr = GetLittleEndian<float>(in + 12);
  s.ParallaxRad = GetLittleEndian<float>(in + 16);
  s.Mv = GetLittleEndian<int16_t>(in + 20);
  s.BvFiftieths = static_cast<int8_t>(in[22]);
  s.Flags = in[23];
  s.Id.Number = GetLittleEndian<uint64_t>(in + 24);
  s.Id.Kind = in[32];
  s.Id.Catalogue = in[33];
  s.SigmaTenthMas = GetLittleEndian<uint16_t>(in + 34);
  s.SigmaPmHundredthMasYr = GetLittleEndian<uint16_t>(in + 36);
  s.SigmaEpochHundredthYear = GetLittleEndian<int16_t>(in + 38);
  if (entry_bytes >= kStarRecordEntryBytes) {
    s.SigmaDecTenthMas = GetLittleEndian<uint16_t>(in + 44);
    s.SigmaPmDecHundredthMasYr = GetLittleEndian<uint16_t>(in + 46);
    s.RaDecCorrHundredths = static_cast<int8_t>(in[48]);
    s.PmCorrHundredths = static_cast<int8_t>(in[49]);
  } else {
    // Version 2 kept the larger error for both coordinates.
    s.SigmaDecTenthMas = s.SigmaTenthMas;
    s.SigmaPmDecHundredthMasYr = s.SigmaPmHundredthMasYr;
  }
  return s;
}

std::string CheckStarRecord(const StarRecord& s) {
  if (s.Id.Kind >= kStarIdKinds)
    return "id kind " + std::to_string(s.Id.Kind) + " is none this program knows";
  // 20"/yr and 1": beyond any star's (Barnard's star moves 10.4"/yr).
  const double fastest = 20000.0 * kMasToRad;
  if (!(std::fabs(static_cast<double>(s.PmRaCoordRadYr) * std::cos(s.Dec())) <= fastest * 1.01) ||
      !(std::fabs(static_cast<double>(s.PmDecRadYr)) <= fastest * 1.01) ||
      !(std::fabs(static_cast<double>(s.ParallaxRad)) <= 1000.0 * kMasToRad * 1.01))
    return "a motion or parallax beyond any star's";
  return "";
}
