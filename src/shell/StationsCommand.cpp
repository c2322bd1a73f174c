#include "shell/StationsCommand.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "astro/Constants.h"
#include "base/FileBase.h"
#include "base/ReplacingFile.h"
#include "base/RunLog.h"
#include "config/TextFields.h"
#include "engine/ShadowPath.h"
#include "engine/StationPlanner.h"
#include "ephem/ZEDCheb.h"
#include "events/OccultationEvent.h"
#include "events/StationPlan.h"
#include "events/UMRunData.h"
#include "reports/ReportParts.h"
#include "reports/StationPlanReport.h"
#include "shell/EventChoice.h"
#include "shell/EventsCommands.h"
#include "shell/UMProject.h"
#include "starcat/StarNames.h"

namespace {

int Said(const std::string& line, int status) {
  LogPrintf("%s\n", line.c_str());
  LogFlush();
  return status;
}

const char kSiteForm[] =
    "--site takes NAME LON LAT HEIGHT_M TRAVEL_KM: a name, east longitude (-180 to 360) and "
    "latitude (-90 to 90) in degrees, height above the ellipsoid (-500 to 9000 m) and how far "
    "the site may move (0 to 20000 km; 0 keeps it where it is)";

// One --site's five values from argv[i + 1]; false with the line said.
bool ParseSite(int argc, char** argv, int* i, StationSite* site) {
  if (*i + 5 >= argc) return false;
  site->name = argv[*i + 1];
  double values[4];
  for (int k = 0; k < 4; ++k)
    if (!ParseDoubleField(argv[*i + 2 + k], &values[k])) return false;
  *i += 5;
  site->lon_deg = values[0] > 180.0 ? values[0] - 360.0 : values[0];
  site->lat_deg = values[1];
  site->height_m = values[2];
  site->travel_km = values[3];
  return !site->name.empty() && site->name.rfind("--", 0) != 0 && std::fabs(values[0]) <= 360.0 &&
         values[0] >= -180.0 && std::fabs(values[1]) <= 90.0 && values[2] >= -500.0 &&
         values[2] <= 9000.0 && values[3] >= 0.0 && values[3] <= 20000.0;
}

bool Write(const std::string& path, const std::string& text) {
  ReplacingFile file(path);
  if (file.Open() && file.Write(text.data(), text.size()) && file.Commit()) return true;
  Said("ERROR: File `" + path + "`: " + file.Error(), 2);
  return false;
}

}  // namespace

