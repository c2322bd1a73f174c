// The per-site reports: for every site, its accepted events as a text table, a
// LaTeX document and an HTML page, in up to nine orders. Files are named after the
// site, in the working directory. A run's files are one set: all are written
// under temporary names first and renamed into place together when the last
// site's are written, so that a failure (a full disk, a site that cannot be
// written) leaves every report of the earlier run as it was and no new one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/FileBase.h"
#include "base/ZEDModule.h"
#include "reports/EntrySort.h"
#include "reports/ReportParts.h"

struct MapTexts;

class UMRunData;
class UMEventPosWriterView;
class Coastlines;
class StarNames;
class ReplacingFile;
class TextOutputFile;
struct OccultationEvent;
struct SiteEntry;
struct SiteRecord;

class SiteReportWriter {
 public:
  /// `inputs`: the files the run reads, which no report may replace.
  explicit SiteReportWriter(UMEventPosWriterView* view, std::vector<std::string> inputs = {});
  ~SiteReportWriter();
  SiteReportWriter(const SiteReportWriter&) = delete;
  SiteReportWriter& operator=(const SiteReportWriter&) = delete;
  /// 0, or 3 when a site's reports failed: then no file of the run is written
  /// (the sites after it are not tried) and the old ones stay as they were.
  int Run(UMRunData* store);
  /// Writes a site's files into the run's set, under temporary names, until
  /// the first that fails: 0, 1 a file could not be created or would replace
  /// an input or another site's report, 3 a write failed.
  /// `entries`: the site's accepted events, newest first.
  int WriteSite(SiteRecord* site, std::vector<SiteEntry*> entries, const char* program);

 private:
  std::vector<std::string> inputs_;
  std::vector<std::string> written_;  // reports of this run so far
  /// The run's files written so far, complete under their temporary names.
  std::vector<std::unique_ptr<ReplacingFile>> staged_;
  int set_failure_ = 0;  // WriteFile's first failure of the run
  /// Writes one file whole under a temporary name into the run's set (`text`:
  /// with CR LF line ends, as the reports have; else byte for byte): 0, 1 (it
  /// would replace an input or another report, or cannot be created) or 3 (a
  /// write failed).
  int WriteFile(const std::string& path, const std::string& content, bool text = true);
  /// Renames the whole set into place, or on a failure removes it: 0 or 3.
  int CommitSet(bool written);
  /// What the formats read (reports/ReportParts.h).
  ReportContext Context() const { return {view_, names_}; }
  ZEDTableModule module_;
  UMEventPosWriterView* view_;
  const StarNames* names_ = nullptr;        // of the run's store, while Run runs
  std::unique_ptr<Coastlines> coastlines_;  // for the maps; null without a coastlines file
  /// The finder chart of an entry (<stem>-chart.svg and .png): 0, 1 when the
  /// star catalog cannot give the field, 3 when a write failed.
  int WriteChart(const SiteRecord& site, const SiteEntry& entry);
  /// <stem>.svg and <stem>.png: 0, or WriteFile's failure.
  int WritePictures(const std::string& stem, const std::string& svg, const std::string& png);
  /// The heading lines of an event's map.
  std::string MapTitle(const SiteEntry& entry) const;
  std::string MapSubtitle(const SiteEntry& entry) const;
  /// The map's title, subtitle and warnings (placeholder sigma, gradual fade).
  MapTexts MapTextsOf(const SiteEntry& entry) const;
};
