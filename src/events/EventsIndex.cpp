#include "events/EventsIndex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "astro/Constants.h"
#include "base/LittleEndian.h"

namespace {

// The grid: latitude bands of 5 degrees, each cut into cells about 5 degrees
// (550 km) wide at its edge nearest the equator, fewer towards the poles.
constexpr uint32_t kBands = 18;
constexpr double kBandDeg = 180.0 / kBands;
constexpr size_t kRecordSize = 48;
constexpr size_t kPointSize = 8;
// Below this cosine of the place's latitude (above 83.7 degrees) the distance
// --near measures can join two samples the long way round the pole, so that
// only the latitude bounds it (a segment the long way is at least pi cos R =
// 2,000 km long, which the distance leaves out, from 84.27 degrees down).
constexpr double kPolarCosine = 0.11;

uint32_t CellsOfBand(uint32_t band) {
  const double south = -90.0 + kBandDeg * band, north = south + kBandDeg;
  const double nearest = south >= 0.0 ? south : (north <= 0.0 ? -north : 0.0);
  return static_cast<uint32_t>(
      std::max(1L, std::lround(360.0 / kBandDeg * std::cos(nearest * kDegToRad))));
}

double Wrapped(double lon) { return lon - 360.0 * std::floor((lon + 180.0) / 360.0); }

// The least float32 above a measured stray: stored, it still bounds it.
double RoundedUp(double x) {
  return static_cast<double>(
      std::nextafter(static_cast<float>(x), std::numeric_limits<float>::infinity()));
}

size_t Aligned(size_t n) { return (n + 7) / 8 * 8; }

uint64_t Fnv(uint64_t h, const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
  return h;
}

// The widened box of the chord from a to b (b the same point for a lone one):
// latitudes [south, north], longitudes [west, west + width], and how far the
// central line may lie from the chord (degrees of longitude and latitude).
struct ChordBounds {
  double south, north, west, width, lon_pad, lat_pad;
};

ChordBounds ChordBox(const IndexPoint& a, const IndexPoint& b) {
  ChordBounds o;
  o.lat_pad = kIndexStrayFactor * a.stray_lat + kIndexSafetyKm / kEarthRadiusKm / kDegToRad;
  o.south = std::max(-90.0, std::min(a.lat, b.lat) - o.lat_pad);
  o.north = std::min(90.0, std::max(a.lat, b.lat) + o.lat_pad);
  const double c = std::cos(std::max(std::fabs(o.south), std::fabs(o.north)) * kDegToRad);
  o.lon_pad =
      c > 1e-3 ? kIndexStrayFactor * a.stray_lon + kIndexSafetyKm / (kEarthRadiusKm * c) / kDegToRad
               : 360.0;
  o.west = std::min(a.lon, b.lon) - o.lon_pad;
  o.width = std::fabs(b.lon - a.lon) + 2.0 * o.lon_pad;
  return o;
}

bool LonOverlap(double a, double wa, double b, double wb) {
  if (wa + wb >= 360.0) return true;
  const double d = b - a - 360.0 * std::floor((b - a) / 360.0);
  return d <= wa || d >= 360.0 - wb;
}

// The cells of a box, each once (not sorted).
void BoxCells(const std::vector<uint32_t>& band_cells, const std::vector<uint32_t>& band_first,
              double south, double north, double west, double width, std::vector<uint32_t>* out) {
  const auto band_of = [](double lat) {
    return static_cast<uint32_t>(
        std::min(kBands - 1.0, std::max(0.0, std::floor((lat + 90.0) / kBandDeg))));
  };
  for (uint32_t b = band_of(south); b <= band_of(north); ++b) {
    const uint32_t n = band_cells[b];
    const double cell = 360.0 / n;
    if (!(width < 360.0 - cell) || !std::isfinite(west)) {
      for (uint32_t k = 0; k < n; ++k) out->push_back(band_first[b] + k);
      continue;
    }
    const double w = Wrapped(west) + 180.0;  // 0 to 360
    const long k0 = static_cast<long>(std::floor(w / cell));
    const long k1 = static_cast<long>(std::floor((w + width) / cell));
    for (long k = k0; k <= k1; ++k) out->push_back(band_first[b] + static_cast<uint32_t>(k % n));
  }
}

// The least distance (km) from the origin to the segment a-b of the plane.
double SegmentKm(double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  const double u = l2 > 0.0 ? std::min(1.0, std::max(0.0, -(ax * dx + ay * dy) / l2)) : 0.0;
  return std::hypot(ax + u * dx, ay + u * dy);
}

}  // namespace

