#include "starcat/StarId.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

StarId LegacyStarId(uint8_t catalogue, int32_t number) {
  StarId id;
  id.Kind = kStarIdLegacy;
  id.Catalogue = catalogue;
  id.Number = static_cast<uint64_t>(static_cast<uint32_t>(number));
  return id;
}

static StarId Make(uint8_t kind, uint64_t number) {
  StarId id;
  id.Kind = kind;
  id.Number = number;
  return id;
}

StarId HipStarId(uint32_t hip) { return Make(kStarIdHip, hip); }
StarId TycStarId(int tyc1, int tyc2, int tyc3) {
  return Make(kStarIdTyc, static_cast<uint64_t>(tyc1) * 1000000u +
                              static_cast<uint64_t>(tyc2) * 10u + static_cast<uint64_t>(tyc3));
}
StarId Ucac4StarId(int zone, int number) {
  return Make(kStarIdUcac4, static_cast<uint64_t>(zone) * 1000000u + static_cast<uint64_t>(number));
}
StarId GaiaDr3StarId(uint64_t source_id) { return Make(kStarIdGaiaDr3, source_id); }

// 0.01 s of RA (below 8,640,000) in the high bits, 0.1" of Dec from -90 degrees
// (below 2^23) in the low 23.
constexpr unsigned kPositionDecBits = 23;
constexpr int64_t kPositionDecOffset = 3240000;  // 90 degrees in 0.1"
StarId StarIdOfPosition(double ra_deg, double dec_deg) {
  double ra = std::fmod(ra_deg, 360.0);
  if (ra < 0) ra += 360.0;
  // Truncated, as position designations are.
  auto ra_cs = static_cast<uint64_t>(std::floor(ra * 240.0 * 100.0));
  if (ra_cs >= 8640000u) ra_cs = 8639999u;
  const double dec = std::fmax(-90.0, std::fmin(90.0, dec_deg));
  const double dec_ds = std::trunc(std::fabs(dec) * 36000.0) * (dec < 0 ? -1.0 : 1.0);
  const auto dec_code = static_cast<uint64_t>(static_cast<int64_t>(dec_ds) + kPositionDecOffset);
  return Make(kStarIdPosition, ra_cs << kPositionDecBits | dec_code);
}

const char* CatalogueName(int id) {
  switch (id & 0xFF) {
    case 0: return "UNKNOWN";
    case 2: return "HIP";
    case 130: return "UCAC2";
    default: return "TYC";
  }
}

const char* StarIdKindName(int kind) {
  switch (kind) {
    case kStarIdLegacy: return "legacy";
    case kStarIdHip: return "HIP";
    case kStarIdTyc: return "TYC";
    case kStarIdUcac4: return "UCAC4";
    case kStarIdGaiaDr3: return "Gaia DR3";
    case kStarIdPosition: return "J2000";
    default: return "unknown";
  }
}

int StarComponent(const StarId& id) {
  return id.Kind == kStarIdLegacy || id.Catalogue > kMaxStarComponent ? 0 : id.Catalogue;
}

StarId WithStarComponent(StarId id, int component) {
  if (id.Kind == kStarIdLegacy) return id;
  id.Catalogue = component >= 1 && component <= kMaxStarComponent ? static_cast<uint8_t>(component)
                                                                  : uint8_t{0};
  return id;
}

int32_t LegacyNumber(const StarId& id) {
  return static_cast<int32_t>(static_cast<uint32_t>(id.Number & 0xFFFFFFFFu));
}

