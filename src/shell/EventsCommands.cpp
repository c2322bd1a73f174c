#include "shell/EventsCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "astro/StarSize.h"
#include "base/FileBase.h"
#include "base/ReplacingFile.h"
#include "base/RunLog.h"
#include "catalogs/ElementsFeed.h"
#include "catalogs/SiteRecord.h"
#include "config/TextFields.h"
#include "engine/EventSummary.h"
#include "engine/FeedEvents.h"
#include "engine/OccultationElements.h"
#include "engine/ShadowPath.h"
#include "engine/SitePositions.h"
#include "ephem/JplEphemeris.h"
#include "ephem/ZEDCheb.h"
#include "events/EventsFile.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "reports/ElementsXml.h"
#include "reports/EventsExport.h"
#include "reports/ObserverTexts.h"
#include "reports/PathKml.h"
#include "reports/PathMap.h"
#include "reports/PathTable.h"
#include "reports/ReportParts.h"
#include "reports/TextEscapes.h"
#include "shell/EventChoice.h"
#include "shell/IndexedEvents.h"
#include "shell/UMProject.h"
#include "starcat/StarNames.h"

namespace {

// The ephemeris at `path` when it was given or is there (a missing optional one
// leaves *out null): false, with the line said, when it cannot be opened.
bool OpenEphemerisIfThere(const std::string& path, bool given, EphemerisHandle* out) {
  struct stat st;
  if (!given && ::stat(path.c_str(), &st) != 0) return true;
  Status opened;
  *out = OpenEphemerisHandle(path.c_str(), nullptr, nullptr, &opened);
  if (*out) return true;
  LogWrite("ERROR: " + opened.RunText() + "\n");
  LogFlush();
  return false;
}

// The options both commands take after their fixed arguments.
struct Options {
  std::string ephemeris = "unxp2000.405";  // used when it exists, as runs find it
  bool ephemeris_given = false;
  std::string names;
  std::string coastlines = "coastlines.txt";  // the map's, when it exists
  bool coastlines_given = false;
  bool near = false;
  double lon = 0, lat = 0, km = 0;
  bool from = false, to = false;
  double from_mjd = 0, to_mjd = 0;
  bool brighter = false;
  double magnitude = 0;
  // Only what can be seen from the place: the Sun below and the star above.
  bool night = false;
  double sun_below_deg = kNightSunAltitudeDeg, star_above_deg = 10.0;
};

bool Fail(const std::string& line) {
  LogPrintf("%s\n", line.c_str());
  LogFlush();
  return false;
}

// Reads the options from argv[first]; false, with a line, on a wrong one.
bool ParseOptions(int argc, char** argv, int first, bool list, Options* o) {
  for (int i = first; i < argc; ++i) {
    const std::string option = argv[i];
    auto number = [&](double* value) { return i + 1 < argc && ParseDoubleField(argv[++i], value); };
    if (option == "--ephemeris" && i + 1 < argc) {
      o->ephemeris = argv[++i];
      o->ephemeris_given = true;
    } else if (option == "--names" && i + 1 < argc) {
      o->names = argv[++i];
    } else if (!list && option == "--coastlines" && i + 1 < argc) {
      o->coastlines = argv[++i];
      o->coastlines_given = true;
    } else if (option == "--near") {
      o->near = number(&o->lon) && number(&o->lat) && number(&o->km);
      if (!o->near || !(std::fabs(o->lon) <= 360.0) || !(std::fabs(o->lat) <= 90.0) ||
          !(o->km >= 0.0 && o->km <= 1e6))
        return Fail(
            "--near takes a longitude (-360 to 360), a latitude (-90 to 90, degrees) and a "
            "distance (0 to 1000000 km)");
    } else if (list && (option == "--from" || option == "--to") && i + 1 < argc) {
      const bool is_from = option == "--from";
      double mjd;
      if (!ParseIsoDate(argv[++i], &mjd)) return Fail(option + " takes a date YYYY-MM-DD");
      (is_from ? o->from : o->to) = true;
      (is_from ? o->from_mjd : o->to_mjd) = is_from ? mjd : mjd + 1.0;
    } else if (option == "--night") {
      o->night = true;
    } else if (option == "--sun-below" || option == "--star-above") {
      double* limit = option == "--sun-below" ? &o->sun_below_deg : &o->star_above_deg;
      if (!number(limit) || !(std::fabs(*limit) <= 90.0))
        return Fail(option + " takes an altitude in degrees (-90 to 90)");
      o->night = true;
    } else if (list && option == "--brighter") {
      o->brighter = number(&o->magnitude);
      if (!o->brighter) return Fail("--brighter takes a magnitude");
    } else {
      return Fail("Unknown or incomplete option `" + option + "`");
    }
  }
  if (o->night && !o->near) return Fail("--night needs --near: the Sun and the star of a place");
  if (o->from && o->to && o->from_mjd >= o->to_mjd)
    return Fail("--from is after --to: no day lies between them");
  return true;
}

// The day (MJD, UTC) the predictions are written: now, or SOURCE_DATE_EPOCH's
// when it is set, so that an export can be made again to the byte.
double ComputedMjd() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  const double seconds = fixed ? DecimalStrtod(fixed, &end) : std::nan("");
  const double unix_seconds = fixed && end != fixed && std::isfinite(seconds)
                                  ? seconds
                                  : static_cast<double>(std::time(nullptr));
  return kMjdOfUnixEpoch + unix_seconds / kSecondsPerDay;
}

