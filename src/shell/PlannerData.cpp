#include "shell/PlannerData.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "astro/AngleText.h"
#include "astro/Constants.h"
#include "base/RunLog.h"
#include "catalogs/SiteRecord.h"
#include "engine/EventSummary.h"
#include "engine/ShadowPath.h"
#include "ephem/JplEphemeris.h"
#include "events/EventsFile.h"
#include "events/EventsIndex.h"
#include "events/OccultationEvent.h"
#include "reports/ElementsXml.h"
#include "reports/EventsExport.h"
#include "reports/FinderChart.h"
#include "reports/PathKml.h"
#include "reports/PathMap.h"
#include "reports/PlannerGeoJson.h"
#include "reports/SiteCalendar.h"
#include "reports/TextEscapes.h"
#include "shell/EventRows.h"
#include "shell/IndexedEvents.h"
#include "shell/UMProject.h"
#include "starcat/FieldStars.h"

namespace {

// A failure of a request that names what the service does not hold.
Status NoSuch(const std::string& what) { return Status::Failure(StatusCode::kOutOfRange, what); }

}  // namespace

// What one request works with: its own ephemeris and readers (neither may be
// shared between threads), lent from a pool.
struct PlannerContext {
  EventRowMaker rows;
  std::vector<std::unique_ptr<EventsFileReader>> readers;
  UMProject project{""};
};

struct PlannerData::Impl {
  PlannerInputs inputs;
  struct File {
    std::string path;
    std::vector<uint64_t> offsets;  // of each record, in the file's order
    // The index beside it, when there is one: a question reads only the
    // records it names.
    std::unique_ptr<EventsIndex> index;
  };
  // The records of file f that may answer a question: those the index names,
  // else every one.
  Status Candidates(size_t f,
                    const std::function<Status(const EventsIndex&, std::vector<uint32_t>*)>& ask,
                    std::vector<uint32_t>* out) const {
    const File& file = files[f];
    if (file.index) return ask(*file.index, out);
    out->resize(file.offsets.size());
    for (size_t i = 0; i < out->size(); ++i) (*out)[i] = static_cast<uint32_t>(i);
    return {};
  }
  std::vector<File> files;
  std::string coastlines_json = "{\"type\":\"FeatureCollection\",\"features\":[]}\n";
  long events = 0;
  double first_ut = std::numeric_limits<double>::infinity();
  double last_ut = -std::numeric_limits<double>::infinity();
  std::string program;

  std::mutex mutex;
  std::vector<std::unique_ptr<PlannerContext>> idle;

  Status NewContext(std::unique_ptr<PlannerContext>* out) const {
    auto c = std::make_unique<PlannerContext>();
    EventRowOptions o;
    o.ephemeris = inputs.ephemeris;
    o.ephemeris_given = true;
    o.names = inputs.names;
    if (Status opened = c->rows.Open(o); !opened.ok()) return opened;
    for (const File& f : files) {
      c->readers.push_back(
          std::make_unique<EventsFileReader>(c->project.EventDataReaderView(), f.path.c_str()));
      int32_t count = 0;
      std::string said;
      LogCapture capture(&said);
      if (c->readers.back()->Open(&count) != 0)
        return Status::Failure(StatusCode::kCannotOpen, "cannot be read again").At(f.path);
    }
    *out = std::move(c);
    return {};
  }
  // A context for one request, given back when the request is answered.
  struct Lease {
    Impl* impl;
    std::unique_ptr<PlannerContext> context;
    ~Lease() {
      if (!context) return;
      std::lock_guard<std::mutex> lock(impl->mutex);
      impl->idle.push_back(std::move(context));
    }
  };
  Status Lend(Lease* lease) {
    lease->impl = this;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!idle.empty()) {
        lease->context = std::move(idle.back());
        idle.pop_back();
        return {};
      }
    }
    return NewContext(&lease->context);
  }
  Status Read(PlannerContext* c, int file, long record, OccultationEvent* e) const {
    if (file < 0 || file >= static_cast<int>(files.size()))
      return NoSuch("no events file " + std::to_string(file) + " is served");
    const File& f = files[static_cast<size_t>(file)];
    if (record < 0 || record >= static_cast<long>(f.offsets.size()))
      return NoSuch("no event " + std::to_string(file) + "-" + std::to_string(record));
    std::string said;
    LogCapture capture(&said);
    if (c->readers[static_cast<size_t>(file)]->ReadAt(f.offsets[static_cast<size_t>(record)], e) !=
        0)
      return Status::Failure(StatusCode::kCannotRead, "changed since the server read it")
          .At(f.path, static_cast<uint64_t>(record) + 1);
    return {};
  }
};

