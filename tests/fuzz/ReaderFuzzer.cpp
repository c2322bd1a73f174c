// libFuzzer target for the readers of outside files: the input bytes are written
// to a file and read by one stage, chosen at build time by UMBRACAST_FUZZ_READER
// (1 events file, 2 sites, 3 orbit updates, 4 configuration file, 5 asteroid
// orbits or MPCORB.DAT, plain or gzipped, 6 star catalog, 7 JPL DE ephemeris or
// SPK kernel, 8 star names, 9 coastlines, 10 the star sources of umbracast-stars:
// the first byte picks the format, the rest is the file, 11 the
// occultation-elements XML feed: its events made, exported and the export read
// again, which must give them back, 12 the JSON orbits of JPL's small-body
// database, 13 the observations CSV, 14 the networks' text lists of timings:
// what either reads must hold its checked values, 15 the index of an events
// file: its header's identity taken as the events file's, so that the checks of
// its layout and every question are reached). Any crash, hang, leak or sanitizer
// report is a failure. Built without libFuzzer, the same entry point replays a
// corpus in the tests (FuzzReplay.cpp).
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/LittleEndian.h"
#include "catalogs/AsteroidCatalogReader.h"
#include "catalogs/ElementsFeed.h"
#include "catalogs/ObservationsFile.h"
#include "catalogs/SbdbOrbit.h"
#include "catalogs/SitesFileReader.h"
#include "catalogs/StarCatalogReader.h"
#include "catalogs/UpdatesFileReader.h"
#include "config/ProjectParameters.h"
#include "config/ZEDConfigFile.h"
#include "engine/EventSummary.h"
#include "engine/FeedEvents.h"
#include "engine/OccultationElements.h"
#include "ephem/JplEphemeris.h"
#include "events/EventsFile.h"
#include "events/EventsIndex.h"
#include "events/UMRunData.h"
#include "reports/ElementsXml.h"
#include "reports/EventsExport.h"
#include "reports/PathMap.h"
#include "shell/UMProject.h"
#include "starcat/StarNames.h"
#include "starsources/StarSources.h"

namespace {

std::string g_path;

void WriteInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/umbracast-fuzz-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) std::abort();
  close(fd);
  g_path = name;
  // The readers log every line; the fuzzer's own output goes to standard error.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInput(data, size);
  static UMProject project("p.config");
  UMRunData store;
#if UMBRACAST_FUZZ_READER == 1
  EventsFileReader reader(project.EventDataReaderView(), g_path.c_str());
  reader.Run(&store);
#elif UMBRACAST_FUZZ_READER == 2
  SitesFileReader reader(project.SitesDataReaderView(), g_path.c_str());
  reader.Run(&store);
#elif UMBRACAST_FUZZ_READER == 3
  UpdatesFileReader reader(project.UpdatesDataReaderView(), g_path.c_str());
  reader.Run(&store);
#elif UMBRACAST_FUZZ_READER == 5
  store.Updates();
  AsteroidCatalogReader reader(project.AstOrbReaderView(), g_path.c_str());
  reader.Run(&store);
#elif UMBRACAST_FUZZ_READER == 6
  StarCatalogReader reader(project.TychoReaderView(), g_path.c_str());
  if (reader.Run(&store) == 0) {
    // An indexed catalog is read only as it is searched: search it all, by
    // bands, across RA 0 and over both poles.
    const StarSky& sky = store.Stars(0)->Sky();
    static CandidateList list;
    for (double dec = -1.6; dec < 1.6; dec += 0.4) {
      const StarSky::Box boxes[] = {{-0.001, dec, 3.2, dec + 0.4}, {3.1, dec, 6.3, dec + 0.4}};
      sky.SearchBoxes(boxes, 2, &list);
      sky.AnyStarIn(boxes[1]);
    }
  }
#elif UMBRACAST_FUZZ_READER == 7
  static char names[kMaxEphemerisConstants][6];
  static double values[kMaxEphemerisConstants];
  if (JplEphemeris* e = OpenEphemeris(g_path.c_str(), names, values)) {
    // Every body and the nutations at the ends and the middle of the span.
    double out[6];
    for (double jd : {e->start, 0.5 * (e->start + e->end), e->end}) {
      for (int body = kMercury; body <= kNutations; ++body)
        EphemerisQuery(e, jd, body, kSun, out, 1);
    }
    CloseEphemeris(e);
  }
#elif UMBRACAST_FUZZ_READER == 8
  StarNames names;
  names.Read(g_path);