// The events of the file, every one whatever its date (as a calculation reads
// them); the reader's progress lines are shown only when it fails.
bool ReadEvents(const char* path, UMRunData* store) {
  UMProject project("");
  std::string said;
  int result;
  {
    LogCapture capture(&said);
    EventsFileReader reader(project.EventDataReaderView(), path);
    result = reader.Run(store);
  }
  if (result != 0) {
    LogWrite(said);
    LogFlush();
    return false;
  }
  store->Events()->FreezeEvents();
  return true;
}

// What the rows of a file's events are made with: the ephemeris and the names.
class RowMaker {
 public:
  bool Open(const Options& o) {
    if (!OpenEphemerisIfThere(o.ephemeris, o.ephemeris_given, &ephemeris_)) return false;
    if (!o.names.empty()) {
      const Status read = names_.Read(o.names);
      if (!read.ok()) return Fail("ERROR: " + read.RunText());
    }
    if (o.near) {
      if (!ephemeris_)
        return Fail("ERROR: --near needs the JPL ephemeris (" + o.ephemeris +
                    " here, or --ephemeris FILE) for the place's time, Sun and star");
      place_.Longitude = static_cast<float>(o.lon > 180.0 ? o.lon - 360.0 : o.lon);
      place_.Latitude = static_cast<float>(o.lat);
      place_.MaxDistance = 1e12;
      place_.MaxStarMagnitude = std::numeric_limits<float>::max();
      place_.MinDuration = -1e300;
      place_.SunElevation = 90.0;
      place_.MinStarElevation = -90.0;
      sites_ = std::make_unique<SiteProcessing>(project_.CalcView(), ephemeris_.get());
    }
    return true;
  }
  /// False, with the error line said, when the ephemeris found a damaged
  /// record: no row made from it is kept, and nothing is written.
  bool Sound() const {
    if (!EphemerisDamaged(ephemeris_.get())) return true;
    return Fail("ERROR: " + ephemeris_->damage.RunText());
  }
  ExportRow Row(const OccultationEvent* e) const {
    ExportRow row;
    row.event = e;
    row.star = StarIdText(e->Star);
    row.star_names = names_.Designation(e->Star);
    row.summary = SummarizeEvent(ephemeris_.get(), *e, 2.0);
    row.elements = ElementsOfEvent(ephemeris_.get(), *e, row.summary.closest_ut);
    return row;
  }
  /// With --near: whether the event passes near enough the place (and, with
  /// --night, can be observed there), its entry for the place in the row.
  bool Keep(const Options& o, OccultationEvent* e, ExportRow* row) {
    if (!o.near) return true;
    row->place_km = NearestKm(row->summary.line, o.lon, o.lat);
    if (!(row->place_km <= o.km)) return false;
    row->at_place = sites_->EntryFor(&place_, e, &row->place);
    // No time at the place: nothing to observe there.
    if (!row->at_place) return !o.night;
    const double sun_deg = row->place.SunAlt * kRadToDeg;
    const double star_deg = row->place.StarAlt * kRadToDeg;
    return !o.night || (sun_deg < o.sun_below_deg && star_deg > o.star_above_deg);
  }