PlannerData::PlannerData() : impl_(std::make_unique<Impl>()) {}
PlannerData::~PlannerData() = default;

Status PlannerData::Open(const PlannerInputs& inputs) {
  impl_->inputs = inputs;
  UMProject project("");
  char program[1024] = "";
  project.GetProgramVersion(program);
  impl_->program = program;
  for (const std::string& path : inputs.events) {
    Impl::File f;
    f.path = path;
    struct stat st;
    if (::lstat(IndexPathOf(path).c_str(), &st) == 0) {
      // A stale or damaged index is refused, never trusted.
      f.index = std::make_unique<EventsIndex>();
      if (Status opened = f.index->Open(IndexPathOf(path), path); !opened.ok()) return opened;
      for (uint32_t i = 0; i < f.index->Count(); ++i) {
        f.offsets.push_back(f.index->Offset(i));
        impl_->first_ut = std::min(impl_->first_ut, f.index->BeginUt(i));
        impl_->last_ut = std::max(impl_->last_ut, f.index->EndUt(i));
      }
      impl_->events += static_cast<long>(f.offsets.size());
      impl_->files.push_back(std::move(f));
      continue;
    }
    EventsFileReader reader(project.EventDataReaderView(), path.c_str());
    std::string said;
    int32_t count = 0;
    int result;
    {
      LogCapture capture(&said);
      result = reader.Open(&count);
      for (bool done = false; result == 0;) {
        OccultationEvent e;
        result = reader.Next(&e, &done);
        if (result != 0 || done) break;
        f.offsets.push_back(reader.LastOffset());
        impl_->first_ut = std::min(impl_->first_ut, e.BeginOccTime);
        impl_->last_ut = std::max(impl_->last_ut, e.EndOccTime);
      }
    }
    if (result != 0) {
      // The reader's own lines say what is wrong with the file.
      LogWrite(said);
      return Status::Failure(StatusCode::kCannotRead, "cannot be served").At(path);
    }
    // A small file is read whole in a moment; a large one wants its index.
    if (f.offsets.size() > 10000)
      LogPrintf(
          "NOTE: no index %s: every question reads all %zu events of %s (umbracast --index %s "
          "makes one)\n",
          IndexPathOf(path).c_str(), f.offsets.size(), path.c_str(), path.c_str());
    impl_->events += static_cast<long>(f.offsets.size());
    impl_->files.push_back(std::move(f));
  }
  if (!inputs.coastlines.empty()) {
    Coastlines coastlines;
    if (Status read = coastlines.Read(inputs.coastlines); !read.ok()) return read;
    impl_->coastlines_json = CoastlinesGeoJson(coastlines);
  }
  // One context now: the ephemeris and the names are checked before the first question.
  Impl::Lease lease;
  return impl_->Lend(&lease);
}

std::string PlannerData::InfoJson() const {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const Impl::File& f : impl_->files)
    files.push_back({{"path", f.path}, {"events", f.offsets.size()}});
  const bool any = impl_->events > 0;
  return nlohmann::ordered_json{{"events", impl_->events},
                                {"files", files},
                                {"first_utc", any ? IsoDateTime(impl_->first_ut) : ""},
                                {"last_utc", any ? IsoDateTime(impl_->last_ut) : ""},
                                {"charts", !impl_->inputs.stars.empty()},
                                {"max_results", kMaxQueryResults}}
      .dump();
}

const std::string& PlannerData::CoastlinesJson() const { return impl_->coastlines_json; }