Status ReadEventsIdentity(const std::string& path, EventsFileIdentity* out) {
  *out = EventsFileIdentity();
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return Status::Failure(StatusCode::kCannotOpen, std::strerror(errno)).At(path);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::Failure(StatusCode::kCannotOpen, "not a regular file").At(path);
  }
  out->size = static_cast<uint64_t>(st.st_size);
  out->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  std::vector<unsigned char> block(65536);
  uint64_t h = 0xcbf29ce484222325ULL;
  bool read_ok = true;
  auto hash_at = [&](uint64_t at, size_t n) {
    const ssize_t got = ::pread(fd, block.data(), n, static_cast<off_t>(at));
    if (got != static_cast<ssize_t>(n)) read_ok = false;
    if (got > 0) h = Fnv(h, block.data(), static_cast<size_t>(got));
  };
  // The header and first records, 64 blocks spread over the file, and its end.
  const size_t head = static_cast<size_t>(std::min<uint64_t>(out->size, block.size()));
  hash_at(0, head);
  if (head >= 12) {
    const int32_t length = GetLittleEndian<int32_t>(block.data() + 4);
    if (length >= 0 && static_cast<size_t>(length) + 16 <= head)
      out->records = static_cast<uint32_t>(
          std::max(0, GetLittleEndian<int32_t>(block.data() + 12 + static_cast<size_t>(length))));
  }
  if (out->size > 4096)
    for (uint64_t k = 0; k < 64; ++k) hash_at((out->size - 4096) * k / 63, 4096);
  const size_t tail = static_cast<size_t>(std::min<uint64_t>(out->size, block.size()));
  hash_at(out->size - tail, tail);
  ::close(fd);
  if (!read_ok) return Status::Failure(StatusCode::kCannotRead, "cannot be read").At(path);
  out->sample_hash = h;
  return Status();
}

std::vector<IndexPoint> SimplifyCentralLine(const std::vector<double>& all_lon,
                                            const std::vector<double>& all_lat) {
  // A sample that is no place (a grazing one) joins nothing in the distance
  // --near measures: leaving it out joins its neighbours, a line that is more.
  std::vector<double> lon_deg, lat_deg;
  for (size_t k = 0; k < std::min(all_lon.size(), all_lat.size()); ++k)
    if (std::isfinite(all_lon[k]) && std::isfinite(all_lat[k])) {
      lon_deg.push_back(all_lon[k]);
      lat_deg.push_back(all_lat[k]);
    }
  const size_t n = lon_deg.size();
  if (n == 0) return {};
  // The longitude unwrapped: each step the short way, as a place's distance
  // joins two samples.
  std::vector<double> lon(n);
  lon[0] = Wrapped(lon_deg[0]);
  for (size_t k = 1; k < n; ++k) lon[k] = lon[k - 1] + Wrapped(lon_deg[k] - lon_deg[k - 1]);
  // Douglas-Peucker in (longitude, latitude), a chord also split when it spans
  // more longitude than the reader's wrap allows.
  std::vector<char> keep(n, 0);
  keep[0] = keep[n - 1] = 1;
  std::vector<std::pair<size_t, size_t>> todo = {{0, n - 1}};
  while (!todo.empty()) {
    const auto [s, e] = todo.back();
    todo.pop_back();
    if (e <= s + 1) continue;
    const double dx = lon[e] - lon[s], dy = lat_deg[e] - lat_deg[s], l2 = dx * dx + dy * dy;
    size_t worst = s;
    double worst_d = -1;
    for (size_t k = s + 1; k < e; ++k) {
      const double u =
          l2 > 0
              ? std::min(
                    1.0,
                    std::max(0.0, ((lon[k] - lon[s]) * dx + (lat_deg[k] - lat_deg[s]) * dy) / l2))
              : 0.0;
      const double d = std::max(std::fabs(lon[s] + u * dx - lon[k]),
                                std::fabs(lat_deg[s] + u * dy - lat_deg[k]));
      if (d > worst_d) worst_d = d, worst = k;
    }
    if (std::fabs(dx) > kIndexChordLonSpan) worst = (s + e) / 2, worst_d = 1e300;
    if (worst_d <= kIndexTolerance) continue;
    keep[worst] = 1;
    todo.push_back({s, worst});
    todo.push_back({worst, e});
  }
  // The stored (rounded) chords and each one's measured stray: of every sample
  // between its ends, from the nearest point of the stored chord.
  std::vector<IndexPoint> out;
  std::vector<size_t> at;
  for (size_t k = 0; k < n; ++k)
    if (keep[k]) {
      IndexPoint p;
      p.lon = static_cast<double>(static_cast<float>(lon[k]));
      p.lat = static_cast<double>(static_cast<float>(lat_deg[k]));
      out.push_back(p);
      at.push_back(k);
    }
  for (size_t j = 0; j + 1 < out.size(); ++j) {
    const double ax = out[j].lon, ay = out[j].lat;
    const double dx = out[j + 1].lon - ax, dy = out[j + 1].lat - ay, l2 = dx * dx + dy * dy;
    double sx = 0, sy = 0;
    for (size_t k = at[j]; k <= at[j + 1]; ++k) {
      const double u =
          l2 > 0 ? std::min(1.0, std::max(0.0, ((lon[k] - ax) * dx + (lat_deg[k] - ay) * dy) / l2))
                 : 0.0;
      sx = std::max(sx, std::fabs(ax + u * dx - lon[k]));
      sy = std::max(sy, std::fabs(ay + u * dy - lat_deg[k]));
    }
    out[j].stray_lon = RoundedUp(sx);
    out[j].stray_lat = RoundedUp(sy);
  }
  // A lone point: the rounding of its place is its stray.
  if (out.size() == 1) {
    out[0].stray_lon = RoundedUp(std::fabs(out[0].lon - lon[0]));
    out[0].stray_lat = RoundedUp(std::fabs(out[0].lat - lat_deg[0]));
  }
  return out;
}

