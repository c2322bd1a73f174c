// The sky of an indexed star catalog (version 2 on), searched where the file is
// mapped: nothing is read or built before the first search, threads share one
// mapping, and a search reads the cells of its box only, and of them only the
// stars not fainter than the run's magnitude limit.
#pragma once

#include <memory>

#include "starindex/StarSky.h"

class MappedStarCatalog;

class MappedStarSky : public StarSky {
 public:
  /// The stars not fainter than max_v (magnitude) of an open catalog.
  MappedStarSky(std::unique_ptr<MappedStarCatalog> catalog, double max_v);
  ~MappedStarSky() override;
  MappedStarSky(const MappedStarSky&) = delete;
  MappedStarSky& operator=(const MappedStarSky&) = delete;

  int SearchBoxes(const Box* boxes, int box_count, CandidateList* list) const override;
  bool AnyStarIn(const Box& box) const override;
  std::string FilePath() const override;

 private:
  /// Calls visit(record number) for each star of the box, in file order, until
  /// it returns false. False when the index is damaged.
  template <typename Visit>
  bool ForEachStarIn(const Box& box, Visit&& visit) const;

  std::unique_ptr<MappedStarCatalog> catalog_;
  double max_v_;
};