 private:
  EphemerisHandle ephemeris_;
  StarNames names_;
  // The place as a site that takes every event: the options choose.
  UMProject project_{""};
  SiteRecord place_;
  std::unique_ptr<SiteProcessing> sites_;
};

std::vector<ExportRow> Rows(UMRunData* store, const Options& o, bool* ok) {
  RowMaker maker;
  *ok = maker.Open(o);
  if (!*ok) return {};
  // In the file's order, then by time (at the place, when there is one).
  std::vector<ExportRow> rows;
  for (int i = store->Events()->Count() - 1; i >= 0; --i) {
    ExportRow row = maker.Row(store->Events()->Item(i));
    if (maker.Keep(o, store->Events()->Item(i), &row)) rows.push_back(std::move(row));
  }
  if (!maker.Sound()) {
    *ok = false;
    return {};
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ExportRow& a, const ExportRow& b) { return RowTime(a) < RowTime(b); });
  return rows;
}

// The observer's warnings of a listed event but those its brackets already
// give (the light and the star below the horizon): at the place, or of the
// star alone without one.
std::vector<std::string> ListWarnings(const ExportRow& r) {
  std::vector<std::string> out;
  if (!r.at_place) {
    SiteEntry star;
    star.Event = const_cast<OccultationEvent*>(r.event);
    star.StarDiameterMas = StarAngularDiameter(r.event->Mv * 0.01, r.event->StarBMinusV).mas;
    if (const std::string w = StarSizeWarning(star); !w.empty()) out.push_back(PlainText(w));
    return out;
  }
  const SiteEntry& p = r.place;
  if (p.GradualFade) out.push_back("gradual fade: " + GradualFadeText(p));
  if (const std::string d = DoubleStarText(*r.event); !d.empty())
    out.push_back("double star: " + d);
  for (const std::string& w : {MoonWarning(p), StarSizeWarning(p)})
    if (!w.empty()) out.push_back(w);
  for (std::string& w : out) w = PlainText(w);
  return out;
}

}  // namespace

