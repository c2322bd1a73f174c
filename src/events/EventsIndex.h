// The index of an events file (`events.bin.idx` beside it): where each event's
// central line falls on the ground, when it happens and where its record
// begins, so that a question about a place, a region or a period reads only the
// records that can qualify. It gives candidates, a superset of the answer: the
// commands decide on those records as they decide on a full scan. The layout,
// to the byte, is in docs/file-formats.md; its bounds in docs/performance.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/MappedFile.h"
#include "base/Status.h"

/// A point of the simplified central line (degrees: longitude unwrapped along
/// the event, so that it runs on without a jump at the date line; geodetic
/// latitude) and how far the sampled line strays from the chord to the next
/// point, in longitude and in latitude (degrees; 0 on an event's last point).
/// Stored as float32: each holds a value a float32 holds exactly.
struct IndexPoint {
  double lon = 0, lat = 0, stray_lon = 0, stray_lat = 0;
};

/// What the builder knows of one event.
struct IndexedEvent {
  uint64_t offset = 0;                              // of its record in the events file
  double begin_ut = 0, end_ut = 0, closest_ut = 0;  // MJD (UT)
  std::vector<IndexPoint> points;                   // empty: the line misses the Earth
};

/// What ties an index to its events file: a file rewritten, touched or
/// appended to after the index was made no longer matches.
struct EventsFileIdentity {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  uint64_t sample_hash = 0;  // FNV-1a 64 of the header and sampled blocks
  uint32_t records = 0;      // the count its header announces
};

constexpr char kEventsIndexMagic[8] = {'U', 'M', 'B', 'R', 'A', 'I', 'D', 'X'};
constexpr uint32_t kEventsIndexVersion = 1;
constexpr uint32_t kEventsIndexHeaderSize = 128;
/// The sampled line's stray from the stored chords is multiplied by this, and
/// this many km are added, before a cell or a distance is ruled out.
constexpr double kIndexStrayFactor = 1.5;
constexpr double kIndexSafetyKm = 1.0;
/// The simplification's tolerance (degrees) and the longest chord in longitude.
constexpr double kIndexTolerance = 0.05;
constexpr double kIndexChordLonSpan = 60.0;

/// The identity of the events file at `path`: its size, time, sampled hash and
/// announced record count.
Status ReadEventsIdentity(const std::string& path, EventsFileIdentity* out);

/// The simplified central line of an event from its samples (degrees, east
/// longitude -180 to 180 and geodetic latitude, in time order), with each
/// chord's measured stray.
std::vector<IndexPoint> SimplifyCentralLine(const std::vector<double>& lon_deg,
                                            const std::vector<double>& lat_deg);

/// The file's bytes for these events (in the events file's order).
std::string EventsIndexBytes(const EventsFileIdentity& identity,
                             const std::vector<IndexedEvent>& events);

class EventsIndex {
 public:
  /// Maps the index at `index_path` and checks it against the events file at
  /// `events_path`: a failure names the index and says why (damaged, stale).
  Status Open(const std::string& index_path, const std::string& events_path);
  /// The same on bytes in memory (the fuzzer's), against a known identity.
  Status OpenBytes(const unsigned char* data, size_t size, const EventsFileIdentity& identity,
                   const std::string& name);

  uint32_t Count() const { return count_; }
  uint64_t Offset(uint32_t ordinal) const;
  double BeginUt(uint32_t ordinal) const;
  double EndUt(uint32_t ordinal) const;
  double ClosestUt(uint32_t ordinal) const;

  /// The events (ordinals, ascending) whose central line may pass within km of
  /// the place, the distance as `--near` measures it.
  Status Near(double lon_deg, double lat_deg, double km, std::vector<uint32_t>* out) const;
  /// A bound above the distance `--near` measures from the place to the event's
  /// central line (km): the line surely passes within it. Infinite where the
  /// index cannot bound it (a place near a pole, a line of one point).
  double NearUpperKm(uint32_t ordinal, double lon_deg, double lat_deg) const;
  /// The events whose central line may touch the region (longitudes from west
  /// to east, across the date line when west > east; latitudes south to north).
  Status Region(double west_deg, double east_deg, double south_deg, double north_deg,
                std::vector<uint32_t>* out) const;
  /// The events whose span [begin, end] touches [from, to] (MJD, UT), exactly.
  /// The time orders are checked at the first of these questions, not at Open.
  Status Overlapping(double from_ut, double to_ut, std::vector<uint32_t>* out) const;
  /// The events whose closest approach lies in [from, to) (MJD, UT), exactly.
  Status ClosestIn(double from_ut, double to_ut, std::vector<uint32_t>* out) const;

 private:
  Status Check(const EventsFileIdentity& identity);
  Status Damaged(const std::string& why) const;
  Status CheckTimeOrders() const;
  // The events of the cells of latitudes [south, north] and longitudes
  // [west, west + width] (width >= 360: all), each once, ascending.
  Status CellEvents(double south, double north, double west, double width,
                    std::vector<uint32_t>* out) const;
  IndexPoint Point(const unsigned char* record, uint64_t k) const;
  const unsigned char* Record(uint32_t ordinal) const;

  std::unique_ptr<MappedFile> file_;
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  std::string name_;
  uint32_t count_ = 0, bands_ = 0, cells_ = 0;
  uint64_t points_ = 0, postings_ = 0;
  double band_deg_ = 0, longest_days_ = 0;
  std::vector<uint32_t> band_cells_, band_first_;
  mutable bool orders_checked_ = false;
  mutable Status orders_status_;
  size_t cell_starts_at_ = 0, records_at_ = 0, points_at_ = 0, by_begin_at_ = 0, by_closest_at_ = 0,
         postings_at_ = 0;
};