std::string EventsIndexBytes(const EventsFileIdentity& identity,
                             const std::vector<IndexedEvent>& events) {
  std::vector<uint32_t> band_cells(kBands), band_first(kBands);
  uint32_t cells = 0;
  for (uint32_t b = 0; b < kBands; ++b) {
    band_cells[b] = CellsOfBand(b);
    band_first[b] = cells;
    cells += band_cells[b];
  }
  const uint32_t n = static_cast<uint32_t>(events.size());
  // Each event's cells, then the posting lists in the events' order.
  std::vector<uint32_t> per_cell(cells + 1, 0), event_cells, cells_start(n + 1, 0);
  uint64_t points = 0;
  double longest = 0;
  std::vector<uint32_t> mine;
  // One stray an event, its chords' largest: the reader widens every chord by it.
  std::vector<std::pair<double, double>> strays(n, {0.0, 0.0});
  for (uint32_t i = 0; i < n; ++i)
    for (const IndexPoint& q : events[i].points)
      strays[i] = {std::max(strays[i].first, q.stray_lon), std::max(strays[i].second, q.stray_lat)};
  for (uint32_t i = 0; i < n; ++i) {
    std::vector<IndexPoint> p = events[i].points;
    for (IndexPoint& q : p) q.stray_lon = strays[i].first, q.stray_lat = strays[i].second;
    mine.clear();
    for (size_t j = 0; j < p.size(); ++j) {
      if (j + 1 == p.size() && p.size() > 1) break;
      const ChordBounds box = ChordBox(p[j], p[std::min(j + 1, p.size() - 1)]);
      BoxCells(band_cells, band_first, box.south, box.north, box.west, box.width, &mine);
    }
    std::sort(mine.begin(), mine.end());
    mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
    for (uint32_t c : mine) ++per_cell[c + 1];
    event_cells.insert(event_cells.end(), mine.begin(), mine.end());
    cells_start[i + 1] = static_cast<uint32_t>(event_cells.size());
    points += p.size();
    longest = std::max(longest, events[i].end_ut - events[i].begin_ut);
  }
  for (uint32_t c = 0; c < cells; ++c) per_cell[c + 1] += per_cell[c];
  std::vector<uint32_t> postings(event_cells.size()), fill(per_cell.begin(), per_cell.end() - 1);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t k = cells_start[i]; k < cells_start[i + 1]; ++k)
      postings[fill[event_cells[k]]++] = i;

  const size_t bands_at = kEventsIndexHeaderSize;
  const size_t starts_at = bands_at + Aligned(4ULL * kBands);
  const size_t records_at = starts_at + 8 * (static_cast<size_t>(cells) + 1);
  const size_t points_at = records_at + kRecordSize * n;
  const size_t by_begin_at = points_at + kPointSize * points;
  const size_t by_closest_at = by_begin_at + Aligned(4 * static_cast<size_t>(n));
  const size_t postings_at = by_closest_at + Aligned(4 * static_cast<size_t>(n));
  const size_t total = postings_at + Aligned(4 * postings.size());
  std::string bytes(total, '\0');
  auto* out = reinterpret_cast<unsigned char*>(&bytes[0]);
  std::memcpy(out, kEventsIndexMagic, 8);
  PutLittleEndian<uint32_t>(out + 8, kEventsIndexVersion);
  PutLittleEndian<uint32_t>(out + 12, kEventsIndexHeaderSize);
  PutLittleEndian<uint64_t>(out + 16, identity.size);
  PutLittleEndian<int64_t>(out + 24, identity.mtime_ns);
  PutLittleEndian<uint64_t>(out + 32, identity.sample_hash);
  PutLittleEndian<uint32_t>(out + 40, n);
  PutLittleEndian<uint32_t>(out + 44, kBands);
  PutLittleEndian<uint32_t>(out + 48, cells);
  PutLittleEndian<uint64_t>(out + 56, points);
  PutLittleEndian<uint64_t>(out + 64, postings.size());
  PutLittleEndian<double>(out + 72, kBandDeg);
  PutLittleEndian<double>(out + 80, longest);
  PutLittleEndian<uint64_t>(out + 88, total);
  for (uint32_t b = 0; b < kBands; ++b)
    PutLittleEndian<uint32_t>(out + bands_at + 4ULL * b, band_cells[b]);
  for (uint32_t c = 0; c <= cells; ++c)
    PutLittleEndian<uint64_t>(out + starts_at + 8ULL * c, per_cell[c]);
  uint64_t first = 0;
  for (uint32_t i = 0; i < n; ++i) {
    unsigned char* r = out + records_at + kRecordSize * i;
    PutLittleEndian<uint64_t>(r, events[i].offset);
    PutLittleEndian<double>(r + 8, events[i].begin_ut);
    PutLittleEndian<double>(r + 16, events[i].end_ut);
    PutLittleEndian<double>(r + 24, events[i].closest_ut);
    PutLittleEndian<uint32_t>(r + 32, static_cast<uint32_t>(first));
    PutLittleEndian<uint32_t>(r + 36, static_cast<uint32_t>(events[i].points.size()));
    PutLittleEndian<float>(r + 40, static_cast<float>(strays[i].first));
    PutLittleEndian<float>(r + 44, static_cast<float>(strays[i].second));
    for (const IndexPoint& p : events[i].points) {
      unsigned char* q = out + points_at + kPointSize * first++;
      PutLittleEndian<float>(q, static_cast<float>(p.lon));
      PutLittleEndian<float>(q + 4, static_cast<float>(p.lat));
    }
  }
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  auto put_order = [&](size_t at, double IndexedEvent::*key) {
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return events[a].*key < events[b].*key; });
    for (uint32_t i = 0; i < n; ++i) PutLittleEndian<uint32_t>(out + at + 4ULL * i, order[i]);
  };
  put_order(by_begin_at, &IndexedEvent::begin_ut);
  put_order(by_closest_at, &IndexedEvent::closest_ut);
  for (size_t k = 0; k < postings.size(); ++k)
    PutLittleEndian<uint32_t>(out + postings_at + 4 * k, postings[k]);
  return bytes;
}