int ExportCommand(int argc, char** argv) {
  if (argc < 5) {
    LogPrintf(
        "Usage: %s --export csv|json|sqlite|html|xml <events.bin> <output> [--ephemeris FILE] "
        "[--names FILE] [--coastlines FILE] [--near LON LAT KM [--night] [--sun-below DEG] "
        "[--star-above DEG]]\n",
        argv[0] ? argv[0] : "umbracast");
    LogFlush();
    return 1;
  }
  const std::string format = argv[2], input = argv[3], output = argv[4];
  if (format != "csv" && format != "json" && format != "sqlite" && format != "html" &&
      format != "xml") {
    Fail("ERROR: Unknown export format `" + format + "`: csv, json, sqlite, html or xml.");
    return 1;
  }
  Options o;
  if (!ParseOptions(argc, argv, 5, false, &o)) return 1;
  for (const std::string& read : {input, o.ephemeris, o.names, o.coastlines}) {
    if (!read.empty() && SameFile(output, read)) {
      Fail("ERROR: File `" + output + "` not written: it would replace `" + read +
           "`, an input file.");
      return 2;
    }
  }
  UMRunData store;
  // With --near an index beside the file names the only records to read.
  int total = 0;
  const IndexedRead indexed =
      o.near ? ReadIndexedNear(input, o.lon, o.lat, o.km, &store, &total) : IndexedRead::kNoIndex;
  if (indexed == IndexedRead::kFailed) return 2;
  if (indexed == IndexedRead::kNoIndex && !ReadEvents(input.c_str(), &store)) return 2;
  bool ok = true;
  const std::vector<ExportRow> rows = Rows(&store, o, &ok);
  if (!ok) return 2;
  size_t exported = rows.size();
  if (format == "sqlite") {
    if (const Status written = WriteEventsSqlite(output, rows, o.near); !written.ok()) {
      Fail("ERROR: " + written.RunText());
      return 2;
    }
  } else {
    std::string text;
    if (format == "html") {
      Coastlines coastlines;
      struct stat st;
      const bool have = o.coastlines_given || ::stat(o.coastlines.c_str(), &st) == 0;
      if (const Status read = have ? coastlines.Read(o.coastlines) : Status(); !read.ok()) {
        Fail("ERROR: " + read.RunText());
        return 2;
      }
      std::string title = "Occultation events of " + input;
      if (!rows.empty())
        title += ", " + IsoDateTime(rows.front().summary.closest_ut).substr(0, 10) + " to " +
                 IsoDateTime(rows.back().summary.closest_ut).substr(0, 10);
      text = EventsHtml(rows, have ? &coastlines : nullptr, title);
    } else if (format == "xml") {
      std::vector<std::string> left_out;
      text = ElementsXml(rows, ComputedMjd(), &left_out);
      for (const std::string& w : left_out) LogPrintf("WARNING: %s\n", w.c_str());
      exported -= left_out.size();
    } else {
      text = format == "csv" ? EventsCsv(rows, o.near) : EventsJson(rows, o.near);
    }
    ReplacingFile file(output);
    if (!file.Open() || !file.Write(text.data(), text.size()) || !file.Commit()) {
      Fail("ERROR: File `" + output + "`: " + file.Error());
      return 2;
    }
  }
  LogPrintf("Exported %zu events from %s to %s (%s)\n", exported, input.c_str(), output.c_str(),
            format.c_str());
  LogFlush();
  return 0;
}

int ListCommand(int argc, char** argv) {
  if (argc < 3) {
    LogPrintf(
        "Usage: %s --list <events.bin> [--near LON LAT KM [--night] [--sun-below DEG] "
        "[--star-above DEG]] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--brighter MAG] "
        "[--ephemeris FILE] [--names FILE]\n",
        argv[0] ? argv[0] : "umbracast");
    LogFlush();
    return 1;
  }
  Options o;
  if (!ParseOptions(argc, argv, 3, true, &o)) return 1;
  UMRunData store;
  // With --near an index beside the file names the only records to read.
  int total = 0;
  const IndexedRead indexed =
      o.near ? ReadIndexedNear(argv[2], o.lon, o.lat, o.km, &store, &total) : IndexedRead::kNoIndex;
  if (indexed == IndexedRead::kFailed) return 2;
  if (indexed == IndexedRead::kNoIndex && !ReadEvents(argv[2], &store)) return 2;
  RowMaker maker;
  if (!maker.Open(o)) return 2;
  // Each event's path is sampled, looked at and let go: only the lines shown
  // are held (a path of a day holds 43,000 samples).
  std::vector<std::pair<double, std::string>> shown;
  const int count = indexed == IndexedRead::kRead ? total : store.Events()->Count();
  for (int i = store.Events()->Count() - 1; i >= 0; --i) {
    ExportRow r = maker.Row(store.Events()->Item(i));
    const double t = r.summary.closest_ut;
    if (o.from && t < o.from_mjd) continue;
    if (o.to && t >= o.to_mjd) continue;
    if (o.brighter && !(r.event->Mv * 0.01 < o.magnitude)) continue;
    if (!maker.Keep(o, store.Events()->Item(i), &r)) continue;
    std::string line = EventListLine(r);
    if (o.near && !r.at_place) line += Formatted("  [%.0f km from the place]", r.place_km);
    for (const std::string& w : ListWarnings(r)) line += "  WARNING: " + w;
    const double shown_t = RowTime(r);
    shown.emplace_back(shown_t, std::move(line));
  }
  if (!maker.Sound()) return 2;
  // By time, events of one time in the file's order.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& s : shown) LogPrintf("%s\n", s.second.c_str());
  LogPrintf("%zu of %d events\n", shown.size(), count);
  LogFlush();
  return 0;
}

