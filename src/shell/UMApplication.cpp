#include "shell/UMApplication.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/ReplacingFile.h"
#include "base/RunLog.h"
#include "catalogs/AsteroidCatalogReader.h"
#include "catalogs/SitesFileReader.h"
#include "catalogs/StarCatalogReader.h"
#include "catalogs/UpdatesFileReader.h"
#include "engine/EventSummary.h"
#include "engine/OccultationEngine.h"
#include "engine/SameOccultation.h"
#include "events/EventsFile.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "reports/PathKml.h"
#include "reports/SiteReportWriter.h"
#include "shell/AstrometryCommand.h"
#include "shell/EventsCommands.h"
#include "shell/IndexedEvents.h"
#include "shell/ReduceCommand.h"
#include "shell/ServeCommand.h"
#include "shell/StationsCommand.h"
#include "shell/UMProject.h"
#include "shell/Version.h"
#include "starcat/StarNames.h"

UMApplication::UMApplication(const char* config_path)
    : project_(std::make_unique<UMProject>(config_path)) {}

UMApplication::~UMApplication() = default;

int UMApplication::Run() {
  if (project_->Run() != 0) return UMProject::kInitModule;
  // The store lives for the stages of this run only.
  UMRunData store;
  return RunStages(&store);
}

namespace {

// The exit status of a run the ephemeris ended: 255 when its file could not be
// loaded, 1 when it lacks a GM constant (the statuses runs have always ended
// with); 0 when it did not end the run.
int EphemerisExitStatus(const Status& failure) {
  if (failure.ok()) return 0;
  return failure.code == StatusCode::kMissing ? 1 : 255;
}

// Builds a stage just before it runs and destroys it right after.
template <typename Stage, typename View>
int RunStage(View* view, const char* path, UMRunData* store) {
  Stage stage(view, path);
  return stage.Run(store);
}

}  // namespace

std::vector<std::string> UMApplication::RunInputs() const {
  const UMProject& p = *project_;
  const ProjectParameters& params = p.Parameters();
  std::vector<std::string> inputs = {UMProject::kDefaultConfigFile,
                                     p.ConfigPath(),
                                     params.AstOrbFilePath,
                                     params.StarCatalogFilePath,
                                     StarNames::PathBeside(params.StarCatalogFilePath),
                                     params.JPLEphemFilePath,
                                     params.CoastlineFilePath};
  if (p.HasSitesFilePath()) inputs.push_back(params.SitesFilePath);
  if (p.HasUpdatesFilePath()) inputs.push_back(params.UpdatesFilePath);
  if (p.HasInputEventsFilePath()) inputs.push_back(params.InputEventsFilePath);
  return inputs;
}

int UMApplication::ReadStarNames(UMRunData* store) {
  // The table is optional: without it the stars are printed by number only.
  const std::string path = StarNames::PathBeside(project_->Parameters().StarCatalogFilePath);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    const std::string text =
        "Star names `" + path + "` is not a regular file: the stars are printed by number only.\n";
    project_->Warning(ZEDModule::kDetailOnly, text.c_str(), nullptr);
    return UMProject::kNoError;
  }
  if (::stat(path.c_str(), &st) != 0) return UMProject::kNoError;
  if (const Status read = store->Names()->Read(path); !read.ok()) {
    project_->Error(ZEDModule::kDetailOnly, (read.RunText() + "\n").c_str(), nullptr);
    return UMProject::kTychoReadError;
  }
  LogPrintf("Star names: %zu stars from %s\n", store->Names()->Count(), path.c_str());
  LogFlush();
  return UMProject::kNoError;
}