namespace {

// Where the place stands against the shadow: the answer's words.
const char* WhereText(const SiteEntry& p, const OccultationEvent& e, double* beyond_km) {
  const double d = std::fabs(SignedDistance(p)), r = 0.5 * e.Diameter;
  *beyond_km = d - r;
  if (d <= r) return "inside the shadow";
  if (d <= r + e.PathUncertainty) return "inside 1-sigma";
  return "outside";
}

// The rows as the JSON export writes them, each with its id and, seen from a
// place, what the planner adds: where the place stands, its probability and
// window, and the warnings --list gives.
nlohmann::ordered_json RowsJson(const std::vector<ExportRow>& rows,
                                const std::vector<std::string>& ids, bool place) {
  nlohmann::ordered_json out = nlohmann::ordered_json::parse(EventsJson(rows, place));
  for (size_t k = 0; k < rows.size(); ++k) {
    nlohmann::ordered_json& j = out[k];
    const ExportRow& r = rows[k];
    j["id"] = ids[k];
    if (!place) continue;
    j["warnings"] = ListWarnings(r);
    if (!r.at_place) {
      for (const char* key : {"place_probability_pct", "place_where", "place_beyond_limit_km",
                              "place_window_begin_utc", "place_window_end_utc"})
        j[key] = nullptr;
      continue;
    }
    double beyond = 0;
    j["place_where"] = WhereText(r.place, *r.event, &beyond);
    j["place_beyond_limit_km"] = beyond;
    j["place_probability_pct"] = r.place.Probability;
    j["place_window_begin_utc"] = r.place.LocalValid
                                      ? nlohmann::ordered_json(IsoDateTime(r.place.WindowBegin))
                                      : nlohmann::ordered_json();
    j["place_window_end_utc"] = r.place.LocalValid
                                    ? nlohmann::ordered_json(IsoDateTime(r.place.WindowEnd))
                                    : nlohmann::ordered_json();
  }
  return out;
}

// cairo numbers the surfaces it makes across a process: a chart drawn by the
// service carries the number of the charts before it. Its one surface is named
// as a chart drawn alone (the command's) names it, so that the bytes are the same.
std::string SvgAsDrawnAlone(std::string svg) {
  const std::string key = "<g id=\"surface";
  const size_t at = svg.find(key);
  if (at == std::string::npos || svg.find(key, at + 1) != std::string::npos) return svg;
  size_t end = at + key.size();
  while (end < svg.size() && svg[end] >= '0' && svg[end] <= '9') ++end;
  if (end == at + key.size() || end >= svg.size() || svg[end] != '"') return svg;
  return svg.replace(at + key.size(), end - at - key.size(), "1");
}

// A row kept for an answer: the event it was made of stays with it.
struct Kept {
  std::unique_ptr<OccultationEvent> event;
  ExportRow row;
  std::string id;
  uint64_t order = 0;  // the file's place among those served, then the record's
};

// The rows by time at the place (events of one time in the files' order), at
// most `limit`; `matched` counts every event that qualified (0: those kept).
nlohmann::ordered_json Answered(std::vector<Kept>* kept, int limit, bool place,
                                size_t matched = 0) {
  std::stable_sort(kept->begin(), kept->end(), [](const Kept& a, const Kept& b) {
    return RowTime(a.row) < RowTime(b.row) ||
           (RowTime(a.row) == RowTime(b.row) && a.order < b.order);
  });
  if (matched == 0) matched = kept->size();
  if (kept->size() > static_cast<size_t>(limit)) kept->resize(static_cast<size_t>(limit));
  std::vector<ExportRow> rows;
  std::vector<std::string> ids;
  for (Kept& k : *kept) {
    rows.push_back(std::move(k.row));
    ids.push_back(k.id);
  }
  return {{"events", RowsJson(rows, ids, place)},
          {"matched", matched},
          {"truncated", matched > rows.size()}};
}

}  // namespace

