#include "ephem/SpkKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/FileBase.h"
#include "base/LittleEndian.h"
#include "base/MappedFile.h"

namespace {
constexpr long kRecordBytes = 1024;  // a DAF record: 128 double words
// Rounding allowed in a record's normalised time and in its place against the
// directory, as a share of the record: far below any extrapolation that matters.
constexpr double kTauMargin = 1e-9;

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}
}  // namespace

// Defined here because unique_ptr needs the complete MappedFile to destroy it, and the header only
// declares that class.
SpkKernel::SpkKernel() = default;
SpkKernel::~SpkKernel() = default;

bool SpkKernel::IsSpkFile(const std::string& path) {
  BinaryInputFile file(path.c_str());
  char id[8] = {};
  if (file.Open() != kFileOk || file.Read(id, sizeof id) != kFileOk) return false;
  return std::memcmp(id, "DAF/SPK ", 8) == 0 || std::memcmp(id, "NAIF/DAF", 8) == 0;
}

bool SpkKernel::Fail(const std::string& why) {
  error_ = why;
  return false;
}

// Takes a 0-based index, while the file's own word addresses count from 1; callers subtract the 1
// and keep the index in range.
double SpkKernel::Double(long index) const {
  const unsigned char* at = file_->Data() + index * 8;
  return big_ ? GetBigEndian<double>(at) : GetLittleEndian<double>(at);
}

bool SpkKernel::Open(const std::string& path) {
  path_ = path;
  segments_.clear();
  checked_.clear();
  damage_.clear();
  file_ = std::make_unique<MappedFile>();
  if (!file_->Open(path)) return Fail(file_->Error());
  const unsigned char* data = file_->Data();
  const auto size = static_cast<long>(file_->Size());
  if (size < kRecordBytes) return Fail("file record: shorter than a DAF record");
  if (std::memcmp(data, "DAF/SPK ", 8) != 0 && std::memcmp(data, "NAIF/DAF", 8) != 0)
    return Fail("file record: not an SPK kernel (no \"DAF/SPK\")");
  // The byte order: "LTL-IEEE" or "BIG-IEEE" at byte 88 (older files leave it
  // blank: then the summary sizes tell).
  const std::string format(reinterpret_cast<const char*>(data + 88), 8);
  big_ = format == "BIG-IEEE" || (format != "LTL-IEEE" && GetLittleEndian<int32_t>(data + 8) != 2);
  auto read_int = [&](long offset) {
    return big_ ? GetBigEndian<int32_t>(data + offset) : GetLittleEndian<int32_t>(data + offset);
  };
  const int32_t nd = read_int(8), ni = read_int(12), forward = read_int(76);
  if (nd != 2 || ni != 6)
    return Fail("file record: ND " + std::to_string(nd) + " and NI " + std::to_string(ni) +
                ", an SPK has 2 and 6");
  const long records = size / kRecordBytes;
  const long words = size / 8;
  // The summary records: a chain of records, each with its next and its count.
  long record = forward;
  for (int visited = 0; record != 0; ++visited) {
    if (record < 2 || record > records || visited > records)
      return Fail("summary record " + std::to_string(record) + ": outside the file");
    const long base = (record - 1) * (kRecordBytes / 8);
    const double next = Double(base), count = Double(base + 2);
    if (!(count >= 0 && count <= 25) || !(next >= 0 && next <= records) || next != std::floor(next))
      return Fail("summary record " + std::to_string(record) + ": damaged");
    for (long k = 0; k < static_cast<long>(count); ++k) {
      // Each summary: two doubles (the span), then six integers in three.
      const long at = base + 3 + k * 5;
      Segment s;
      s.number = static_cast<int>(segments_.size() + 1);
      s.first = Double(at);
      s.last = Double(at + 1);
      int32_t ints[6];
      for (long j = 0; j < 6; ++j) ints[j] = read_int((at + 2) * 8 + j * 4);
      s.target = ints[0];
      s.centre = ints[1];
      s.frame = ints[2];
      s.type = ints[3];
      const long begin = ints[4], end = ints[5];
      const std::string where = "segment " + std::to_string(segments_.size() + 1) + " (body " +
                                std::to_string(s.target) + " from " + std::to_string(s.centre) +
                                ")";
      if (!(s.first <= s.last) || !std::isfinite(s.first) || !std::isfinite(s.last))
        return Fail(where + ": its span is not one");
      if (begin < 1 || end < begin + 3 || end > words)
        return Fail(where + ": its data lie outside the file (words " + std::to_string(begin) +
                    " to " + std::to_string(end) + ")");
      if (s.type != 2 && s.type != 3) continue;  // types a planetary kernel does not use
      if (s.frame != 1)
        return Fail(where + ": frame " + std::to_string(s.frame) + ", not J2000 (1)");
      // The directory at the segment's end: INIT, INTLEN, RSIZE, N.
      s.init = Double(end - 4);
      s.interval = Double(end - 3);
      const double rsize = Double(end - 2), n = Double(end - 1);
      const int components = s.type == 2 ? 3 : 6;
      // Compared as doubles first: a damaged size must not reach a cast.
      const auto room = static_cast<double>(end - 4 - (begin - 1));
      if (!(s.interval > 0) || !std::isfinite(s.interval) || !std::isfinite(s.init) ||
          !(rsize >= 2 + components && rsize <= room) || !(n >= 1 && n <= room) ||
          rsize != std::floor(rsize) || n != std::floor(n) || !(rsize * n <= room) ||
          static_cast<long>(rsize - 2) % components != 0 || (rsize - 2) / components > 64)
        return Fail(where + ": its directory (INIT, INTLEN, RSIZE, N) is damaged");
      // The records must cover the summary's span (past their end a time would
      // be extrapolated from the last), and fill the segment to its directory.
      const double covered = s.init + n * s.interval, margin = kTauMargin * s.interval;
      if (!(s.init <= s.first + margin && covered >= s.last - margin))
        return Fail(where + ": its directory's " + Number(n) + " records of " + Number(s.interval) +
                    " s from INIT " + Number(s.init) + " cover TDB s " + Number(s.init) + " to " +
                    Number(covered) + ", not its summary's span " + Number(s.first) + " to " +
                    Number(s.last));
      if (rsize * n != room)
        return Fail(where + ": its directory's " + Number(n) + " records of " + Number(rsize) +
                    " doubles do not fill its " + std::to_string(end - begin + 1 - 4) +
                    " data doubles");
      s.data = begin - 1;
      s.record_doubles = static_cast<long>(rsize);
      s.records = static_cast<long>(n);
      s.coefficients = (s.record_doubles - 2) / components;
      segments_.push_back(s);
      checked_.emplace_back(static_cast<size_t>(s.records), false);
    }
    record = static_cast<long>(next);
  }
  if (segments_.empty()) return Fail("no segment of type 2 or 3");
  return true;
}