#elif UMBRACAST_FUZZ_READER == 9
  Coastlines coastlines;
  coastlines.Read(g_path);
#elif UMBRACAST_FUZZ_READER == 10
  if (size == 0) return 0;
  const auto& formats = StarSourceFormats();
  const std::string& format = formats[data[0] % formats.size()];
  // UCAC4 takes its zone from the file's name: z123 in a folder of its own.
  static const std::string zone_file = [] {
    char dir[] = "/tmp/umbracast-fuzz-zone-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    return std::string(dir) + "/z123";
  }();
  const std::string path = format == "ucac4" ? zone_file : g_path;
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  ConversionStats stats;
  ReadStarSource(
      format, {path}, 99.0, [](const CatalogStar&) { return true; }, &stats);
#elif UMBRACAST_FUZZ_READER == 11
  std::vector<FeedEvent> feed;
  if (!ReadElementsFeed(g_path, &feed).ok()) return 0;
  std::vector<OccultationEvent> events;
  std::vector<std::string> warnings;
  if (!EventsFromFeed(nullptr, feed, &events, &warnings).ok()) return 0;
  // What the import takes, the export writes so that the import takes it again.
  std::vector<ExportRow> rows(events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    rows[i].event = &events[i];
    rows[i].elements = ElementsOfEvent(nullptr, events[i], ClosestApproachUt(events[i]));
  }
  std::vector<std::string> left_out;
  const std::string xml = ElementsXml(rows, 60000.0, &left_out);
  WriteInput(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
  std::vector<FeedEvent> again;
  std::vector<OccultationEvent> events_again;
  if (!ReadElementsFeed(g_path, &again).ok() ||
      !EventsFromFeed(nullptr, again, &events_again, &warnings).ok() ||
      events_again.size() + left_out.size() != events.size())
    std::abort();
#elif UMBRACAST_FUZZ_READER == 15
  EventsFileIdentity identity;
  if (size >= 44) {
    identity.size = GetLittleEndian<uint64_t>(data + 16);
    identity.mtime_ns = GetLittleEndian<int64_t>(data + 24);
    identity.sample_hash = GetLittleEndian<uint64_t>(data + 32);
    identity.records = GetLittleEndian<uint32_t>(data + 40);
  }
  EventsIndex index;
  if (!index.OpenBytes(data, size, identity, "fuzz.idx").ok()) return 0;
  std::vector<uint32_t> found;
  const double places[][3] = {
      {0, 90, 300}, {-1.13, 37.99, 200}, {180, 0, 50}, {-170, -89, 20}, {10, 84, 1e6}};
  for (const auto& p : places) index.Near(p[0], p[1], p[2], &found);
  index.Region(170, -170, -10, 10, &found);
  index.Region(-180, 180, -90, 90, &found);
  index.Overlapping(60000, 60400, &found);
  index.ClosestIn(-1e9, 1e9, &found);
  for (uint32_t i = 0; i < index.Count(); ++i) index.Offset(i);
#elif UMBRACAST_FUZZ_READER == 12
  std::vector<OrbitUpdate> orbits;
  ReadSbdbOrbits(std::string(reinterpret_cast<const char*>(data), size), &orbits);
#elif UMBRACAST_FUZZ_READER == 13 || UMBRACAST_FUZZ_READER == 14
  std::vector<Observation> observations;
#if UMBRACAST_FUZZ_READER == 13
  const Status read = ReadObservationsCsv(g_path, &observations);
#else
  const Status read = ReadTimingList(g_path, &observations);
#endif
  if (!read.ok() && (!observations.empty() || read.file != g_path)) std::abort();
  for (const Observation& o : observations) {
    const bool positive = o.result == ObservationResult::kPositive;
    if (!(std::fabs(o.lat_deg) <= 90.0) || !(o.lon_deg >= -180.0 && o.lon_deg <= 180.0) ||
        !(o.height_m >= -500.0 && o.height_m <= 9000.0) || !std::isfinite(o.event_day_mjd) ||
        (positive && !(o.reappear_utc > o.disappear_utc)) ||
        (!positive && !std::isnan(o.disappear_utc)))
      std::abort();
  }
#else
  ZEDParameterTable table;
  for (const ProjectKey& key : kProjectKeys) table.Declare(key.name, key.type);
  ZEDConfigFile file(project.ConfigReaderView(), g_path.c_str());
  file.Read(&table);
#endif
  return 0;
}
