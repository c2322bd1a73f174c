#include "shell/IndexedEvents.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/ReplacingFile.h"
#include "base/RunLog.h"
#include "base/Status.h"
#include "config/TextFields.h"
#include "engine/EventSummary.h"
#include "ephem/JplEphemeris.h"
#include "events/EventsFile.h"
#include "events/EventsIndex.h"
#include "events/OccultationEvent.h"
#include "shell/UMProject.h"

namespace {

// Files above this many events say when no index speeds up --near.
constexpr uint32_t kSayNoIndexAbove = 10000;
// Events read and computed together: the memory of a batch stays small.
constexpr size_t kBatch = 4096;

int Fail(const std::string& line, int code) {
  LogPrintf("%s\n", line.c_str());
  LogFlush();
  return code;
}

// The index's entry for an event: its central line sampled as --near samples
// it (every 2 s), simplified.
IndexedEvent IndexEntry(JplEphemeris* ephemeris, const OccultationEvent& e, uint64_t offset) {
  const EventSummary summary = SummarizeEvent(ephemeris, e, 2.0);
  IndexedEvent out;
  out.offset = offset;
  out.begin_ut = e.BeginOccTime;
  out.end_ut = e.EndOccTime;
  out.closest_ut = summary.closest_ut;
  std::vector<double> lon, lat;
  lon.reserve(summary.line.size());
  lat.reserve(summary.line.size());
  for (const GroundPoint& p : summary.line) {
    lon.push_back(p.lon_deg);
    lat.push_back(p.lat_deg);
  }
  out.points = SimplifyCentralLine(lon, lat);
  return out;
}

}  // namespace

std::string IndexPathOf(const std::string& events_path) { return events_path + ".idx"; }

int IndexCommand(int argc, char** argv) {
  if (argc < 3) {
    LogPrintf("Usage: %s --index <events.bin> [--ephemeris FILE] [--threads N]\n",
              argv[0] ? argv[0] : "umbracast");
    LogFlush();
    return 1;
  }
  const std::string input = argv[2], output = IndexPathOf(input);
  std::string ephemeris_path = "unxp2000.405";
  int threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    double value = 0;
    if (option == "--ephemeris" && i + 1 < argc) {
      ephemeris_path = argv[++i];
    } else if (option == "--threads" && i + 1 < argc && ParseDoubleField(argv[i + 1], &value) &&
               value >= 1 && value <= 1024 && value == std::floor(value)) {
      threads = static_cast<int>(value);
      ++i;
    } else {
      return Fail("Unknown or incomplete option `" + option + "` (--threads takes 1 to 1024)", 1);
    }
  }
  EventsFileIdentity identity;
  if (Status read = ReadEventsIdentity(input, &identity); !read.ok())
    return Fail("ERROR: " + read.RunText(), 2);
  // One ephemeris a thread: a handle reads its file through its own buffer.
  std::vector<EphemerisHandle> ephemerides;
  for (int k = 0; k < threads; ++k) {
    Status opened;
    ephemerides.push_back(OpenEphemerisHandle(ephemeris_path.c_str(), nullptr, nullptr, &opened));
    if (!ephemerides.back())
      return Fail("ERROR: --index needs the JPL ephemeris (" + ephemeris_path +
                      " here, or --ephemeris FILE) for the Earth's turning: " + opened.RunText(),
                  2);
  }
  UMProject project("");
  std::string said;
  EventsFileReader reader(project.EventDataReaderView(), input.c_str());
  int32_t count = 0;
  int result;
  {
    LogCapture capture(&said);
    result = reader.Open(&count);
  }
  if (result != 0) return Fail(said, 2);
  std::vector<IndexedEvent> entries;
  entries.reserve(static_cast<size_t>(std::max(0, count)));
  std::vector<OccultationEvent> batch;
  std::vector<uint64_t> offsets;
  for (bool done = false; !done;) {
    batch.clear();
    offsets.clear();
    while (batch.size() < kBatch) {
      OccultationEvent e;
      {
        LogCapture capture(&said);
        result = reader.Next(&e, &done);
      }
      if (result != 0) return Fail(said, 2);
      if (done) break;
      batch.push_back(std::move(e));
      offsets.push_back(reader.LastOffset());
    }
    // Each event on whichever thread is free, its entry in its own place: the
    // index is the same whatever the number of threads.
    const size_t base = entries.size();
    entries.resize(base + batch.size());
    std::atomic<size_t> next{0};
    auto work = [&](JplEphemeris* ephemeris) {
      for (size_t k = next++; k < batch.size(); k = next++)
        entries[base + k] = IndexEntry(ephemeris, batch[k], offsets[k]);
    };
    std::vector<std::thread> pool;
    const size_t helpers = std::min<size_t>(static_cast<size_t>(threads) - 1, batch.size() / 16);
    for (size_t k = 0; k < helpers; ++k) pool.emplace_back(work, ephemerides[k + 1].get());
    work(ephemerides[0].get());
    for (std::thread& t : pool) t.join();
  }
  reader.Close();
  for (const EphemerisHandle& e : ephemerides)
    if (EphemerisDamaged(e.get())) return Fail("ERROR: " + e->damage.RunText(), 2);
  EventsFileIdentity after;
  if (Status read = ReadEventsIdentity(input, &after); !read.ok())
    return Fail("ERROR: " + read.RunText(), 2);
  if (after.size != identity.size || after.mtime_ns != identity.mtime_ns ||
      after.sample_hash != identity.sample_hash)
    return Fail("ERROR: File `" + input + "` changed while it was indexed: no index written", 2);
  const std::string bytes = EventsIndexBytes(identity, entries);
  ReplacingFile file(output);
  if (!file.Open() || !file.Write(bytes.data(), bytes.size()) || !file.Commit())
    return Fail("ERROR: File `" + output + "`: " + file.Error(), 2);
  size_t points = 0;
  for (const IndexedEvent& e : entries) points += e.points.size();
  LogPrintf("Indexed %zu events of %s into %s (%zu points, %zu bytes)\n", entries.size(),
            input.c_str(), output.c_str(), points, bytes.size());
  LogFlush();
  return 0;
}

IndexedRead IndexedNearOffsets(const std::string& events_path, double lon_deg, double lat_deg,
                               double km, std::vector<uint64_t>* offsets, uint32_t* total) {
  const std::string index_path = IndexPathOf(events_path);
  struct stat st;
  if (::lstat(index_path.c_str(), &st) != 0) {
    EventsFileIdentity identity;
    if (ReadEventsIdentity(events_path, &identity).ok() && identity.records > kSayNoIndexAbove)
      LogPrintf(
          "NOTE: no index %s: every one of the %u events is read (umbracast --index %s makes "
          "one)\n",
          index_path.c_str(), identity.records, events_path.c_str());
    return IndexedRead::kNoIndex;
  }
  EventsIndex index;
  std::vector<uint32_t> near;
  Status opened = index.Open(index_path, events_path);
  if (opened.ok()) opened = index.Near(lon_deg, lat_deg, km, &near);
  if (!opened.ok()) return Fail("ERROR: " + opened.RunText(), 2), IndexedRead::kFailed;
  offsets->clear();
  for (const uint32_t ordinal : near) offsets->push_back(index.Offset(ordinal));
  *total = index.Count();
  return IndexedRead::kRead;
}