Status PlannerData::Near(const NearQuery& q, PlannerAnswer* out) const {
  Impl::Lease lease;
  if (Status lent = impl_->Lend(&lease); !lent.ok()) return lent;
  PlannerContext* c = lease.context.get();
  SiteRecord place = EventRowMaker::PlaceSite(q.lon_deg, q.lat_deg);
  // First which events pass near enough, decided as --list --near decides it:
  // the central line sampled only where the index cannot tell.
  struct Match {
    double begin_ut;
    int file;
    uint32_t record;
    std::unique_ptr<OccultationEvent> event;
  };
  std::vector<Match> matches;
  for (int f = 0; f < static_cast<int>(impl_->files.size()); ++f) {
    std::vector<uint32_t> candidates;
    if (Status asked = impl_->Candidates(
            static_cast<size_t>(f),
            [&](const EventsIndex& index, std::vector<uint32_t>* found) {
              return index.Near(q.lon_deg, q.lat_deg, q.km, found);
            },
            &candidates);
        !asked.ok())
      return asked;
    const EventsIndex* index = impl_->files[static_cast<size_t>(f)].index.get();
    for (const uint32_t i : candidates) {
      auto e = std::make_unique<OccultationEvent>();
      if (Status read = impl_->Read(c, f, i, e.get()); !read.ok()) return read;
      if (!(e->Mv * 0.01 < q.brighter) || !(e->Drop >= q.min_drop)) continue;
      const double t = ClosestApproachUt(*e);
      if (t < q.from_mjd || t >= q.to_mjd) continue;
      const double surely_within = index ? index->NearUpperKm(i, q.lon_deg, q.lat_deg)
                                         : std::numeric_limits<double>::infinity();
      if (!(surely_within <= q.km)) {
        const EventSummary line =
            SummarizeEvent(c->rows.Ephemeris(), *e, 2.0, t, SummaryLine::kWhole);
        if (!(NearestKm(line.line, q.lon_deg, q.lat_deg) <= q.km)) continue;
      }
      matches.push_back({e->BeginOccTime, f, i, std::move(e)});
    }
  }
  // Then the rows in time order, as many as the answer holds: an event that
  // begins after the last of them at the place cannot come before it. The
  // night and the probability are the place's, so they want every row.
  const bool every_row = q.night || q.min_probability > 0;
  std::stable_sort(matches.begin(), matches.end(),
                   [](const Match& a, const Match& b) { return a.begin_ut < b.begin_ut; });
  constexpr double kMarginDays = 60.0 / 86400.0;
  std::vector<Kept> kept;
  std::multiset<double> earliest;  // the `limit` earliest times at the place so far
  for (Match& m : matches) {
    if (!every_row && earliest.size() >= static_cast<size_t>(q.limit) &&
        m.begin_ut - kMarginDays > *earliest.rbegin())
      break;
    ExportRow row = c->rows.Row(m.event.get());
    c->rows.SeenFrom(&place, q.lon_deg, q.lat_deg, m.event.get(), &row);
    if (row.at_place) {
      const double sun_deg = row.place.SunAlt * kRadToDeg;
      const double star_deg = row.place.StarAlt * kRadToDeg;
      if (q.night && !(sun_deg < q.sun_below_deg && star_deg > q.star_above_deg)) continue;
      if (!(row.place.Probability >= q.min_probability)) continue;
    } else if (every_row) {
      continue;
    }
    earliest.insert(RowTime(row));
    if (earliest.size() > static_cast<size_t>(q.limit)) earliest.erase(std::prev(earliest.end()));
    kept.push_back({std::move(m.event), std::move(row),
                    std::to_string(m.file) + "-" + std::to_string(m.record),
                    (static_cast<uint64_t>(m.file) << 32) | m.record});
  }
  if (Status damage = c->rows.Damage(); !damage.ok()) return damage;
  const size_t matched = every_row ? kept.size() : matches.size();
  nlohmann::ordered_json j = Answered(&kept, q.limit, true, matched);
  j["km"] = q.km;
  out->body = j.dump();
  return {};
}