int ImportCommand(int argc, char** argv) {
  if (argc < 5 || std::string(argv[2]) != "xml") {
    LogPrintf("Usage: %s --import xml <feed.xml> <events.bin> [--ephemeris FILE]\n",
              argv[0] ? argv[0] : "umbracast");
    LogFlush();
    return 1;
  }
  const std::string feed = argv[3], output = argv[4];
  std::string ephemeris_path = "unxp2000.405";
  bool ephemeris_given = false;
  for (int i = 5; i < argc; ++i) {
    if (std::string(argv[i]) == "--ephemeris" && i + 1 < argc) {
      ephemeris_path = argv[++i];
      ephemeris_given = true;
    } else {
      Fail("Unknown or incomplete option `" + std::string(argv[i]) + "`");
      return 1;
    }
  }
  for (const std::string& read : {feed, ephemeris_path})
    if (SameFile(output, read)) {
      Fail("ERROR: File `" + output + "` not written: it would replace `" + read +
           "`, an input file.");
      return 2;
    }
  // The ephemeris gives the nutation of the frame of date and the Sun and Moon;
  // without one the nutation is left out (under 0.6 km on the ground).
  EphemerisHandle ephemeris;
  if (!OpenEphemerisIfThere(ephemeris_path, ephemeris_given, &ephemeris)) return 2;
  std::vector<FeedEvent> events;
  if (const Status read = ReadElementsFeed(feed, &events); !read.ok()) {
    Fail("ERROR: " + read.Text());
    return 2;
  }
  UMProject project("");
  UMRunData store;
  std::vector<OccultationEvent> made;
  std::vector<std::string> warnings;
  if (const Status read = EventsFromFeed(ephemeris.get(), events, &made, &warnings); !read.ok()) {
    // A damaged record makes an event look outside the ephemeris: the damage is the cause.
    if (EphemerisDamaged(ephemeris.get())) return Fail("ERROR: " + ephemeris->damage.RunText()), 2;
    Fail("ERROR: File `" + feed + "`: " + read.Detail());
    return 2;
  }
  // No event is written from a damaged record's numbers.
  if (EphemerisDamaged(ephemeris.get())) return Fail("ERROR: " + ephemeris->damage.RunText()), 2;
  for (const std::string& w : warnings)
    LogPrintf("WARNING: File `%s`: %s\n", feed.c_str(), w.c_str());
  for (const OccultationEvent& e : made) store.Events()->Add(e);
  EventsFileWriter writer(project.EventDataWriterView(), output.c_str());
  if (writer.Run(&store) != 0) return 2;
  LogPrintf("Imported %zu events from %s into %s\n", made.size(), feed.c_str(), output.c_str());
  LogFlush();
  return 0;
}

