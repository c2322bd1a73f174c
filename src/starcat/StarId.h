// A star's identity as observers write it: the catalogue and the number.
// Catalogs converted by umbracast-stars carry real catalogue numbers (HIP, TYC,
// UCAC4, Gaia DR3, 64 bits for Gaia); the 27-byte Tycho2.dat carries a
// catalogue byte and a 32-bit number, kept as the "legacy" kind so that its
// stars print as they always have.
#pragma once

#include <cstdint>
#include <string>

enum StarIdKind : uint8_t {
  kStarIdLegacy = 0,    // the catalogue byte and number of Tycho2.dat
  kStarIdHip = 1,       // Hipparcos number
  kStarIdTyc = 2,       // Tycho: TYC1 x 1e6 + TYC2 x 10 + TYC3
  kStarIdUcac4 = 3,     // UCAC4: zone x 1e6 + running number in the zone
  kStarIdGaiaDr3 = 4,   // Gaia DR3 source_id
  kStarIdPosition = 5,  // no catalogue number: the J2000 place (StarIdOfPosition)
};
constexpr int kStarIdKinds = 6;
/// The Hipparcos catalogue's last number (ESA 1997; the new reduction keeps them).
constexpr uint32_t kLastHipNumber = 120404;

// Packed (10 bytes) so that a star of the run takes 48 bytes with it.
struct __attribute__((packed)) StarId {
  uint64_t Number = 0;  // the legacy kind's number is a signed 32-bit value
  uint8_t Kind = kStarIdLegacy;
  // The legacy kind's catalogue byte; for the other kinds the component of a
  // double whose components share one number (0 none, 1 A, 2 B, ...: in order
  // of brightness), so that the two are two stars wherever ids are compared.
  uint8_t Catalogue = 0;
  bool operator==(const StarId& o) const {
    return Kind == o.Kind && Catalogue == o.Catalogue && Number == o.Number;
  }
  bool operator!=(const StarId& o) const { return !(*this == o); }
  bool operator<(const StarId& o) const {
    if (Kind != o.Kind) return Kind < o.Kind;
    if (Catalogue != o.Catalogue) return Catalogue < o.Catalogue;
    return Number < o.Number;
  }
};
static_assert(sizeof(StarId) == 10, "a star id takes 10 bytes");

/// The legacy id of a Tycho2.dat record.
StarId LegacyStarId(uint8_t catalogue, int32_t number);
StarId HipStarId(uint32_t hip);
StarId TycStarId(int tyc1, int tyc2, int tyc3);
StarId Ucac4StarId(int zone, int number);
StarId GaiaDr3StarId(uint64_t source_id);
/// A star without a catalogue number, named by its J2000 place (0.01 s, 0.1").
StarId StarIdOfPosition(double ra_deg, double dec_deg);

/// Components a number can tell apart (A to Z).
constexpr int kMaxStarComponent = 26;
/// The component (1 A, 2 B, ...) of an id of a catalogue kind; 0 for none and
/// for the legacy kind, whose byte is its catalogue.
int StarComponent(const StarId& id);
/// The id with its component set (component 0 clears it); a legacy id unchanged.
StarId WithStarComponent(StarId id, int component);
/// The id of the system a component belongs to (the catalogue's own number).
inline StarId StarSystemOf(const StarId& id) { return WithStarComponent(id, 0); }

/// Name of a legacy catalogue byte: 0 UNKNOWN, 2 HIP, 130 UCAC2, else TYC.
const char* CatalogueName(int id);
/// The short name of a kind ("HIP", "TYC", "UCAC4", "Gaia DR3", "J2000",
/// "legacy").
const char* StarIdKindName(int kind);
/// "HIP 27989", "TYC 129-1873-1", "UCAC4 488-012345", "Gaia DR3 3322781085254402816",
/// "J055510.31+072425.4"; a legacy id as "TYC 1234" (its catalogue's name and number).
/// A component follows its number after a space: "HIP 7558 A", "HIP 7558 B".
std::string StarIdText(const StarId& id);
/// The id of a designation as observers write it: "HIP 27989", "TYC 129-1873-1"
/// (or "TYC 0129-01873-1"), "UCAC4 488-012345", "Gaia DR3 3322781085254402816"
/// (or the bare source_id), "J055510.30+072425.4" (a J2000 place), each with
/// an optional component ("HIP 7558 B"); false for anything else.
bool StarIdOfText(const std::string& text, StarId* id);
/// The legacy number as the 27-byte catalog stores it (the low 32 bits, signed).
int32_t LegacyNumber(const StarId& id);
