// What the public sources know of a star's identity, kept in a text table next
// to the star catalog (Tycho2.dat -> Tycho2.names): its Henry Draper number,
// Bayer designation and common name, printed beside the catalogue number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/Status.h"
#include "starcat/StarId.h"

class StarNames {
 public:
  /// The side table of a star catalog: its extension replaced by ".names".
  static std::string PathBeside(const std::string& star_catalog_path);

  /// Reads a table: one star a line, tab-separated catalogue id (the 27-byte
  /// catalog's byte, or "HIP", "TYC", "UCAC4", "Gaia DR3"), star number, HD
  /// number (0: none), Bayer designation and name (either may be empty), and
  /// optionally SAO and HR numbers (0: none);
  /// '#' starts a comment line. A bad line's failure names it.
  Status Read(const std::string& path);

  /// "HD 39801 SAO 113271 alp Ori Betelgeuse" (whatever parts are known), or "".
  std::string Designation(const StarId& id) const;
  size_t Count() const { return stars_.size(); }
  /// The stars whose designation holds `words` as whole words, any case
  /// ("betelgeuse", "alp Ori", "HD 39801"; "HD 3980" finds none).
  std::vector<StarId> Find(const std::string& words) const;

 private:
  struct Identity {
    int32_t hd = 0, sao = 0;
    std::string bayer, name;
  };
  std::map<StarId, Identity> stars_;
};