// Both ends count as covered, so at an instant two segments share, the later one in the file is
// used. The pointer lasts until segments_ next changes.
const SpkKernel::Segment* SpkKernel::Find(int body, double et) const {
  // The last segment that covers the time wins, as NAIF's readers take it.
  for (auto it = segments_.rbegin(); it != segments_.rend(); ++it)
    if (it->target == body && et >= it->first && et <= it->last) return &*it;
  return nullptr;
}

bool SpkKernel::CheckRecord(const Segment& s, long index) {
  const long record = s.data + index * s.record_doubles;
  const std::string where = "segment " + std::to_string(s.number) + " (body " +
                            std::to_string(s.target) + " from " + std::to_string(s.centre) +
                            "), record " + std::to_string(index + 1);
  const double mid = Double(record), radius = Double(record + 1);
  const double expected_mid = s.init + (static_cast<double>(index) + 0.5) * s.interval;
  const double margin = kTauMargin * s.interval;
  if (!(std::fabs(mid - expected_mid) <= margin && std::fabs(radius - s.interval / 2) <= margin)) {
    damage_ = where + ": its midpoint and radius (TDB s " + Number(mid) + " +- " + Number(radius) +
              ") are not its place in the directory (" + Number(expected_mid) + " +- " +
              Number(s.interval / 2) + ")";
    return false;
  }
  for (long k = 2; k < s.record_doubles; ++k) {
    const double c = Double(record + k);
    if (std::fabs(c) < kMaxCoefficient) continue;  // false for NaN too
    char text[80];
    std::snprintf(text, sizeof text, "%g", c);
    damage_ = where + ": double " + std::to_string(k + 1) + " is " + text +
              ", not a coefficient (finite, below 1e+11 in magnitude)";
    return false;
  }
  return true;
}

