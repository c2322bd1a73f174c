// The top-level object: builds the project and runs the stages in their fixed order.
#pragma once

class UMProject;
class UMRunData;

class UMApplication {
 public:
  explicit UMApplication(const char* config_path);
  virtual ~UMApplication();
  UMApplication(const UMApplication&) = delete;
  UMApplication& operator=(const UMApplication&) = delete;

  /// The run sequence; a code of the project's message table (0, 4, 6, 7, 8 or 10).
  int Run();

  UMProject* Project() { return project_; }

 private:
  int RunStages(UMRunData* store);
  /// The calculation branch: catalogs, then the calculation; its outcome only
  /// decides which of its steps run.
  void RunCalculation(UMRunData* store);
  /// The report branch: per-site processing, then the site reports.
  void RunReports(UMRunData* store);

  UMProject* project_;
};

/// The program's entry point behind main(): usage check, run, exit status 0, 1 or 2.
int UmbracastMain(int argc, char** argv);
