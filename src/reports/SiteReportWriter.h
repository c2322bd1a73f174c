// The per-site reports: for every site, its accepted events as a text table, a
// LaTeX document and an HTML page, in up to nine orders. Files are named after the
// site, in the working directory.
#pragma once

#include <string>
#include <vector>

#include "shell/ZEDModule.h"

class UMRunData;
class UMEventPosWriterView;
class TextOutputFile;
struct SiteEntry;
struct SiteRecord;

/// Sort orders of SortTypes, in the order their tables are written.
enum SortType {
  kSortByTime = 1,
  kSortByAsteroid = 2,
  kSortByDrop = 4,
  kSortByDistance = 8,
  kSortByDuration = 16,
  kSortByProbability = 32,
  kSortByCenterProbability = 64,
  kSortByStarMagnitude = 128,
  kSortByUncertainty = 256,
};

const char* SortName(int type);
/// +1, -1 or 0 by the key of the sort type (NearestTime for unknown types);
/// 0 also for any comparison with a NaN.
int CompareEntries(const SiteEntry* x, const SiteEntry* y, int type);
/// In-place quicksort with CompareEntries; not stable.
void SortEntries(SiteEntry** a, int n, int type);

/// Text escaped for LaTeX: \ { } $ & # ^ _ % ~ become commands.
std::string LatexEscape(const std::string& text);
/// Text escaped for HTML: & < >.
std::string HtmlEscape(const std::string& text);
/// Whether a site name can name report files in the working folder.
bool IsSafeFileName(const std::string& name);

class SiteReportWriter {
 public:
  explicit SiteReportWriter(UMEventPosWriterView* view);
  /// 0, or 3 when the last site's reports failed.
  int Run(UMRunData* store);
  /// 0, 1 a file could not be created, 3 a write failed.
  int WriteSite(SiteRecord* site, const char* program);

 private:
  std::string TextReport(SiteRecord* site, std::vector<SiteEntry*>& entries, const char* program);
  std::string LatexReport(SiteRecord* site, std::vector<SiteEntry*>& entries, const char* program);
  ZEDTableModule module_;
};