Status EventsIndex::Damaged(const std::string& why) const {
  return Status::Failure(StatusCode::kBadRecord, "damaged index: " + why).At(name_);
}

Status EventsIndex::Open(const std::string& index_path, const std::string& events_path) {
  EventsFileIdentity identity;
  if (Status read = ReadEventsIdentity(events_path, &identity); !read.ok()) return read;
  file_ = std::make_unique<MappedFile>();
  if (!file_->Open(index_path))
    return Status::Failure(StatusCode::kCannotOpen, file_->Error()).At(index_path);
  return OpenBytes(file_->Data(), file_->Size(), identity, index_path);
}

Status EventsIndex::OpenBytes(const unsigned char* data, size_t size,
                              const EventsFileIdentity& identity, const std::string& name) {
  data_ = data;
  size_ = size;
  name_ = name;
  Status checked = Check(identity);
  if (!checked.ok()) count_ = 0, data_ = nullptr, size_ = 0;
  return checked;
}

Status EventsIndex::Check(const EventsFileIdentity& identity) {
  const unsigned char* d = data_;
  if (size_ < kEventsIndexHeaderSize) return Damaged("shorter than its header");
  if (std::memcmp(d, kEventsIndexMagic, 8) != 0)
    return Damaged("not an events index (wrong magic)");
  if (GetLittleEndian<uint32_t>(d + 8) != kEventsIndexVersion)
    return Damaged("version " + std::to_string(GetLittleEndian<uint32_t>(d + 8)) +
                   ", this program reads version " + std::to_string(kEventsIndexVersion));
  if (GetLittleEndian<uint32_t>(d + 12) != kEventsIndexHeaderSize)
    return Damaged("wrong header size");
  count_ = GetLittleEndian<uint32_t>(d + 40);
  bands_ = GetLittleEndian<uint32_t>(d + 44);
  cells_ = GetLittleEndian<uint32_t>(d + 48);
  points_ = GetLittleEndian<uint64_t>(d + 56);
  postings_ = GetLittleEndian<uint64_t>(d + 64);
  band_deg_ = GetLittleEndian<double>(d + 72);
  longest_days_ = GetLittleEndian<double>(d + 80);
  if (GetLittleEndian<uint64_t>(d + 88) != size_)
    return Damaged(std::to_string(size_) + " bytes where its header says " +
                   std::to_string(GetLittleEndian<uint64_t>(d + 88)) +
                   " (cut short or appended to)");
  if (bands_ != kBands || band_deg_ != kBandDeg)
    return Damaged("a grid this program does not read");
  if (!(longest_days_ >= 0.0 && longest_days_ <= 1.0))
    return Damaged("the longest span is no span");
  if (points_ > 0xFFFFFFFFULL || postings_ > 0xFFFFFFFFFFULL || cells_ > 100000)
    return Damaged("counts out of range");
  // The stale tests, after the layout is known to be this program's.
  const auto stale = [&](const std::string& why) {
    return Status::Failure(StatusCode::kOutOfRange,
                           "stale index: the events file changed after it (" + why +
                               "); make it again with umbracast --index")
        .At(name_);
  };
  if (GetLittleEndian<uint64_t>(d + 16) != identity.size) return stale("its size differs");
  if (GetLittleEndian<int64_t>(d + 24) != identity.mtime_ns)
    return stale("its modification time differs");
  if (GetLittleEndian<uint64_t>(d + 32) != identity.sample_hash)
    return stale("its contents differ");
  if (count_ != identity.records) return stale("its record count differs");
  const size_t bands_at = kEventsIndexHeaderSize;
  cell_starts_at_ = bands_at + Aligned(4ULL * kBands);
  records_at_ = cell_starts_at_ + 8 * (static_cast<size_t>(cells_) + 1);
  points_at_ = records_at_ + kRecordSize * count_;
  by_begin_at_ = points_at_ + kPointSize * points_;
  by_closest_at_ = by_begin_at_ + Aligned(4 * static_cast<size_t>(count_));
  postings_at_ = by_closest_at_ + Aligned(4 * static_cast<size_t>(count_));
  if (postings_at_ + Aligned(4 * postings_) != size_) return Damaged("its sections do not fill it");
  band_cells_.assign(kBands, 0);
  band_first_.assign(kBands, 0);
  uint32_t cells = 0;
  for (uint32_t b = 0; b < kBands; ++b) {
    band_cells_[b] = GetLittleEndian<uint32_t>(d + bands_at + 4ULL * b);
    if (band_cells_[b] != CellsOfBand(b)) return Damaged("a grid this program does not read");
    band_first_[b] = cells;
    cells += band_cells_[b];
  }
  if (cells != cells_) return Damaged("its cells do not add up");
  uint64_t previous = 0;
  for (uint32_t c = 0; c <= cells_; ++c) {
    const uint64_t s = GetLittleEndian<uint64_t>(d + cell_starts_at_ + 8ULL * c);
    if ((c == 0 && s != 0) || s < previous || s > postings_ || (c == cells_ && s != postings_))
      return Damaged("cell " + std::to_string(c) + "'s postings out of range");
    previous = s;
  }
  // Every posting list ascending and of the index's events: read in order,
  // they cost a fraction of the records' check.
  for (uint32_t c = 0; c < cells_; ++c) {
    const uint64_t s = GetLittleEndian<uint64_t>(d + cell_starts_at_ + 8ULL * c);
    const uint64_t e = GetLittleEndian<uint64_t>(d + cell_starts_at_ + 8ULL * (c + 1));
    for (uint64_t k = s, last = 0; k < e; ++k) {
      const uint32_t i = GetLittleEndian<uint32_t>(d + postings_at_ + 4 * k);
      if (i >= count_ || (k > s && i <= last))
        return Damaged("cell " + std::to_string(c) +
                       " names an event out of range or out of order");
      last = i;
    }
  }
  uint64_t offset = 0, first = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    const unsigned char* r = d + records_at_ + kRecordSize * i;
    const uint64_t at = GetLittleEndian<uint64_t>(r);
    const double begin = GetLittleEndian<double>(r + 8), end = GetLittleEndian<double>(r + 16);
    const double closest = GetLittleEndian<double>(r + 24);
    const std::string which = "event " + std::to_string(i + 1) + ": ";
    if (at <= offset || at >= identity.size)
      return Damaged(which + "a record offset out of order or past the events file");
    if (!(begin <= closest && closest <= end && end - begin <= longest_days_ &&
          std::isfinite(begin) && std::isfinite(end)))
      return Damaged(which + "its times are no span");
    if (GetLittleEndian<uint32_t>(r + 32) != first)
      return Damaged(which + "its points out of order");
    first += GetLittleEndian<uint32_t>(r + 36);
    if (first > points_) return Damaged(which + "its points past the last");
    offset = at;
  }
  if (first != points_) return Damaged("points left over");
  return Status();
}