int PathTableCommand(int argc, char** argv) {
  auto usage = [&]() {
    LogPrintf(
        "Usage: %s --path-table <events.bin> <asteroid> [YYYY-MM-DD | YYYY-MM-DDTHH:MM[:SS]] "
        "[--star ID] [--step DEG | --step-km KM] [--csv] [--ephemeris FILE]\n",
        argv[0] ? argv[0] : "umbracast");
    LogFlush();
    return 1;
  };
  if (argc < 4) return usage();
  const std::string input = argv[2];
  double number = 0, step_deg = 1.0, step_km = 0.0;
  EventList::Choice choice;
  if (!ParseDoubleField(argv[3], &number) || number < 0 || number != std::floor(number))
    return Fail("--path-table takes an asteroid's number, not `" + std::string(argv[3]) + "`"), 1;
  bool csv = false;
  std::string ephemeris_path = "unxp2000.405";
  bool ephemeris_given = false;
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (i == 4 && option.rfind("--", 0) != 0) {
      if (!ParseEventWhen(option, &choice))
        return Fail("the day is a date YYYY-MM-DD (or an instant YYYY-MM-DDTHH:MM)"), 1;
    } else if (option == "--star" && i + 1 < argc) {
      if (!ParseEventStar(argv[++i], &choice))
        return Fail(
                   "--star takes a star as observers write it (HIP 7558 B, TYC 129-1873-1), "
                   "not `" +
                   std::string(argv[i]) + "`"),
               1;
    } else if ((option == "--step" || option == "--step-km") && i + 1 < argc) {
      double* value = option == "--step" ? &step_deg : &step_km;
      if (!ParseDoubleField(argv[++i], value) || !(*value > 0.0) ||
          *value > (option == "--step" ? 90.0 : 10000.0))
        return Fail(option + " takes a step above 0 (at most 90 degrees, or 10000 km)"), 1;
    } else if (option == "--csv") {
      csv = true;
    } else if (option == "--ephemeris" && i + 1 < argc) {
      ephemeris_path = argv[++i];
      ephemeris_given = true;
    } else {
      Fail("Unknown or incomplete option `" + option + "`");
      return 1;
    }
  }
  EphemerisHandle ephemeris;
  if (!OpenEphemerisIfThere(ephemeris_path, ephemeris_given, &ephemeris)) return 2;
  if (!ephemeris)
    return Fail("ERROR: --path-table needs the JPL ephemeris (" + ephemeris_path +
                " here, or --ephemeris FILE) for the Sun and the Earth's turning"),
           2;
  UMRunData store;
  if (!ReadEvents(input.c_str(), &store)) return 2;
  const std::vector<const OccultationEvent*> found =
      store.Events()->EventsOf(static_cast<int32_t>(number), choice);
  if (found.size() != 1) {
    Fail("ERROR: " + EventChoiceFailure(input, static_cast<long>(number), choice, found,
                                        "the day YYYY-MM-DD or the time YYYY-MM-DDTHH:MM after "
                                        "the number, or --star ID"));
    return 2;
  }
  const OccultationEvent& e = *found.front();
  ZEDCheb cheb(nullptr, e.ChebDegree, e.ChebX.data(), e.ChebY.data(), e.ChebZ.data(),
               e.BeginOccTime, e.EndOccTime);
  const double span_s = (e.EndOccTime - e.BeginOccTime) * kSecondsPerDay;
  // The path sampled as a report run samples it for its maps and path tables
  // (every 10 s at most, through the trace's rows of the default ScanStep), so
  // that the table is the report's to the byte.
  UMProject project("");
  const double step_days = GroundPathStep(1.0 / project.CalcView()->ScanStep(),
                                          std::max(0.5, std::min(10.0, span_s / 200.0)));
  const GroundPath path = SampleGroundPath(ephemeris.get(), &cheb, e, step_days, 90.0);
  if (EphemerisDamaged(ephemeris.get())) return Fail("ERROR: " + ephemeris->damage.RunText()), 2;
  PathTable table;
  if (const Status made = PathTableOf(path, step_deg, step_km, &table); !made.ok()) {
    const std::string option =
        step_km > 0.0 ? Formatted("--step-km %g", step_km) : Formatted("--step %g", step_deg);
    return Fail("ERROR: " + option + ": " + made.cause), 2;
  }
  const std::string heading = Formatted(
      "(%d) %s occults %s (mag %.2f), %s UT", e.AsteroidID, TrimmedName(e.AsteroidName).c_str(),
      StarIdText(e.Star).c_str(), e.Mv * 0.01, DateString(e.BeginOccTime, DateHourMinSec).c_str());
  const std::string text = csv ? PathTableCsv(table) : PathTableText(table, heading);
  LogWrite(text);
  LogFlush();
  return 0;
}

bool ReadEventsFile(const char* path, UMRunData* store) { return ReadEvents(path, store); }

bool OpenEphemerisFile(const std::string& path, bool given, EphemerisHandle* out) {
  return OpenEphemerisIfThere(path, given, out);
}