int UMApplication::RunStages(UMRunData* store) {
  UMProject* p = project_.get();
  const ProjectParameters& params = p->Parameters();
  store->SiteEntries();

  // The events file may be the file the run reads its events from (chained
  // runs), never another of its inputs: refused before any work.
  if (p->HasOutputEventsFilePath()) {
    for (const std::string& input : RunInputs()) {
      if (p->HasInputEventsFilePath() && input == params.InputEventsFilePath) continue;
      if (!SameFile(params.OutputEventsFilePath, input)) continue;
      const std::string text = std::string("Events file `") + params.OutputEventsFilePath +
                               "` not written: it would replace `" + input +
                               "`, an input file of the run.\n";
      p->Error(ZEDModule::kDetailOnly, text.c_str(), nullptr);
      return UMProject::kEventsWriteError;
    }
  }

  // A report run that writes no events file keeps only the events some site
  // takes: it reads them one at a time while the sites are computed.
  const bool stream =
      params.CalculationMode == 0 && p->HasInputEventsFilePath() && !p->HasOutputEventsFilePath();
  int branch = 0;
  if (stream) {
    int stage_failure = 0;
    branch = StreamReports(store, &stage_failure);
    if (stage_failure != 0) return stage_failure;
  } else {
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
    // A failed branch fails the run, and the events file it would have written
    // keeps what it held: a zero status always means the work was done.
    branch = params.CalculationMode != 0 ? RunCalculation(store) : RunReports(store);
  }
  // The ephemeris ends the run at once, with its own status and nothing more said.
  if (exit_status_request_ != 0) return branch;
  if (branch != UMProject::kNoError) {
    p->Error(branch, nullptr, nullptr);
    if (p->HasOutputEventsFilePath()) {
      const std::string text = std::string("Events file `") + params.OutputEventsFilePath +
                               "` not written: the run failed.\n";
      p->Error(ZEDModule::kDetailOnly, text.c_str(), nullptr);
    }
    return branch;
  }

  if (p->HasOutputEventsFilePath() &&
      RunStage<EventsFileWriter>(p->EventDataWriterView(), params.OutputEventsFilePath, store)) {
    return UMProject::kEventsWriteError;
  }
  return UMProject::kNoError;
}

int UMApplication::RunCalculation(UMRunData* store) {
  const ProjectParameters& params = project_->Parameters();
  if (RunStage<AsteroidCatalogReader>(project_->AstOrbReaderView(), params.AstOrbFilePath, store))
    return UMProject::kAstOrbReadError;
  if (RunStage<StarCatalogReader>(project_->TychoReaderView(), params.StarCatalogFilePath, store))
    return UMProject::kTychoReadError;
  if (ReadStarNames(store) != UMProject::kNoError) return UMProject::kTychoReadError;
  OccultationEngine engine(project_->CalcView());
  engine.SetStarNames(store->Names());
  const int calculated = engine.RunCalculation(store);
  if (calculated == OccultationEngine::kIncomplete) {
    incomplete_ = true;  // the events found are written; the status says the rest
  } else if (calculated != 0) {
    exit_status_request_ = EphemerisExitStatus(engine.EphemerisFailure());
    return UMProject::kCalculationError;
  }
  // The one-asteroid mode's shadows as KML files, in the working folder.
  for (const TracedPath& traced : *store->TracedPaths()) {
    const std::string path = TracedPathFileName(traced);
    for (const std::string& input : RunInputs()) {
      if (!SameFile(path, input)) continue;
      project_->Error(ZEDModule::kDetailOnly,
                      ("File `" + path +
                       "` not written: it would replace an input file of the "
                       "run.\n")
                          .c_str(),
                      nullptr);
      return UMProject::kCalculationError;
    }
    ReplacingFile file(path);
    const std::string kml = TracedPathKml(traced, store->Names()->Designation(traced.star));
    if (!file.Open() || !file.Write(kml.data(), kml.size()) || !file.Commit()) {
      project_->Error(ZEDModule::kDetailOnly,
                      ("File `" + path + "`: " + file.Error() + "\n").c_str(), nullptr);
      return UMProject::kCalculationError;
    }
    LogPrintf("Shadow path written to %s\n", path.c_str());
    LogFlush();
  }
  return UMProject::kNoError;
}

int UMApplication::RunReports(UMRunData* store) {
  if (ReadStarNames(store) != UMProject::kNoError) return UMProject::kTychoReadError;
  OccultationEngine engine(project_->CalcView());
  engine.SetStarNames(store->Names());
  if (engine.ProcessPositions(store) != 0) {
    exit_status_request_ = EphemerisExitStatus(engine.EphemerisFailure());
    return UMProject::kCalculationError;
  }
  return WriteReports(store);
}