Status EventsIndex::CheckTimeOrders() const {
  if (orders_checked_) return orders_status_;
  orders_checked_ = true;
  const unsigned char* d = data_;
  orders_status_ = [&]() -> Status {
    for (size_t at : {by_begin_at_, by_closest_at_}) {
      std::vector<char> seen(count_, 0);
      const size_t key = at == by_begin_at_ ? 8 : 24;
      double last = -std::numeric_limits<double>::infinity();
      for (uint32_t k = 0; k < count_; ++k) {
        const uint32_t i = GetLittleEndian<uint32_t>(d + at + 4ULL * k);
        if (i >= count_ || seen[i]) return Damaged("a time order that is not one of its events");
        seen[i] = 1;
        const double t = GetLittleEndian<double>(d + records_at_ + kRecordSize * i + key);
        if (t < last) return Damaged("a time order out of order");
        last = t;
      }
    }
    return Status();
  }();
  return orders_status_;
}

const unsigned char* EventsIndex::Record(uint32_t ordinal) const {
  return data_ + records_at_ + kRecordSize * ordinal;
}
uint64_t EventsIndex::Offset(uint32_t i) const { return GetLittleEndian<uint64_t>(Record(i)); }
double EventsIndex::BeginUt(uint32_t i) const { return GetLittleEndian<double>(Record(i) + 8); }
double EventsIndex::EndUt(uint32_t i) const { return GetLittleEndian<double>(Record(i) + 16); }
double EventsIndex::ClosestUt(uint32_t i) const { return GetLittleEndian<double>(Record(i) + 24); }