bool SpkKernel::Evaluate(const Segment& s, double et, double state[6]) {
  // The record of the time, clamped as a double: a time far outside the
  // segment must not reach a cast.
  const double x = std::floor((et - s.init) / s.interval);
  const long index = !(x >= 0)                             ? 0
                     : x >= static_cast<double>(s.records) ? s.records - 1
                                                           : static_cast<long>(x);
  // Checked the first time it is used: then only its time is.
  std::vector<bool>& checked = checked_[static_cast<size_t>(&s - segments_.data())];
  if (!checked[static_cast<size_t>(index)]) {
    if (!CheckRecord(s, index)) return false;
    checked[static_cast<size_t>(index)] = true;
  }
  const long record = s.data + index * s.record_doubles;
  const double mid = Double(record), radius = Double(record + 1);
  const double tau = (et - mid) / radius;
  if (!(std::fabs(tau) <= 1 + kTauMargin)) {
    damage_ = "segment " + std::to_string(s.number) + " (body " + std::to_string(s.target) +
              " from " + std::to_string(s.centre) + "), record " + std::to_string(index + 1) +
              ": TDB s " + Number(et) + " lies outside it (tau " + Number(tau) + ")";
    return false;
  }
  const long n = s.coefficients;
  // Chebyshev values and derivatives by their recurrences.
  double t[64], dt[64];
  if (n > 64) return false;
  t[0] = 1, t[1] = tau, dt[0] = 0, dt[1] = 1;
  for (long k = 2; k < n; ++k) {
    t[k] = 2 * tau * t[k - 1] - t[k - 2];
    dt[k] = 2 * t[k - 1] + 2 * tau * dt[k - 1] - dt[k - 2];
  }
  for (int c = 0; c < 3; ++c) {
    double p = 0, v = 0;
    for (long k = 0; k < n; ++k) {
      const double a = Double(record + 2 + c * n + k);
      p += a * t[k];
      v += a * dt[k];
    }
    state[c] = p;
    state[c + 3] = v / radius;
  }
  if (s.type == 3) {
    for (int c = 0; c < 3; ++c) {
      double v = 0;
      for (long k = 0; k < n; ++k) v += Double(record + 2 + (3 + c) * n + k) * t[k];
      state[c + 3] = v;
    }
  }
  return true;
}

bool SpkKernel::Barycentric(int body, double et_seconds, double state[6]) {
  for (int j = 0; j < 6; ++j) state[j] = 0;
  for (int link = 0; body != 0; ++link) {
    if (link > 16) return false;  // a loop of centres
    const Segment* s = Find(body, et_seconds);
    if (s == nullptr) return false;
    double part[6];
    if (!Evaluate(*s, et_seconds, part)) return false;
    for (int j = 0; j < 6; ++j) state[j] += part[j];
    body = s->centre;
  }
  return true;
}

bool SpkKernel::CommonSpan(const std::vector<int>& bodies, double* first, double* last) const {
  *first = -1e300;
  *last = 1e300;
  for (int body : bodies) {
    // The chain at its widest: each link's segments' union (the common case
    // of one segment a body), intersected along the chain.
    double f = -1e300, l = 1e300;
    for (int link = 0; body != 0; ++link) {
      if (link > 16) return false;
      // An inverted span lets the first segment found set both ends, and centre stays -1 when the
      // body has none.
      double bf = 1e300, bl = -1e300;
      int centre = -1;
      for (const Segment& s : segments_)
        if (s.target == body)
          bf = std::min(bf, s.first), bl = std::max(bl, s.last), centre = s.centre;
      if (centre < 0) return false;
      f = std::max(f, bf);
      l = std::min(l, bl);
      body = centre;
    }
    *first = std::max(*first, f);
    *last = std::min(*last, l);
  }
  // Spans that merely touch at one instant count as no common span.
  return *first < *last;
}
