// The top-level object: builds the project and runs the stages in their fixed order.
#pragma once

#include <memory>
#include <string>
#include <vector>

class UMProject;
class UMRunData;

class UMApplication {
 public:
  explicit UMApplication(const char* config_path);
  virtual ~UMApplication();
  UMApplication(const UMApplication&) = delete;
  UMApplication& operator=(const UMApplication&) = delete;

  /// The run sequence; a code of the project's message table (0 success, 1 to 8
  /// the failed stage, 10 the configuration).
  int Run();

  UMProject* Project() { return project_.get(); }
  /// The exit status a stage asked for in place of the usual ones (255: the
  /// ephemeris could not be opened; 1: a GM constant is missing), or 0.
  int ExitStatusRequest() const { return exit_status_request_; }
  /// Whether the calculation skipped parts it could not compute (an orbit, a
  /// day, a passage): its events were written all the same.
  bool Incomplete() const { return incomplete_; }

 private:
  int RunStages(UMRunData* store);
  /// Every file the run reads or may read: the configuration files, the
  /// catalogs, the star names beside the star catalog, the ephemeris, the
  /// coastlines and the sites, updates and events files its keys name. No output
  /// may replace one of them.
  std::vector<std::string> RunInputs() const;
  /// The calculation branch: catalogs, then the calculation. 0, or the code of
  /// the step that failed (1 asteroids, 2 stars, 3 calculation).
  int RunCalculation(UMRunData* store);
  /// The report branch: per-site processing, then the site reports. 0, 3 when the
  /// processing failed, 5 when a report could not be written.
  int RunReports(UMRunData* store);
  /// The report branch of a run that writes no events file, reading the events
  /// one at a time: the readers' stages, the processing and the reports, said
  /// as the stages one after another say them. The branch's code, or 0 with a
  /// reader's code in *stage_failure when a reader failed.
  int StreamReports(UMRunData* store, int* stage_failure);
  /// The site reports of the processed entries: 0, or 5.
  int WriteReports(UMRunData* store);
  /// The star names table beside the star catalog, when there is one: 0, or 2
  /// (with an error line naming the file and line) when it cannot be read.
  int ReadStarNames(UMRunData* store);

  std::unique_ptr<UMProject> project_;
  int exit_status_request_ = 0;
  bool incomplete_ = false;
};

/// The exit status of a run that finished and wrote its events but skipped
/// parts it could not compute (the log's warnings and its last lines say which).
constexpr int kIncompleteRunStatus = 3;

/// Joins events files (the shards of a calculation split by asteroid records,
/// a run and a feed read in) into `output`, each occultation once
/// (engine/SameOccultation.h), a computed event before an imported one: 0, or
/// 2 when a file could not be read or the output written (which then keeps
/// what it held).
int MergeEventsFiles(const char* output, const std::vector<std::string>& inputs);

/// The program's entry point behind main(): `umbracast <project.config>` runs a
/// project, `umbracast --merge <output.bin> <input.bin>...` joins events files.
/// Exit status 0, 1 (usage, or a GM constant missing from the ephemeris), 2 (the
/// run failed) or 255 (the ephemeris could not be opened). Only here is the
/// process's fate decided: the library returns status.
int UmbracastMain(int argc, char** argv);
