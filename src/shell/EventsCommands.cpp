#include "shell/EventsCommands.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/Constants.h"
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
#include "events/EventsFile.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "reports/ElementsXml.h"
#include "reports/EventsExport.h"
#include "reports/ObserverTexts.h"
#include "reports/PathKml.h"
#include "reports/PathMap.h"
#include "reports/ReportParts.h"
#include "shell/EventChoice.h"
#include "shell/EventRows.h"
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

// What of a row an output reads: the central line whole (a map, the distance
// to a place) or its ends, and the elements and the star of date (the columns).
struct RowNeeds {
  SummaryLine line = SummaryLine::kWhole;
  bool elements = true;
};

// What an output (an export's format, "list") reads of its rows; the distance
// to a place is the whole line's.
RowNeeds NeedsOf(const std::string& output, bool near) {
  RowNeeds needs;
  needs.line = near || output == "html" ? SummaryLine::kWhole
               : output == "sqlite"     ? SummaryLine::kEndsAnd10s
                                        : SummaryLine::kEnds;
  needs.elements = output != "html" && output != "list";
  return needs;
}

// What the rows of a file's events are made with: the ephemeris and the names.
class RowMaker {
 public:
  bool OpenEphemeris(const Options& o) {
    return OpenEphemerisIfThere(o.ephemeris, o.ephemeris_given, &ephemeris_);
  }
  /// After OpenEphemeris: `names` (read by the caller, shared by every
  /// worker's maker) must outlive the maker.
  bool OpenPlace(const Options& o, const StarNames* names) {
    names_ = names;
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
  /// `closest_ut`, when known, is the event's ClosestApproachUt; `needs` what
  /// of the row its output reads (the rest is left unknown).
  ExportRow Row(const OccultationEvent* e, double closest_ut = std::nan(""),
                const RowNeeds& needs = RowNeeds()) const {
    ExportRow row;
    row.event = e;
    row.star = StarIdText(e->Star);
    row.star_names = names_->Designation(e->Star);
    row.summary = SummarizeEvent(ephemeris_.get(), *e, 2.0, closest_ut, needs.line);
    if (needs.elements) {
      row.elements = ElementsOfEvent(ephemeris_.get(), *e, row.summary.closest_ut);
      FillStarOfDate(&row);
    }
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
  const StarNames* names_ = nullptr;
  // The place as a site that takes every event: the options choose.
  UMProject project_{""};
  SiteRecord place_;
  std::unique_ptr<SiteProcessing> sites_;
};

// The threads of the per-event work: UMBRACAST_THREADS when it is set (1 or
// more), else one a core it may run on. The outputs do not depend on it.
int WorkerCount() {
  const char* given = std::getenv("UMBRACAST_THREADS");
  char* end = nullptr;
  const long n = given != nullptr ? std::strtol(given, &end, 10) : 0;
  if (given != nullptr && end != given && *end == '\0' && n >= 1)
    return static_cast<int>(std::min(n, 256L));
  // The cores this process may run on (taskset, a container's share).
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
    return CPU_COUNT(&cores);
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The events read and worked on at a time (UMBRACAST_BATCH, for the tests
// that show the outputs do not depend on it): what the commands hold of the
// file at most, some 12 KB an event with its central line every 2 s.
size_t BatchSize() {
  const char* given = std::getenv("UMBRACAST_BATCH");
  char* end = nullptr;
  const long n = given != nullptr ? std::strtol(given, &end, 10) : 0;
  if (given != nullptr && end != given && *end == '\0' && n >= 1)
    return static_cast<size_t>(std::min(n, 1L << 20));
  return 1024;
}

// work(i, worker) for every i below n, each worker k (below `workers`) on
// its own thread taking the next i not yet taken (the events' work differs
// tenfold); a thread the system refuses leaves its share to the others. What
// a worker throws (no memory) is thrown here once all have stopped.
void OnEveryCore(size_t n, int workers, const std::function<void(size_t, int)>& work) {
  const size_t used = std::min(n, static_cast<size_t>(std::max(1, workers)));
  std::vector<std::exception_ptr> thrown(used);
  std::atomic<size_t> next{0};
  auto share = [&](size_t k) {
    try {
      for (size_t i = next++; i < n; i = next++) work(i, static_cast<int>(k));
    } catch (...) {
      thrown[k] = std::current_exception();
      next = n;
    }
  };
  std::vector<std::thread> threads;
  size_t started = 1;
  for (; started < used; ++started) {
    try {
      threads.emplace_back(share, started);
    } catch (const std::system_error&) {
      break;
    }
  }
  share(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : thrown)
    if (e) std::rethrow_exception(e);
}

// The row makers of the workers, one each (an ephemeris handle caches a
// record, and the place's circumstances are found with one), and the names
// they share.
class Workers {
 public:
  explicit Workers(int count) : makers_(static_cast<size_t>(count)) {}
  /// False, with the line said, when a file cannot be opened or read.
  bool Open(const Options& o) {
    // Said in the order of one maker's: the ephemeris, the names, the place.
    for (std::unique_ptr<RowMaker>& maker : makers_) maker = std::make_unique<RowMaker>();
    if (!makers_.front()->OpenEphemeris(o)) return false;
    if (!o.names.empty()) {
      const Status read = names_.Read(o.names);
      if (!read.ok()) return Fail("ERROR: " + read.RunText());
    }
    if (!makers_.front()->OpenPlace(o, &names_)) return false;
    for (size_t k = 1; k < makers_.size(); ++k)
      if (!makers_[k]->OpenEphemeris(o) || !makers_[k]->OpenPlace(o, &names_)) return false;
    return true;
  }
  int Count() const { return static_cast<int>(makers_.size()); }
  RowMaker& Maker(int k) { return *makers_[static_cast<size_t>(k)]; }
  /// False, with the first worker's damage said, when an ephemeris found a damaged record.
  bool Sound() const {
    for (const std::unique_ptr<RowMaker>& maker : makers_)
      if (!maker->Sound()) return false;
    return true;
  }

 private:
  StarNames names_;
  std::vector<std::unique_ptr<RowMaker>> makers_;
};

// What --list chooses by, besides the place: the day and the star's V.
struct ListFilter {
  bool from = false, to = false, brighter = false;
  double from_mjd = 0, to_mjd = 0, magnitude = 0;
  bool Keeps(double closest_ut, const OccultationEvent& e) const {
    if (from && closest_ut < from_mjd) return false;
    if (to && closest_ut >= to_mjd) return false;
    return !brighter || e.Mv * 0.01 < magnitude;
  }
};

// A kept event as the first pass leaves it: what the order and the overview's
// choice need, and where its record lies (the second pass reads it again).
struct Placed {
  double time;     // the row's (RowTime)
  double closest;  // the geocentric closest approach (the summary's)
  uint64_t offset;
  int16_t mv;
};

// The first pass's verdict on one event: kept (*p filled) or not. Without a
// place only the closest approach is computed (the summary's, without the
// central line); with one the row is made and looked at.
bool PlaceEvent(const Options& o, const ListFilter& filter, RowMaker& maker,
                const OccultationEvent& e, Placed* p) {
  p->mv = e.Mv;
  if (!o.near) {
    p->time = p->closest = ClosestApproachUt(e);
    return filter.Keeps(p->closest, e);
  }
  // The distance and the place's time need the whole line, not the elements.
  RowNeeds needs;
  needs.elements = false;
  ExportRow row = maker.Row(&e, std::nan(""), needs);
  p->closest = row.summary.closest_ut;
  if (!filter.Keeps(p->closest, e) || !maker.Keep(o, const_cast<OccultationEvent*>(&e), &row))
    return false;
  p->time = RowTime(row);
  return true;
}

// An events file read twice: once whole, one record at a time, for the kept
// events' order, then again by their records' offsets in that order.
class EventsInput {
 public:
  explicit EventsInput(const std::string& path)
      : path_(path), reader_(project_.EventDataReaderView(), path.c_str()) {}

  /// The first pass: the events kept (with `workers` null: every one), by
  /// time and events of one time in the file's order. The reader's progress
  /// lines are shown only when it fails (false). A place's index could give
  /// the records that may be near it in place of reading every one.
  bool Place(const Options& o, const ListFilter& filter, Workers* workers,
             std::vector<Placed>* placed) {
    std::string said;
    int result = 0;
    std::vector<std::pair<uint64_t, OccultationEvent>> batch;
    const size_t batch_size = BatchSize();
    auto work = [&]() {
      std::vector<Placed> made(batch.size());
      std::vector<char> kept(batch.size(), 0);
      if (workers != nullptr)
        OnEveryCore(batch.size(), workers->Count(), [&](size_t i, int k) {
          made[i].offset = batch[i].first;
          kept[i] = PlaceEvent(o, filter, workers->Maker(k), batch[i].second, &made[i]) ? 1 : 0;
        });
      for (size_t i = 0; i < batch.size(); ++i)
        if (kept[i]) placed->push_back(made[i]);
      batch.clear();
    };
    // With --near an index beside the file names the only records to read.
    std::vector<uint64_t> offsets;
    uint32_t total = 0;
    const IndexedRead indexed =
        o.near ? IndexedNearOffsets(path_, o.lon, o.lat, o.km, &offsets, &total)
               : IndexedRead::kNoIndex;
    if (indexed == IndexedRead::kFailed) return false;
    {
      LogCapture capture(&said);
      if (indexed == IndexedRead::kRead) {
        int32_t count = 0;
        result = reader_.Open(&count);
        if (result == 0 && static_cast<uint32_t>(count) != total) result = 7;
        for (size_t k = 0; k < offsets.size() && result == 0; ++k) {
          OccultationEvent e;
          result = reader_.ReadAt(offsets[k], &e);
          batch.emplace_back(offsets[k], std::move(e));
          if (result == 0 && batch.size() >= batch_size) work();
        }
        count_ = static_cast<int>(total);
        if (result == 0) work();
        if (result != 0)
          said += "ERROR: File `" + IndexPathOf(path_) + "`: names a record that cannot be read\n";
      } else {
        result = reader_.Scan([&](OccultationEvent&& e, uint64_t offset) {
          ++count_;
          batch.emplace_back(offset, std::move(e));
          if (batch.size() >= batch_size) work();
          return true;
        });
        if (result == 0) work();
      }
    }
    if (result != 0) {
      LogWrite(said);
      LogFlush();
      return false;
    }
    std::stable_sort(placed->begin(), placed->end(),
                     [](const Placed& a, const Placed& b) { return a.time < b.time; });
    return true;
  }
  /// The records the first pass read.
  int Count() const { return count_; }

  /// The second pass: the rows of `placed` in its order, made a batch at a
  /// time on every core, with each row's text made beside it when `text` is
  /// given; `write` takes each batch in turn and lets it go. False (said)
  /// when a record cannot be read again, an ephemeris record is damaged or
  /// `write` fails.
  bool Rows(const Options& o, const RowNeeds& needs, Workers* workers,
            const std::vector<Placed>& placed,
            const std::function<std::string(const ExportRow&)>& text,
            const std::function<bool(std::vector<ExportRow>&, std::vector<std::string>&,
                                     std::vector<std::unique_ptr<OccultationEvent>>&)>& write) {
    // One batch is written (on a thread of its own) while the next is made:
    // at most two batches are held.
    struct Batch {
      std::vector<std::unique_ptr<OccultationEvent>> events;
      std::vector<ExportRow> rows;
      std::vector<std::string> texts;
    };
    std::unique_ptr<Batch> writing;
    std::future<bool> written;
    auto wait = [&]() {
      const bool ok = !written.valid() || written.get();
      writing.reset();
      return ok;
    };
    const size_t batch_size = BatchSize();
    for (size_t first = 0; first < placed.size(); first += batch_size) {
      const size_t n = std::min(batch_size, placed.size() - first);
      auto batch = std::make_unique<Batch>();
      // Each event its own, so that `write` may keep one (the overview page).
      std::vector<std::unique_ptr<OccultationEvent>>& events = batch->events;
      events.resize(n);
      for (size_t j = 0; j < n; ++j) {
        events[j] = std::make_unique<OccultationEvent>();
        if (reader_.ReadAt(placed[first + j].offset, events[j].get()) != 0) {
          wait();
          LogFlush();
          return false;
        }
      }
      std::vector<ExportRow>& rows = batch->rows;
      std::vector<std::string>& texts = batch->texts;
      rows.resize(n);
      texts.resize(text ? n : 0);
      OnEveryCore(n, workers->Count(), [&](size_t j, int k) {
        RowMaker& maker = workers->Maker(k);
        rows[j] = maker.Row(events[j].get(), placed[first + j].closest, needs);
        if (o.near) maker.Keep(o, events[j].get(), &rows[j]);
        if (text) texts[j] = text(rows[j]);
      });
      if (!wait() || !workers->Sound()) return false;
      writing = std::move(batch);
      Batch* b = writing.get();
      auto write_it = [b, &write]() { return write(b->rows, b->texts, b->events); };
      try {
        written = std::async(std::launch::async, write_it);
      } catch (const std::system_error&) {
        if (!write_it()) return false;  // no thread to spare: written here
      }
    }
    return wait();
  }

 private:
  std::string path_;
  UMProject project_{""};
  EventsFileReader reader_;
  int count_ = 0;
};

// Which of a large run's events the overview page shows: the brightest
// stars' (of one V, the earlier), in their order; all of a smaller one.
std::vector<Placed> Overview(const std::vector<Placed>& placed) {
  if (placed.size() <= kHtmlMostEvents) return placed;
  std::vector<size_t> order(placed.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto brighter = [&](size_t a, size_t b) {
    return placed[a].mv != placed[b].mv ? placed[a].mv < placed[b].mv : a < b;
  };
  std::nth_element(order.begin(), order.begin() + kHtmlMostEvents, order.end(), brighter);
  order.resize(kHtmlMostEvents);
  std::sort(order.begin(), order.end());
  std::vector<Placed> shown;
  for (size_t i : order) shown.push_back(placed[i]);
  return shown;
}

// 796110 as "796,110".
std::string WithThousands(size_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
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
  // What opening the ephemeris and the names said is said after the events
  // file's failure, as when the file was read first.
  Workers workers(WorkerCount());
  std::string opening;
  bool opened;
  {
    LogCapture capture(&opening);
    opened = workers.Open(o);
  }
  EventsInput events(input);
  std::vector<Placed> placed;
  if (!events.Place(o, ListFilter(), opened ? &workers : nullptr, &placed)) return 2;
  if (!opened) {
    LogWrite(opening);
    LogFlush();
    return 2;
  }
  if (!workers.Sound()) return 2;
  size_t exported = placed.size();
  const auto no_text = std::function<std::string(const ExportRow&)>();
  if (format == "sqlite") {
    // Begun once the first rows are made, as the database was written once
    // they all were: what makes them fails first.
    EventsSqliteWriter writer;
    bool begun = false;
    Status written;
    auto begin = [&]() {
      if (!begun) written = writer.Begin(output, o.near);
      begun = true;
      return written.ok();
    };
    if (!events.Rows(o, NeedsOf(format, o.near), &workers, placed, no_text,
                     [&](std::vector<ExportRow>& rows, auto&, auto&) {
                       if (!begin()) return false;
                       for (const ExportRow& r : rows)
                         if (written = writer.Add(r); !written.ok()) return false;
                       return true;
                     }) &&
        written.ok())
      return 2;
    if (begin()) written = writer.Commit();
    if (!written.ok()) {
      Fail("ERROR: " + written.RunText());
      return 2;
    }
  } else if (format == "html") {
    // Of a large run the page shows what can be read: its brightest stars'
    // events, and says so.
    const std::vector<Placed> shown = Overview(placed);
    std::vector<std::unique_ptr<OccultationEvent>> kept_events;
    std::vector<ExportRow> rows;
    if (!events.Rows(o, NeedsOf(format, o.near), &workers, shown, no_text,
                     [&](std::vector<ExportRow>& made, auto&, auto& made_events) {
                       for (auto& e : made_events) kept_events.push_back(std::move(e));
                       for (ExportRow& r : made) rows.push_back(std::move(r));
                       return true;
                     }))
      return 2;
    Coastlines coastlines;
    struct stat st;
    const bool have = o.coastlines_given || ::stat(o.coastlines.c_str(), &st) == 0;
    if (const Status read = have ? coastlines.Read(o.coastlines) : Status(); !read.ok()) {
      Fail("ERROR: " + read.RunText());
      return 2;
    }
    std::string title = "Occultation events of " + input;
    if (!placed.empty())
      title += ", " + IsoDateTime(placed.front().closest).substr(0, 10) + " to " +
               IsoDateTime(placed.back().closest).substr(0, 10);
    std::string note;
    if (shown.size() < placed.size()) {
      int16_t faintest = shown.front().mv;
      for (const Placed& p : shown) faintest = std::max(faintest, p.mv);
      note = Formatted(
          "%s of %s events drawn and listed: those of the brightest stars (V %.2f or "
          "brighter). The %s others are left out of this page; the CSV, JSON, SQLite and XML "
          "exports give every one.",
          WithThousands(shown.size()).c_str(), WithThousands(placed.size()).c_str(),
          faintest * 0.01, WithThousands(placed.size() - shown.size()).c_str());
    }
    const std::string text = EventsHtml(rows, have ? &coastlines : nullptr, title, note);
    ReplacingFile file(output);
    if (!file.Open() || !file.Write(text.data(), text.size()) || !file.Commit()) {
      Fail("ERROR: File `" + output + "`: " + file.Error());
      return 2;
    }
  } else {
    // Written as the rows are made, into a file that replaces the output only
    // when whole.
    // Opened once the first rows are made, as the file was written once they
    // all were: what makes them fails first.
    ReplacingFile file(output);
    bool opened_file = false, wrote = true;
    const double computed_mjd = ComputedMjd();
    std::vector<std::string> left_out;
    std::function<std::string(const ExportRow&)> text;
    std::string head;
    if (format == "csv") {
      head = EventsCsvHeader(o.near);
      text = [&](const ExportRow& r) { return EventsCsvLine(r, o.near); };
    } else if (format == "json") {
      head = "[";
      text = [&](const ExportRow& r) { return EventsJsonObject(r, o.near, false); };
    } else {
      head = ElementsXmlHead();
      text = [computed_mjd](const ExportRow& r) {
        std::string why;
        return ElementsXmlEvent(r, computed_mjd, &why);
      };
    }
    auto write = [&](const std::string& bytes) {
      if (!opened_file) wrote = file.Open() && file.Write(head.data(), head.size());
      opened_file = true;
      wrote = wrote && file.Write(bytes.data(), bytes.size());
      return wrote;
    };
    size_t written = 0;
    if (wrote &&
        !events.Rows(o, NeedsOf(format, o.near), &workers, placed, text,
                     [&](std::vector<ExportRow>& rows, std::vector<std::string>& texts, auto&) {
                       std::string out;
                       for (size_t j = 0; j < rows.size(); ++j, ++written) {
                         // The first object of the array follows "[" with no comma.
                         if (format == "json" && written == 0) texts[j].erase(0, 1);
                         // Only an event left out has no element.
                         if (format == "xml" && texts[j].empty()) {
                           std::string why;
                           ElementsXmlEvent(rows[j], computed_mjd, &why);
                           left_out.push_back(why);
                         }
                         out += texts[j];
                       }
                       return write(out);
                     })) {
      if (wrote) return 2;
    }
    const std::string tail = format == "csv"    ? std::string()
                             : format == "json" ? EventsJsonEnd(placed.empty())
                                                : ElementsXmlTail();
    for (const std::string& w : left_out) LogPrintf("WARNING: %s\n", w.c_str());
    exported -= left_out.size();
    if (!write(tail) || !file.Commit()) {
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
  Workers workers(WorkerCount());
  std::string opening;
  bool opened;
  {
    LogCapture capture(&opening);
    opened = workers.Open(o);
  }
  ListFilter filter;
  filter.from = o.from, filter.to = o.to, filter.brighter = o.brighter;
  filter.from_mjd = o.from_mjd, filter.to_mjd = o.to_mjd, filter.magnitude = o.magnitude;
  EventsInput events(argv[2]);
  std::vector<Placed> shown;
  if (!events.Place(o, filter, opened ? &workers : nullptr, &shown)) return 2;
  if (!opened) {
    LogWrite(opening);
    LogFlush();
    return 2;
  }
  if (!workers.Sound()) return 2;
  // Each event's path is sampled, looked at and let go: only a batch's lines
  // are held (a path of a day holds 43,000 samples).
  const auto line_of = [&](const ExportRow& r) {
    std::string line = EventListLine(r);
    if (o.near && !r.at_place) line += Formatted("  [%.0f km from the place]", r.place_km);
    for (const std::string& w : ListWarnings(r)) line += "  WARNING: " + w;
    return line;
  };
  if (!events.Rows(o, NeedsOf("list", o.near), &workers, shown, line_of,
                   [&](auto&, std::vector<std::string>& lines, auto&) {
                     for (const std::string& line : lines) LogPrintf("%s\n", line.c_str());
                     return true;
                   }))
    return 2;
  LogPrintf("%zu of %d events\n", shown.size(), events.Count());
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
  // The path sampled as a report run samples it for its maps and path tables,
  // so that the table is the report's to the byte.
  std::string text;
  if (const Status made =
          EventPathTable(ephemeris.get(), *found.front(), step_deg, step_km, csv, &text);
      !made.ok()) {
    if (EphemerisDamaged(ephemeris.get())) return Fail("ERROR: " + ephemeris->damage.RunText()), 2;
    const std::string option =
        step_km > 0.0 ? Formatted("--step-km %g", step_km) : Formatted("--step %g", step_deg);
    return Fail("ERROR: " + option + ": " + made.cause), 2;
  }
  LogWrite(text);
  LogFlush();
  return 0;
}

bool ReadEventsFile(const char* path, UMRunData* store) { return ReadEvents(path, store); }

bool OpenEphemerisFile(const std::string& path, bool given, EphemerisHandle* out) {
  return OpenEphemerisIfThere(path, given, out);
}