int UMApplication::StreamReports(UMRunData* store, int* stage_failure) {
  UMProject* p = project_.get();
  const ProjectParameters& params = p->Parameters();
  // The sites and the updates are read first, what they say held back until the
  // events file's messages are out, where the stages one after another say it.
  std::string held;
  int sites_read = 0, updates_read = 0;
  {
    LogCapture capture(&held);
    if (p->HasSitesFilePath()) {
      sites_read = RunStage<SitesFileReader>(p->SitesDataReaderView(), params.SitesFilePath, store);
    } else {
      store->Sites();
    }
    if (sites_read == 0) {
      if (p->HasUpdatesFilePath()) {
        updates_read =
            RunStage<UpdatesFileReader>(p->UpdatesDataReaderView(), params.UpdatesFilePath, store);
      } else {
        store->Updates();
      }
    }
  }
  EventsFileReader reader(p->EventDataReaderView(), params.InputEventsFilePath);
  int32_t count = 0;
  if (reader.Open(&count) != 0) {
    *stage_failure = UMProject::kEventsReadError;
    return 0;
  }
  auto skip = [](OccultationEvent&&) {};
  if (sites_read != 0 || updates_read != 0) {
    if (reader.ReadRest(skip) != 0) {
      *stage_failure = UMProject::kEventsReadError;
      return 0;
    }
    LogWrite(held);
    LogFlush();
    *stage_failure = sites_read != 0 ? UMProject::kSitesReadError : UMProject::kUpdatesReadError;
    return 0;
  }
  // The star names and the ephemeris, before the first event is computed.
  OccultationEngine engine(project_->CalcView());
  int prepared = UMProject::kNoError;
  {
    LogCapture capture(&held);
    if (ReadStarNames(store) != UMProject::kNoError) {
      prepared = UMProject::kTychoReadError;
    } else {
      engine.SetStarNames(store->Names());
      if (engine.BeginPositions(store) != 0) {
        exit_status_request_ = EphemerisExitStatus(engine.EphemerisFailure());
        prepared = UMProject::kCalculationError;
      }
    }
  }
  const int read = prepared != UMProject::kNoError
                       ? reader.ReadRest(skip)
                       : reader.ReadRest([&](OccultationEvent&& e) {
                           engine.TakeEvent(std::make_unique<OccultationEvent>(std::move(e)));
                         });
  if (read != 0) {
    // The events file ends the run before anything else would have been read.
    exit_status_request_ = 0;
    *stage_failure = UMProject::kEventsReadError;
    return 0;
  }
  LogWrite(held);
  LogFlush();
  if (prepared != UMProject::kNoError) return prepared;
  if (engine.EndPositions(store, true) != 0) {
    exit_status_request_ = EphemerisExitStatus(engine.EphemerisFailure());
    return UMProject::kCalculationError;
  }
  return WriteReports(store);
}

int UMApplication::WriteReports(UMRunData* store) {
  const ProjectParameters& params = project_->Parameters();
  std::vector<std::string> inputs = RunInputs();
  // The events file the run will write is no report's either.
  if (project_->HasOutputEventsFilePath()) inputs.push_back(params.OutputEventsFilePath);
  SiteReportWriter writer(project_->EventPosWriterView(), std::move(inputs));
  return writer.Run(store) != 0 ? UMProject::kPositionsWriteError : UMProject::kNoError;
}

int MergeEventsFiles(const char* output, const std::vector<std::string>& inputs) {
  // The project's defaults: a calculation, so that readers and the writer keep
  // every event whatever its date.
  UMProject project("");
  // The events are read one at a time, and only where each kept one lies is
  // held (and what the merge rule looks at): the file is then written by
  // reading them again, in memory that does not grow with the inputs.
  struct Kept {
    size_t source;
    uint64_t offset;
    bool imported;
  };
  std::vector<Kept> kept_at;
  std::vector<std::unique_ptr<EventsFileReader>> readers;
  bool unreadable = false;
  KeptOccultationKeys occultations([&](size_t index) {
    const Kept& k = kept_at[index];
    OccultationEvent e;
    if (readers[k.source]->ReadAt(k.offset, &e) != 0) {
      unreadable = true;
      return std::nan("");
    }
    return ClosestApproachUt(e);
  });
  int duplicates = 0, replaced = 0;
  for (size_t source = 0; source < inputs.size(); ++source) {
    readers.push_back(
        std::make_unique<EventsFileReader>(project.EventDataReaderView(), inputs[source].c_str()));
    // A file's events are looked at from its last to its first (as the list
    // of a file read whole is), which decides which of one source's pieces is kept.
    std::vector<uint64_t> offsets;
    const int read = readers.back()->Scan([&](OccultationEvent&&, uint64_t offset) {
      offsets.push_back(offset);
      return true;
    });
    if (read != 0) return 2;
    for (auto at = offsets.rbegin(); at != offsets.rend() && !unreadable; ++at) {
      OccultationEvent e;
      if (readers.back()->ReadAt(*at, &e) != 0) return 2;
      // One occultation twice (shards that overlap, a file given twice, a run
      // and a feed of it) is kept once, as a chained calculation keeps it; the
      // computed event before an imported one, whose path is a cubic of the
      // feed's rounded elements and whose star has no catalog record.
      const int from = static_cast<int>(source);
      const long same = occultations.Find(e, from);
      if (same >= 0) {
        ++duplicates;
        Kept& k = kept_at[static_cast<size_t>(same)];
        if (k.imported && !IsImportedEvent(e)) {
          occultations.Replace(static_cast<size_t>(same), e, from);
          k = {source, *at, false};
          ++replaced;
        }
        continue;
      }
      occultations.Add(e, from);
      kept_at.push_back({source, *at, IsImportedEvent(e)});
    }
    if (unreadable) return 2;
  }
  const int kept = static_cast<int>(kept_at.size());
  // The newest kept first, as the list of a calculation is written.
  EventsFileWriter writer(project.EventDataWriterView(), output);
  if (writer.Begin(kept) != 0) return 2;
  for (auto k = kept_at.rbegin(); k != kept_at.rend(); ++k) {
    OccultationEvent e;
    if (readers[k->source]->ReadAt(k->offset, &e) != 0 || writer.Add(e) != 0) return 2;
  }
  if (writer.End() != 0) return 2;
  const std::string computed = replaced == 0 ? ""
                                             : "; " + std::to_string(replaced) +
                                                   " imported events replaced by computed ones";
  LogPrintf("Merged %d events from %d files into %s (%d duplicates dropped%s)\n", kept,
            static_cast<int>(inputs.size()), output, duplicates, computed.c_str());
  LogFlush();
  return 0;
}