IndexPoint EventsIndex::Point(const unsigned char* record, uint64_t k) const {
  const unsigned char* q = data_ + points_at_ + kPointSize * k;
  IndexPoint p;
  p.lon = static_cast<double>(GetLittleEndian<float>(q));
  p.lat = static_cast<double>(GetLittleEndian<float>(q + 4));
  p.stray_lon = static_cast<double>(GetLittleEndian<float>(record + 40));
  p.stray_lat = static_cast<double>(GetLittleEndian<float>(record + 44));
  return p;
}

Status EventsIndex::CellEvents(double south, double north, double west, double width,
                               std::vector<uint32_t>* out) const {
  out->clear();
  if (!data_) return Damaged("not open");
  std::vector<uint32_t> cells;
  BoxCells(band_cells_, band_first_, south, north, west, width, &cells);
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  for (uint32_t c : cells) {
    const uint64_t s = GetLittleEndian<uint64_t>(data_ + cell_starts_at_ + 8ULL * c);
    const uint64_t e = GetLittleEndian<uint64_t>(data_ + cell_starts_at_ + 8ULL * (c + 1));
    uint32_t last = 0;
    for (uint64_t k = s; k < e; ++k) {
      const uint32_t i = GetLittleEndian<uint32_t>(data_ + postings_at_ + 4 * k);
      if (i >= count_ || (k > s && i <= last))
        return Damaged("cell " + std::to_string(c) +
                       " names an event out of range or out of order");
      last = i;
      out->push_back(i);
    }
  }
  std::sort(out->begin(), out->end());
  out->erase(std::unique(out->begin(), out->end()), out->end());
  return Status();
}

