#include "engine/OrbitStates.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/ReplacingFile.h"
#include "catalogs/AsteroidRecord.h"

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr uint64_t kFnvPrime = 1099511628211ULL;

uint64_t Mix(uint64_t h, const void* bytes, size_t n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

// Little-endian bytes, so that the identity is the same on every host.
uint64_t MixValue(uint64_t h, uint64_t bits, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    const auto b = static_cast<unsigned char>(bits >> (8 * i));
    h = Mix(h, &b, 1);
  }
  return h;
}

uint64_t DoubleBits(double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

const char* ModelName(ForceModel model) {
  return model == ForceModel::kFull ? "full barycentric" : "planets heliocentric";
}

// The fields of a line, split at blanks.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < line.size()) {
    const size_t from = line.find_first_not_of(' ', at);
    if (from == std::string::npos) break;
    const size_t to = std::min(line.find(' ', from), line.size());
    fields.push_back(line.substr(from, to - from));
    at = to;
  }
  return fields;
}

bool ParseDouble(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(*out);
}

}  // namespace

uint64_t OrbitRecordIdentity(const AsteroidRecord& asteroid) {
  const OrbitalElements e = ElementsOf(asteroid);
  uint64_t h = MixValue(kFnvOffset, static_cast<uint32_t>(asteroid.ID), 4);
  for (const double v : {e.epoch_et, e.mean_anomaly_rad, e.perihelion_arg_rad, e.node_rad,
                         e.inclination_rad, e.eccentricity, e.semimajor_axis_au})
    h = MixValue(h, DoubleBits(v), 8);
  return h;
}

std::string OrbitStatesHeader(ForceModel model) {
  return std::string("# Umbracast orbit states 1: ") + ModelName(model) +
         ", J2000 ecliptic, AU and AU/day at MJD (ET)";
}

Status OrbitStates::Read(const std::string& path, ForceModel model) {
  states_.clear();
  used_ = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Failure(StatusCode::kCannotOpen, "cannot be opened").At(path);
  std::string line;
  uint64_t number = 0;
  auto fault = [&](StatusCode code, const std::string& cause) {
    states_.clear();
    return Status::Failure(code, cause).At(path, number);
  };
  if (!std::getline(in, line))
    return fault(StatusCode::kBadRecord, "empty: no orbit states header");
  number = 1;
  if (line != OrbitStatesHeader(model)) {
    const std::string other =
        OrbitStatesHeader(model == ForceModel::kFull ? ForceModel::kPlanets : ForceModel::kFull);
    if (line == other)
      return fault(StatusCode::kOutOfRange,
                   std::string("states of another force model; this run integrates the ") +
                       ModelName(model) + " model");
    return fault(StatusCode::kBadRecord, "not an orbit states file (its first line is not \"" +
                                             OrbitStatesHeader(model) + "\")");
  }
  bool ended = false;
  while (std::getline(in, line)) {
    ++number;
    if (ended) return fault(StatusCode::kBadRecord, "a line after the end line");
    if (line.rfind("# end ", 0) == 0) {
      // The count a whole file ends with: a file cut short has none.
      if (line != "# end " + std::to_string(states_.size()))
        return fault(StatusCode::kBadRecord, "the end line \"" + line + "\" does not count the " +
                                                 std::to_string(states_.size()) +
                                                 " states above it");
      ended = true;
      continue;
    }
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 9)
      return fault(StatusCode::kBadRecord,
                   "a state has 9 fields (number, identity, time, position, velocity); this "
                   "line has " +
                       std::to_string(f.size()));
    CarriedState s;
    char* end = nullptr;
    errno = 0;
    const long long id = std::strtoll(f[0].c_str(), &end, 10);
    if (end != f[0].c_str() + f[0].size() || errno != 0 || id < INT32_MIN || id > INT32_MAX)
      return fault(StatusCode::kBadRecord, "the asteroid number \"" + f[0] + "\" is no number");
    s.number = static_cast<int32_t>(id);
    if (f[1].size() != 16 || f[1].find_first_not_of("0123456789abcdef") != std::string::npos)
      return fault(StatusCode::kBadRecord,
                   "the record identity \"" + f[1] + "\" is not 16 lower-case hex digits");
    s.identity = std::strtoull(f[1].c_str(), nullptr, 16);
    if (!ParseDouble(f[2], &s.t_et))
      return fault(StatusCode::kBadRecord, "the time \"" + f[2] + "\" is no finite number");
    for (int i = 1; i <= 6; ++i) {
      if (!ParseDouble(f[static_cast<size_t>(i) + 2], &s.y[i]))
        return fault(StatusCode::kBadRecord, "the state's component " + std::to_string(i) + " \"" +
                                                 f[static_cast<size_t>(i) + 2] +
                                                 "\" is no finite number");
    }
    if (!(std::fabs(s.y[1]) + std::fabs(s.y[2]) + std::fabs(s.y[3]) > 0))
      return fault(StatusCode::kOutOfRange, "the position is the origin");
    if (!states_.emplace(std::make_pair(s.number, s.identity), s).second)
      return fault(StatusCode::kBadRecord, "asteroid " + f[0] + " record " + f[1] + " given twice");
  }
  if (in.bad()) return fault(StatusCode::kCannotRead, "the read failed");
  if (!ended) return fault(StatusCode::kCannotRead, "cut short: no \"# end <count>\" line");
  return Status();
}

const CarriedState* OrbitStates::Find(int32_t number, uint64_t identity) const {
  const auto it = states_.find(std::make_pair(number, identity));
  return it == states_.end() ? nullptr : &it->second;
}

void OrbitStateSink::Add(const CarriedState& state) {
  const std::lock_guard<std::mutex> lock(mutex_);
  states_.push_back(state);
}

Status OrbitStateSink::Write(const std::string& path, ForceModel model) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // An asteroid given twice by the same record is one state.
  std::sort(states_.begin(), states_.end(), [](const CarriedState& a, const CarriedState& b) {
    return a.number != b.number ? a.number < b.number : a.identity < b.identity;
  });
  states_.erase(std::unique(states_.begin(), states_.end(),
                            [](const CarriedState& a, const CarriedState& b) {
                              return a.number == b.number && a.identity == b.identity;
                            }),
                states_.end());
  ReplacingFile file(path);
  auto failed = [&] {
    return Status::Failure(StatusCode::kCannotWrite, "cannot be written: " + file.Error()).At(path);
  };
  if (!file.Open()) return failed();
  std::string text = OrbitStatesHeader(model) + "\n";
  char line[512];
  for (const CarriedState& s : states_) {
    std::snprintf(line, sizeof line,
                  "%" PRId32 " %016" PRIx64 " %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n",
                  s.number, s.identity, s.t_et, s.y[1], s.y[2], s.y[3], s.y[4], s.y[5], s.y[6]);
    text += line;
    if (text.size() > (1u << 20)) {
      if (!file.Write(text.data(), text.size())) return failed();
      text.clear();
    }
  }
  text += "# end " + std::to_string(states_.size()) + "\n";
  if (!file.Write(text.data(), text.size()) || !file.Commit()) return failed();
  return Status();
}