Status PlannerData::Region(const RegionQuery& q, PlannerAnswer* out) const {
  Impl::Lease lease;
  if (Status lent = impl_->Lend(&lease); !lent.ok()) return lent;
  PlannerContext* c = lease.context.get();
  auto in_box = [&](const GroundPoint& p) {
    if (p.lat_deg < q.lat_min || p.lat_deg > q.lat_max) return false;
    auto east = [](double lon) { return lon - 360.0 * std::floor((lon + 180.0) / 360.0); };
    if (q.lon_max - q.lon_min >= 360.0) return true;
    const double lon = east(p.lon_deg), lo = east(q.lon_min), hi = east(q.lon_max);
    return lo <= hi ? lon >= lo && lon <= hi : lon >= lo || lon <= hi;
  };
  // The candidates in time order (of their closest approach, the answer's
  // order), so that the answer is the first `limit` of them that qualify.
  struct Candidate {
    double closest_ut;
    int file;
    uint32_t record;
  };
  std::vector<Candidate> candidates;
  const bool whole_earth = q.lat_min <= -90 && q.lat_max >= 90 && q.lon_max - q.lon_min >= 360;
  for (int f = 0; f < static_cast<int>(impl_->files.size()); ++f) {
    std::vector<uint32_t> found;
    if (Status asked = impl_->Candidates(
            static_cast<size_t>(f),
            [&](const EventsIndex& index, std::vector<uint32_t>* in) {
              // The whole Earth in a period: the index answers exactly.
              if (whole_earth && std::isfinite(q.from_mjd) && std::isfinite(q.to_mjd))
                return index.ClosestIn(q.from_mjd, q.to_mjd, in);
              return index.Region(q.lon_min, q.lon_max, q.lat_min, q.lat_max, in);
            },
            &found);
        !asked.ok())
      return asked;
    const EventsIndex* index = impl_->files[static_cast<size_t>(f)].index.get();
    for (const uint32_t i : found) {
      double t = std::nan("");
      if (index) {
        t = index->ClosestUt(i);
      } else {
        OccultationEvent e;
        if (Status read = impl_->Read(c, f, static_cast<long>(i), &e); !read.ok()) return read;
        t = ClosestApproachUt(e);
      }
      if (t >= q.from_mjd && t < q.to_mjd) candidates.push_back({t, f, i});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     return a.closest_ut < b.closest_ut ||
                            (a.closest_ut == b.closest_ut &&
                             (a.file < b.file || (a.file == b.file && a.record < b.record)));
                   });
  std::vector<Kept> kept;
  bool stopped = false;
  for (const Candidate& k : candidates) {
    if (kept.size() >= static_cast<size_t>(q.limit)) {
      stopped = true;
      break;
    }
    auto e = std::make_unique<OccultationEvent>();
    if (Status read = impl_->Read(c, k.file, k.record, e.get()); !read.ok()) return read;
    if (!(e->Mv * 0.01 < q.brighter)) continue;
    ExportRow row = c->rows.Row(e.get());
    // The whole Earth takes every event of the period, its central line on
    // the ground or not (a shadow whose edge alone touches it).
    if (!whole_earth && std::none_of(row.summary.line.begin(), row.summary.line.end(), in_box))
      continue;
    kept.push_back({std::move(e), std::move(row),
                    std::to_string(k.file) + "-" + std::to_string(k.record),
                    (static_cast<uint64_t>(k.file) << 32) | k.record});
  }
  if (Status damage = c->rows.Damage(); !damage.ok()) return damage;
  nlohmann::ordered_json j = Answered(&kept, q.limit, false);
  // Stopped at the answer's last event: how many more would qualify is not known.
  if (stopped) {
    j["matched"] = nullptr;
    j["truncated"] = true;
  }
  out->body = j.dump();
  return {};
}