int StationsCommand(int argc, char** argv) {
  const char* program = argv[0] ? argv[0] : "umbracast";
  auto usage = [&]() {
    LogPrintf(
        "Usage: %s --stations <events.bin> <asteroid> [YYYY-MM-DD | YYYY-MM-DDTHH:MM[:SS]] "
        "[--star ID] --count N [--site NAME LON LAT HEIGHT_M TRAVEL_KM]... [--output PREFIX] "
        "[--ephemeris FILE] [--names FILE]\n",
        program);
    LogFlush();
    return 1;
  };
  if (argc < 4) return usage();
  const std::string input = argv[2];
  double number = 0;
  if (!ParseDoubleField(argv[3], &number) || number < 0 || number != std::floor(number) ||
      number > 2147483647.0)
    return Said("--stations takes an asteroid's number, not `" + std::string(argv[3]) + "`", 1);
  EventList::Choice choice;
  int count = 0;
  std::vector<StationSite> sites;
  std::string prefix = "stations", ephemeris_path = "unxp2000.405", names_path;
  bool ephemeris_given = false;
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (i == 4 && option.rfind("--", 0) != 0) {
      if (!ParseEventWhen(option, &choice))
        return Said(
            "the day is a date YYYY-MM-DD (or an instant YYYY-MM-DDTHH:MM), not `" + option + "`",
            1);
    } else if (option == "--star" && i + 1 < argc) {
      if (!ParseEventStar(argv[++i], &choice))
        return Said(
            "--star takes a star as observers write it (HIP 7558 B, TYC 129-1873-1), not `" +
                std::string(argv[i]) + "`",
            1);
    } else if (option == "--count") {
      double n = 0;
      if (i + 1 >= argc || !ParseDoubleField(argv[++i], &n) || n != std::floor(n) || n < 1 ||
          n > kMaxPlanStations)
        return Said(
            Formatted("--count takes a whole number of stations from 1 to %d", kMaxPlanStations) +
                (i < argc ? ", not `" + std::string(argv[i]) + "`" : std::string()),
            1);
      count = static_cast<int>(n);
    } else if (option == "--site") {
      StationSite site;
      if (!ParseSite(argc, argv, &i, &site)) return Said(kSiteForm, 1);
      sites.push_back(site);
    } else if (option == "--output" && i + 1 < argc) {
      prefix = argv[++i];
      if (prefix.empty()) return Said("--output takes a file name prefix, not an empty one", 1);
    } else if (option == "--ephemeris" && i + 1 < argc) {
      ephemeris_path = argv[++i];
      ephemeris_given = true;
    } else if (option == "--names" && i + 1 < argc) {
      names_path = argv[++i];
    } else {
      return Said("Unknown or incomplete option `" + option + "`", 1);
    }
  }
  if (count == 0)
    return Said(
        Formatted("--stations needs --count N: how many stations (1 to %d)", kMaxPlanStations), 1);
  if (sites.size() > static_cast<size_t>(count))
    return Said(Formatted("--count %d is fewer than the %zu sites given with --site: each site is "
                          "one of the plan's stations",
                          count, sites.size()),
                1);
  for (const char* ext : {".txt", ".csv", ".kml"})
    for (const std::string& read : {input, ephemeris_path, names_path})
      if (!read.empty() && SameFile(prefix + ext, read))
        return Said("ERROR: File `" + prefix + ext + "` not written: it would replace `" + read +
                        "`, an input file.",
                    2);
  EphemerisHandle ephemeris;
  if (!OpenEphemerisFile(ephemeris_path, ephemeris_given, &ephemeris)) return 2;
  if (!ephemeris)
    return Said("ERROR: --stations needs the JPL ephemeris (" + ephemeris_path +
                    " here, or --ephemeris FILE) for the Sun and the Earth's turning",
                2);
  StarNames names;
  if (!names_path.empty())
    if (const Status read = names.Read(names_path); !read.ok())
      return Said("ERROR: " + read.RunText(), 2);
  UMRunData store;
  if (!ReadEventsFile(input.c_str(), &store)) return 2;
  const std::vector<const OccultationEvent*> found =
      store.Events()->EventsOf(static_cast<int32_t>(number), choice);
  if (found.size() != 1)
    return Said("ERROR: " + EventChoiceFailure(input, static_cast<long>(number), choice, found,
                                               "the day YYYY-MM-DD or the time YYYY-MM-DDTHH:MM "
                                               "after the number, or --star ID"),
                2);
  const OccultationEvent& e = *found.front();
  ZEDCheb cheb(nullptr, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
               e.BeginOccTime, e.EndOccTime);
  // Sampled as --path-table samples the path (every 10 s at most).
  const double span_s = (e.EndOccTime - e.BeginOccTime) * kSecondsPerDay;
  UMProject project("");
  const double step_days = GroundPathStep(1.0 / project.CalcView()->ScanStep(),
                                          std::max(0.5, std::min(10.0, span_s / 200.0)));
  const GroundPath path = SampleGroundPath(ephemeris.get(), &cheb, e, step_days, 90.0);
  const std::string heading = StationPlanHeading(e, names.Designation(e.Star));
  const bool on_ground = std::any_of(path.samples.begin(), path.samples.end(),
                                     [](const PathSample& s) { return s.on_earth[kCentralLine]; });
  const bool star_up = std::any_of(path.samples.begin(), path.samples.end(),
                                   [](const PathSample& s) { return s.visible[kCentralLine]; });
  if (EphemerisDamaged(ephemeris.get())) return Said("ERROR: " + ephemeris->damage.RunText(), 2);
  if (!on_ground)
    return Said("ERROR: " + heading +
                    ": its central line never meets the ground, so there is no path to plan "
                    "stations on",
                2);
  StationPlan plan;
  if (!star_up || !MakeStationPlan(ephemeris.get(), &cheb, e, count, sites, step_days, &plan))
    return Said("ERROR: " + heading +
                    ": the star is below the horizon all along the central line, so there is "
                    "no path to plan stations on",
                2);
  if (EphemerisDamaged(ephemeris.get())) return Said("ERROR: " + ephemeris->damage.RunText(), 2);
  const std::string text = StationPlanText(plan, heading);
  if (!Write(prefix + ".txt", text) || !Write(prefix + ".csv", StationPlanCsv(plan)) ||
      !Write(prefix + ".kml", StationPlanKml(plan, heading, path)))
    return 2;
  LogWrite(text);
  LogPrintf("Wrote %s.txt, %s.csv and %s.kml\n", prefix.c_str(), prefix.c_str(), prefix.c_str());
  LogFlush();
  return 0;
}
