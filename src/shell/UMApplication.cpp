#include "shell/UMApplication.h"

#include <cstdio>

#include "catalogs/AsteroidCatalogReader.h"
#include "catalogs/OrbitUpdate.h"
#include "catalogs/SiteRecord.h"
#include "catalogs/StarCatalogReader.h"
#include "engine/OccultationEngine.h"
#include "reports/SiteReportWriter.h"
#include "events/EventsFile.h"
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

namespace {

// Builds a stage just before it runs and destroys it right after.
template <typename Stage, typename View>
int RunStage(View* view, const char* path, UMRunData* store) {
  Stage stage(view, path);
  return stage.Run(store);
}

}  // namespace

int UMApplication::RunStages(UMRunData* store) {
  UMProject* p = project_;
  const ProjectParameters& params = p->Parameters();
  store->SiteEntries();

  // Optional inputs: a file key in a configuration file enables its reader.
  if (p->HasInputEventsFilePath()) {
    if (RunStage<EventsFileReader>(p->EventDataReaderView(), params.InputEventsFilePath, store))
      return UMProject::kEventsReadError;
  } else {
    store->Events();
  }
  if (p->HasSitesFilePath()) {
    if (RunStage<SitesFileReader>(p->SitesDataReaderView(), params.SitesFilePath, store))
      return UMProject::kSitesReadError;
  } else {
    store->Sites();
  }
  if (p->HasUpdatesFilePath()) {
    if (RunStage<UpdatesFileReader>(p->UpdatesDataReaderView(), params.UpdatesFilePath, store))
      return UMProject::kUpdatesReadError;
  } else {
    store->Updates();
  }

  if (params.CalculationMode != 0) {
    RunCalculation(store);
  } else {
    RunReports(store);
  }

  if (p->HasOutputEventsFilePath() &&
      RunStage<EventsFileWriter>(p->EventDataWriterView(), params.OutputEventsFilePath, store)) {
    return UMProject::kEventsWriteError;
  }
  return UMProject::kNoError;
}

void UMApplication::RunCalculation(UMRunData* store) {
  const ProjectParameters& params = project_->Parameters();
  if (RunStage<AsteroidCatalogReader>(project_->AstOrbReaderView(), params.AstOrbFilePath, store))
    return;
  if (RunStage<StarCatalogReader>(project_->TychoReaderView(), params.StarCatalogFilePath, store))
    return;
  OccultationEngine engine(project_->CalcView());
  engine.RunCalculation(store);
}

void UMApplication::RunReports(UMRunData* store) {
  OccultationEngine engine(project_->CalcView());
  if (engine.ProcessPositions(store) != 0) return;
  SiteReportWriter writer(project_->EventPosWriterView());
  writer.Run(store);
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