Status EventsIndex::Near(double lon_deg, double lat_deg, double km,
                         std::vector<uint32_t>* out) const {
  out->clear();
  const double c = std::cos(lat_deg * kDegToRad);
  const double dlat = km / kEarthRadiusKm / kDegToRad + 1e-9;
  const bool polar = !(c > kPolarCosine);
  const double half = polar ? 360.0 : km / (kEarthRadiusKm * c) / kDegToRad + 1e-9;
  std::vector<uint32_t> cell_events;
  if (Status s = CellEvents(lat_deg - dlat, lat_deg + dlat, lon_deg - half,
                            half >= 180.0 ? 360.0 : 2.0 * half, &cell_events);
      !s.ok())
    return s;
  const double to_km = kDegToRad * kEarthRadiusKm;
  for (uint32_t i : cell_events) {
    const unsigned char* r = Record(i);
    const uint64_t first = GetLittleEndian<uint32_t>(r + 32), n = GetLittleEndian<uint32_t>(r + 36);
    bool near = false;
    for (uint64_t j = 0; j < n && !near; ++j) {
      if (j + 1 == n && n > 1) break;
      const IndexPoint a = Point(r, first + j), b = Point(r, first + std::min(j + 1, n - 1));
      if (!(std::isfinite(a.lon) && std::isfinite(a.lat) && std::isfinite(b.lon) &&
            std::isfinite(b.lat) && a.stray_lon >= 0 && a.stray_lat >= 0 &&
            std::fabs(a.lon) < 1e5 && std::fabs(b.lon) < 1e5))
        return Damaged("event " + std::to_string(i + 1) + ": a point of its line is no place");
      const ChordBounds box = ChordBox(a, b);
      const bool lat_near = box.south <= lat_deg + dlat && box.north >= lat_deg - dlat;
      if (polar || box.width >= 360.0 || !lat_near) {
        near = lat_near;
        continue;
      }
      // In the plane the distance is measured in: the chord, and how far the
      // line may stray from it.
      const double stray_km = (box.lon_pad * c + box.lat_pad) * to_km;
      const double ax0 = Wrapped(a.lon - lon_deg) * c * to_km;
      const double bx0 = ax0 + (b.lon - a.lon) * c * to_km;
      const double ay = (a.lat - lat_deg) * to_km, by = (b.lat - lat_deg) * to_km;
      for (int k = -1; k <= 1 && !near; ++k) {
        const double shift = 360.0 * k * c * to_km;
        near = SegmentKm(ax0 + shift, ay, bx0 + shift, by) <= km + stray_km + 1e-6;
      }
    }
    if (near) out->push_back(i);
  }
  return Status();
}

