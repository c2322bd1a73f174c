#include "shell/UMApplication.h"

#include <cstdio>

#include "shell/UMProject.h"
#include "shell/UMRunData.h"

UMApplication::UMApplication(const char* config_path)
    : project_(new UMProject(config_path, "Umbracast", 1, 1, 3, 2004, 2005,
                             ZEDVersionedModule::kRelease)) {}

UMApplication::~UMApplication() { delete project_; }

int UMApplication::Run() {
  if (project_->Run() != 0) return UMProject::kInitModule;
  UMRunData* store = new UMRunData();
  int result = RunStages(store);
  delete store;
  return result;
}

int UMApplication::RunStages(UMRunData* /*store*/) {
  return UMProject::kNoError;
}

int UmbracastMain(int argc, char** argv) {
  if (argc != 2) {
    std::printf("Usage: %s <project.config>\n", argc > 0 && argv[0] ? argv[0] : "umbracast");
    std::fflush(stdout);
    return 1;
  }
  UMApplication* application = new UMApplication(argv[1]);
  int result = application->Run();
  delete application;
  return result != 0 ? 2 : 0;
}
