// The top-level object: builds the project and runs the stages in their fixed order.
#pragma once

#include <memory>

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

 private:
  int RunStages(UMRunData* store);
  /// The calculation branch: catalogs, then the calculation. 0, or the code of
  /// the step that failed (1 asteroids, 2 stars, 3 calculation).
  int RunCalculation(UMRunData* store);
  /// The report branch: per-site processing, then the site reports. 0, 3 when the
  /// processing failed, 5 when a report could not be written.
  int RunReports(UMRunData* store);

  std::unique_ptr<UMProject> project_;
};

/// The program's entry point behind main(): usage check, run, exit status 0, 1 or 2.
int UmbracastMain(int argc, char** argv);