double EventsIndex::NearUpperKm(uint32_t ordinal, double lon_deg, double lat_deg) const {
  const double none = std::numeric_limits<double>::infinity();
  const double c = std::cos(lat_deg * kDegToRad);
  if (!data_ || ordinal >= count_ || !(c > kPolarCosine)) return none;
  const unsigned char* r = Record(ordinal);
  const uint64_t first = GetLittleEndian<uint32_t>(r + 32), n = GetLittleEndian<uint32_t>(r + 36);
  const double to_km = kDegToRad * kEarthRadiusKm;
  double best = none;
  for (uint64_t j = 0; j + 1 < n; ++j) {
    const IndexPoint a = Point(r, first + j), b = Point(r, first + j + 1);
    if (!(std::isfinite(a.lon) && std::isfinite(a.lat) && std::isfinite(b.lon) &&
          std::isfinite(b.lat) && a.stray_lon >= 0 && a.stray_lat >= 0))
      return none;
    // Every point of the chord has a point of the sampled line within the
    // chord's stray (the line runs from one end to the other inside the
    // stray's band): the distance to the chord plus the stray bounds the
    // line's. Only where the chord stays clear of the place's antimeridian,
    // where --near's measure breaks the line.
    const double ax = Wrapped(a.lon - lon_deg), bx = ax + (b.lon - a.lon);
    if (std::fabs(ax) > 90.0 || std::fabs(bx) > 90.0) continue;
    const ChordBounds box = ChordBox(a, b);
    if (box.width >= 360.0) return none;
    const double stray_km = (box.lon_pad * c + box.lat_pad) * to_km;
    best = std::min(best, SegmentKm(ax * c * to_km, (a.lat - lat_deg) * to_km, bx * c * to_km,
                                    (b.lat - lat_deg) * to_km) +
                              stray_km);
  }
  return best;
}

Status EventsIndex::Region(double west_deg, double east_deg, double south_deg, double north_deg,
                           std::vector<uint32_t>* out) const {
  out->clear();
  double width = east_deg - west_deg;
  if (width < 0) width += 360.0;
  if (east_deg - west_deg >= 360.0) width = 360.0;
  std::vector<uint32_t> cell_events;
  if (Status s = CellEvents(south_deg, north_deg, west_deg, width, &cell_events); !s.ok()) return s;
  for (uint32_t i : cell_events) {
    const unsigned char* r = Record(i);
    const uint64_t first = GetLittleEndian<uint32_t>(r + 32), n = GetLittleEndian<uint32_t>(r + 36);
    bool touches = false;
    for (uint64_t j = 0; j < n && !touches; ++j) {
      if (j + 1 == n && n > 1) break;
      const IndexPoint a = Point(r, first + j), b = Point(r, first + std::min(j + 1, n - 1));
      if (!(std::isfinite(a.lon) && std::isfinite(a.lat) && std::isfinite(b.lon) &&
            std::isfinite(b.lat) && a.stray_lon >= 0 && a.stray_lat >= 0 &&
            std::fabs(a.lon) < 1e5 && std::fabs(b.lon) < 1e5))
        return Damaged("event " + std::to_string(i + 1) + ": a point of its line is no place");
      const ChordBounds box = ChordBox(a, b);
      touches = box.south <= north_deg && box.north >= south_deg &&
                LonOverlap(box.west, box.width, west_deg, width);
    }
    if (touches) out->push_back(i);
  }
  return Status();
}

Status EventsIndex::Overlapping(double from_ut, double to_ut, std::vector<uint32_t>* found) const {
  std::vector<uint32_t>& out = *found;
  out.clear();
  if (!data_) return Damaged("not open");
  if (Status s = CheckTimeOrders(); !s.ok()) return s;
  // By begin: the spans that begin at most the longest span before `from`.
  uint32_t lo = 0, hi = count_;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint32_t i = GetLittleEndian<uint32_t>(data_ + by_begin_at_ + 4ULL * mid);
    if (BeginUt(i) < from_ut - longest_days_)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (uint32_t k = lo; k < count_; ++k) {
    const uint32_t i = GetLittleEndian<uint32_t>(data_ + by_begin_at_ + 4ULL * k);
    if (BeginUt(i) > to_ut) break;
    if (BeginUt(i) <= to_ut && EndUt(i) >= from_ut) out.push_back(i);
  }
  std::sort(out.begin(), out.end());
  return Status();
}

Status EventsIndex::ClosestIn(double from_ut, double to_ut, std::vector<uint32_t>* found) const {
  std::vector<uint32_t>& out = *found;
  out.clear();
  if (!data_) return Damaged("not open");
  if (Status s = CheckTimeOrders(); !s.ok()) return s;
  uint32_t lo = 0, hi = count_;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (ClosestUt(GetLittleEndian<uint32_t>(data_ + by_closest_at_ + 4ULL * mid)) < from_ut)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (uint32_t k = lo; k < count_; ++k) {
    const uint32_t i = GetLittleEndian<uint32_t>(data_ + by_closest_at_ + 4ULL * k);
    if (!(ClosestUt(i) < to_ut)) break;
    out.push_back(i);
  }
  std::sort(out.begin(), out.end());
  return Status();
}