Status PlannerData::Event(int file, long record, EventPart part, const NearQuery* place_query,
                          PlannerAnswer* out) const {
  Impl::Lease lease;
  if (Status lent = impl_->Lend(&lease); !lent.ok()) return lent;
  PlannerContext* c = lease.context.get();
  auto e = std::make_unique<OccultationEvent>();
  if (Status read = impl_->Read(c, file, record, e.get()); !read.ok()) return read;
  const std::string id = std::to_string(file) + "-" + std::to_string(record);
  JplEphemeris* ephemeris = c->rows.Ephemeris();
  // The place, where the part is seen from one.
  SiteRecord site = place_query
                        ? EventRowMaker::PlaceSite(place_query->lon_deg, place_query->lat_deg)
                        : SiteRecord();
  ExportRow row = c->rows.Row(e.get());
  if (place_query)
    c->rows.SeenFrom(&site, place_query->lon_deg, place_query->lat_deg, e.get(), &row);
  const std::string stem = "event-" + id;
  Status made;
  switch (part) {
    case EventPart::kSummary: {
      std::vector<ExportRow> rows;
      rows.push_back(std::move(row));
      nlohmann::ordered_json j = RowsJson(rows, {id}, place_query != nullptr)[0];
      j["chart"] = !impl_->inputs.stars.empty();
      out->body = j.dump();
      break;
    }
    case EventPart::kTrack:
      out->content_type = "application/geo+json";
      out->body = GroundPathGeoJson(EventGroundPath(ephemeris, *e, 90.0));
      break;
    case EventPart::kPathTable:
    case EventPart::kPathCsv: {
      const bool csv = part == EventPart::kPathCsv;
      made = EventPathTable(ephemeris, *e, 1.0, 0.0, csv, &out->body);
      out->content_type = csv ? "text/csv; charset=utf-8" : "text/plain; charset=utf-8";
      if (csv) out->file_name = stem + "-path.csv";
      break;
    }
    case EventPart::kKml:
    case EventPart::kIcs: {
      if (!place_query)
        return Status::Failure(StatusCode::kMissing, "needs the place: lon and lat");
      if (!row.at_place)
        return Status::Failure(StatusCode::kMissing, "the event has no time at this place");
      e->Ground = std::make_shared<const GroundPath>(
          EventGroundPath(ephemeris, *e, c->project.CalcView()->SunElev()));
      site.SiteName = place_query->name;
      row.place.Site = &site;
      const std::string star = c->rows.Names().Designation(e->Star);
      if (part == EventPart::kKml) {
        out->content_type = "application/vnd.google-earth.kml+xml";
        out->body = PathKml(site, row.place, star);
        out->file_name = PathFileStem(site, row.place) + ".kml";
      } else {
        out->content_type = "text/calendar; charset=utf-8";
        out->body = SiteCalendar(site, {&row.place}, {star}, impl_->program.c_str());
        out->file_name = stem + ".ics";
      }
      break;
    }
    case EventPart::kXml: {
      std::vector<ExportRow> rows;
      rows.push_back(std::move(row));
      std::vector<std::string> left_out;
      out->body = ElementsXml(rows, ComputedMjd(), &left_out);
      if (!left_out.empty()) return Status::Failure(StatusCode::kMissing, left_out.front());
      out->content_type = "application/xml";
      out->file_name = stem + ".xml";
      break;
    }
    case EventPart::kChartSvg:
    case EventPart::kChartPng: {
      if (impl_->inputs.stars.empty())
        return Status::Failure(StatusCode::kMissing, "no star catalog served (serve --stars FILE)");
      FinderChartSpec request;
      double epoch = 0;
      EventFinderChartRequest(*e, &request, &epoch);
      if (Status found = FieldStarsAround(impl_->inputs.stars, request.RaDeg, request.DecDeg,
                                          kChartReachDeg, epoch, &request.Stars);
          !found.ok())
        return found;
      request.Title = ValidUtf8(request.Title);
      const ChartPictures chart = DrawFinderChart(request);
      const bool svg = part == EventPart::kChartSvg;
      out->body = svg ? SvgAsDrawnAlone(chart.svg) : chart.png;
      if (out->body.empty()) return Status::Failure(StatusCode::kCannotWrite, chart.error);
      out->content_type = svg ? "image/svg+xml" : "image/png";
      break;
    }
  }
  if (!made.ok()) return made;
  if (Status damage = c->rows.Damage(); !damage.ok()) return damage;
  return {};
}