namespace {

// Every form the program takes, for --help and a wrong command line.
void PrintUsage(const char* program) {
  LogPrintf(
      "Usage: %s <project.config>     a calculation or a report run, as the project says\n"
      "       %s --list <events.bin> [--near LON LAT KM [--night] [--sun-below DEG]\n"
      "              [--star-above DEG]] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--brighter MAG]\n"
      "              [--ephemeris FILE] [--names FILE]\n"
      "       %s --export csv|json|sqlite|html|xml <events.bin> <output> [--ephemeris FILE]\n"
      "              [--names FILE] [--coastlines FILE] [--near LON LAT KM [--night] ...]\n"
      "       %s --import xml <feed.xml> <events.bin> [--ephemeris FILE]\n"
      "       %s --path-table <events.bin> <asteroid> [YYYY-MM-DD] [--step DEG | --step-km KM]\n"
      "              [--csv] [--ephemeris FILE]\n"
      "       %s --stations <events.bin> <asteroid> [YYYY-MM-DD] --count N\n"
      "              [--site NAME LON LAT HEIGHT_M TRAVEL_KM]... [--output PREFIX]\n"
      "       %s --reduce <observations.csv> <events.bin> <asteroid> [YYYY-MM-DD] [--output "
      "PREFIX]\n"
      "              [--model ellipse|circle|centre] [--diameter-km D]\n"
      "       %s --astrometry <events.bin> <asteroid> [YYYY-MM-DD] --offset X Y SX SY [CORR]\n"
      "              [--time YYYY-MM-DDTHH:MM:SS] [--orbit FILE] [--output PREFIX]\n"
      "       %s --merge <output.bin> <input.bin>...\n"
      "       %s serve <events.bin>... [--ephemeris FILE] [--names FILE] [--coastlines FILE]\n"
      "              [--stars FILE] [--address ADDR] [--port N]\n"
      "       %s --index <events.bin> [--ephemeris FILE] [--threads N]\n"
      "       %s --help | --version\n",
      program, program, program, program, program, program, program, program, program, program,
      program, program);
  LogFlush();
}

}  // namespace

int UmbracastMain(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "umbracast";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    PrintUsage(program);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    LogPrintf("%s %d.%d.%d\n", kProgramName, kVersionMajor, kVersionMinor, kVersionBuild);
    LogFlush();
    return 0;
  }
  if (argc >= 2 && std::string(argv[1]) == "--export") return ExportCommand(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "--list") return ListCommand(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "--index") return IndexCommand(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "--import") return ImportCommand(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "--path-table") return PathTableCommand(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "serve") return ServeCommand(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "--stations") return StationsCommand(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "--astrometry") return AstrometryCommand(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "--reduce") return ReduceCommand(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "--merge") {
    if (argc < 4) {
      LogPrintf("Usage: %s --merge <output.bin> <input.bin>...\n", argv[0] ? argv[0] : "umbracast");
      LogFlush();
      return 1;
    }
    return MergeEventsFiles(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  }
  // One argument, and not an option this program does not know: a project file.
  if (argc != 2 || (argv[1][0] == '-' && argv[1][1] == '-')) {
    if (argc == 2) LogPrintf("Unknown option `%s`.\n", argv[1]);
    PrintUsage(program);
    return 1;
  }
  UMApplication application(argv[1]);
  const int result = application.Run();
  if (application.ExitStatusRequest() != 0) return application.ExitStatusRequest();
  if (result == 0 && application.Incomplete()) return kIncompleteRunStatus;
  return result != 0 ? 2 : 0;
}