std::string StarIdText(const StarId& id) {
  char text[64];
  const uint64_t n = id.Number;
  switch (id.Kind) {
    case kStarIdHip: std::snprintf(text, sizeof text, "HIP %" PRIu64, n); break;
    case kStarIdTyc:
      std::snprintf(text, sizeof text, "TYC %" PRIu64 "-%" PRIu64 "-%" PRIu64, n / 1000000u,
                    n / 10u % 100000u, n % 10u);
      break;
    case kStarIdUcac4:
      std::snprintf(text, sizeof text, "UCAC4 %03" PRIu64 "-%06" PRIu64, n / 1000000u,
                    n % 1000000u);
      break;
    case kStarIdGaiaDr3: std::snprintf(text, sizeof text, "Gaia DR3 %" PRIu64, n); break;
    case kStarIdPosition: {
      const uint64_t ra_cs = n >> kPositionDecBits;
      const int64_t dec_ds =
          static_cast<int64_t>(n & ((uint64_t{1} << kPositionDecBits) - 1)) - kPositionDecOffset;
      const uint64_t abs_dec = static_cast<uint64_t>(dec_ds < 0 ? -dec_ds : dec_ds);
      std::snprintf(text, sizeof text,
                    "J%02" PRIu64 "%02" PRIu64 "%02" PRIu64 ".%02" PRIu64 "%c%02" PRIu64
                    "%02" PRIu64 "%02" PRIu64 ".%" PRIu64,
                    ra_cs / 360000u, ra_cs / 6000u % 60u, ra_cs / 100u % 60u, ra_cs % 100u,
                    dec_ds < 0 ? '-' : '+', abs_dec / 36000u, abs_dec / 600u % 60u,
                    abs_dec / 10u % 60u, abs_dec % 10u);
      break;
    }
    default:
      std::snprintf(text, sizeof text, "%s %d", CatalogueName(id.Catalogue), LegacyNumber(id));
      break;
  }
  if (const int component = StarComponent(id); component > 0)
    return std::string(text) + ' ' + static_cast<char>('A' + component - 1);
  return text;
}

static bool SystemIdOfText(const std::string& text, StarId* id);

bool StarIdOfText(const std::string& text, StarId* id) {
  // "HIP 7558 B": the component after the catalogue's own form.
  const size_t n = text.size();
  if (n > 2 && text[n - 2] == ' ' && text[n - 1] >= 'A' && text[n - 1] <= 'Z') {
    if (!SystemIdOfText(text.substr(0, n - 2), id)) return false;
    *id = WithStarComponent(*id, text[n - 1] - 'A' + 1);
    return true;
  }
  return SystemIdOfText(text, id);
}

static bool SystemIdOfText(const std::string& text, StarId* id) {
  unsigned long long a = 0, b = 0, c = 0;
  char tail = 0;
  const char* t = text.c_str();
  if (std::sscanf(t, "HIP %llu%c", &a, &tail) == 1 && a >= 1 && a <= kLastHipNumber) {
    *id = HipStarId(static_cast<uint32_t>(a));
    return true;
  }
  if (std::sscanf(t, "TYC %llu-%llu-%llu%c", &a, &b, &c, &tail) == 3 && a >= 1 && a <= 9537 &&
      b >= 1 && b <= 99999 && c >= 1 && c <= 9) {
    *id = TycStarId(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
    return true;
  }
  if (std::sscanf(t, "UCAC4 %llu-%llu%c", &a, &b, &tail) == 2 && a >= 1 && a <= 900 && b >= 1 &&
      b <= 999999) {
    *id = Ucac4StarId(static_cast<int>(a), static_cast<int>(b));
    return true;
  }
  // A J2000 place name, "J055510.30+072425.4": its units as written.
  unsigned rh, rm, rs, rcs, dd, dm, ds, dds;
  char sign;
  if (std::sscanf(t, "J%2u%2u%2u.%2u%c%2u%2u%2u.%1u%c", &rh, &rm, &rs, &rcs, &sign, &dd, &dm, &ds,
                  &dds, &tail) == 9 &&
      text.size() == 19 && (sign == '+' || sign == '-') && rh < 24 && rm < 60 && rs < 60 &&
      dd <= 90 && dm < 60 && ds < 60) {
    const uint64_t ra_cs = ((rh * 60u + rm) * 60u + rs) * 100u + rcs;
    const int64_t dec_abs =
        ((static_cast<int64_t>(dd) * 60 + dm) * 60 + ds) * 10 + static_cast<int64_t>(dds);
    const int64_t dec_ds = sign == '-' ? -dec_abs : dec_abs;
    *id = Make(kStarIdPosition,
               ra_cs << kPositionDecBits | static_cast<uint64_t>(dec_ds + kPositionDecOffset));
    return true;
  }
  const char* digits = text.rfind("Gaia DR3 ", 0) == 0 ? t + 9 : t;
  if (*digits >= '0' && *digits <= '9' && std::sscanf(digits, "%llu%c", &a, &tail) == 1 &&
      a > 999999999u) {
    *id = GaiaDr3StarId(a);
    return true;
  }
  return false;
}
