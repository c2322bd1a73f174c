// What the calculation asks of the star sky, whichever way it is held: the
// k-d tree over stars read into memory, or a catalog's index searched where
// the file is mapped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Status.h"

struct StarRecord;

/// Most stars a candidate list holds.
constexpr uint32_t kCandidateCapacity = 100000;

/// Stars preselected for one day or one step; a fixed array, filled in place.
/// A sky that reads its stars from a file decodes them into `decoded`, which
/// the list owns so that each thread has its own.
struct CandidateList {
  CandidateList();
  ~CandidateList();
  CandidateList(const CandidateList&) = delete;
  CandidateList& operator=(const CandidateList&) = delete;
  std::vector<StarRecord*> stars;
  uint32_t count = 0;
  std::vector<StarRecord> decoded;
};

class StarSky;
/// The failure of a sky whose index is damaged (StarSky::SearchBoxes gave 2),
/// naming its file when it has one.
Status UnsearchableSky(const StarSky& sky);

class StarSky {
 public:
  /// A box of right ascension and declination (rad), open at its edges.
  struct Box {
    double ra1, dec1, ra2, dec2;
  };
  virtual ~StarSky() = default;
  /// The stars of the boxes, each once, in the sky's own order (the same for
  /// every search), into the list. 0; 1, with nothing printed, when more
  /// matched than the list holds; 2 when the sky cannot be read (damaged).
  virtual int SearchBoxes(const Box* boxes, int box_count, CandidateList* list) const = 0;
  /// Whether a star lies in the box (true also when the sky cannot tell).
  virtual bool AnyStarIn(const Box& box) const = 0;
  /// The file the stars come from, when they come from one file; empty otherwise.
  virtual std::string FilePath() const { return ""; }
};
