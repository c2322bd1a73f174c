#include "events/EventsFile.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "base/LittleEndian.h"
#include "base/ReplacingFile.h"
#include "catalogs/UncertaintySource.h"
#include "config/UMParameterView.h"
#include "events/EventData.h"
#include "events/OccultationEvent.h"

namespace {

const char* const kReaderMessages[] = {
    "No error\n",
    "Can't open events file.\n",
    "Read error.\n",
    "Wrong descriptor.\n",
    "Wrong file version.\n",
    "Header info: ",
    "Can't read header.\n",
    "Can't read event.\n",
    "Start reading events file.",
    "Events file has been read.",
    "*",
    "\n",
};
const char* const kWriterMessages[] = {
    "No error\n",
    "Can't create events file.\n",
    "Can't write header.\n",
    "Can't write event.\n",
    "Start writing events file.",
    "Events file has been written.",
    "*",
    "\n",
};

enum ReaderCode {
  kReadCantOpen = 1,
  kReadError = 2,
  kWrongDescriptor = 3,
  kWrongVersion = 4,
  kHeaderInfo = 5,
  kCantReadHeader = 6,
  kCantReadEvent = 7,
  kStartReading = 8,
  kFileRead = 9,
  kReadMark = 10,
  kReadEnd = 11,
};
enum WriterCode {
  kCantCreate = 1,
  kCantWriteHeader = 2,
  kCantWriteEvent = 3,
  kStartWriting = 4,
  kFileWritten = 5,
  kWriteMark = 6,
  kWriteEnd = 7,
};

// The name and program text buffers of the format are 1024 bytes.
constexpr int32_t kMaxTextLength = kLineBufferSize - 1;
constexpr int kProgressEvery = 10000;

template <typename View>
void PeriodOf(View* view, double* start, double* end) {
  *start = MjdFromCalendar(view->StartYear(), view->StartMonth(), view->StartDay(), 0, 0, 0.0);
  *end = MjdFromCalendar(view->EndYear(), view->EndMonth(), view->EndDay(), 0, 0, 0.0) + 1.0;
}

template <typename View>
void PeriodText(char* text, size_t size, int count, View* view) {
  std::snprintf(text, size, "%d records. Start data %d/%02d/%02d End data %d/%02d/%02d.\n", count,
                view->StartYear(), view->StartMonth(), view->StartDay(), view->EndYear(),
                view->EndMonth(), view->EndDay());
}

// Field-by-field little-endian reading from a binary input file.
// Reads a record from the file, or from a record's bytes in memory (the
// writer reads back what it is about to write).
class RecordReader {
 public:
  explicit RecordReader(BinaryInputFile* file) : file_(file) {}
  RecordReader(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}
  template <typename T>
  bool Get(T* value) {
    unsigned char bytes[sizeof(T)];
    if (!Read(bytes, sizeof bytes)) return false;
    *value = GetLittleEndian<T>(bytes);
    return true;
  }
  bool GetText(int32_t length, std::string* text) {
    if (length < 0 || length > kMaxTextLength) return false;
    char buffer[kLineBufferSize];
    if (length > 0 && !Read(buffer, static_cast<size_t>(length))) return false;
    text->assign(buffer, static_cast<size_t>(length));
    return true;
  }
  bool GetDoubles(int count, std::vector<double>* values) {
    values->resize(static_cast<size_t>(count));
    for (double& v : *values)
      if (!Get(&v)) return false;
    return true;
  }

 private:
  bool Read(void* out, size_t n) {
    if (file_ != nullptr) return file_->Read(out, n) == kFileOk;
    if (n > size_ - at_) return false;
    std::memcpy(out, bytes_ + at_, n);
    at_ += n;
    return true;
  }
  BinaryInputFile* file_ = nullptr;
  const unsigned char* bytes_ = nullptr;
  size_t size_ = 0, at_ = 0;
};

// Most Chebyshev coefficients an event's path may have: the calculation stores
// degree 11; a larger degree is a damaged record.
constexpr int kMaxStoredChebDegree = 30;
// Event times (MJD) an events file may hold: years 1 to 4600, far beyond any
// ephemeris; outside is a damaged record.
constexpr double kFirstEventMjd = -678575.0, kLastEventMjd = 1000000.0;

// The extension's length when it carries the star's full id, flags and error.
constexpr uint16_t kFullStarExtension = 19;
// ... and then the path's 1-sigma along the motion and the shadow's speed.
constexpr uint16_t kAlongTrackExtension = kFullStarExtension + 16;

// ... and after the orbit's source (whose length is then written, 0 when
// there is none): the star's component and its neighbours' light.
constexpr uint16_t kNeighbourBytes = 1 + 3 * 4;

// Reads one record; an empty text on success, else what is wrong with it.
std::string ReadEvent(RecordReader& in, int32_t version, OccultationEvent* e) {
  const std::string truncated = "the record ends before its last field";
  int32_t name_length;
  if (!in.Get(&e->AsteroidID) || !in.Get(&name_length)) return truncated;
  if (name_length < 0 || name_length > kMaxTextLength)
    return "name length " + std::to_string(name_length) + " outside 0 to 1023";
  if (!in.GetText(name_length, &e->AsteroidName)) return truncated;
  for (double* v : {&e->Diameter, &e->EphemerisUncertainty, &e->ObservationEpoch, &e->MRad,
                    &e->WRad, &e->ORad, &e->IRad, &e->E, &e->A})
    if (!in.Get(v)) return truncated;
  uint8_t catalogue;
  int32_t star_number;
  if (!in.Get(&catalogue) || !in.Get(&star_number) || !in.Get(&e->Mv) || !in.Get(&e->ChebDegree))
    return truncated;
  e->Star = LegacyStarId(catalogue, star_number);
  if (e->ChebDegree < 0 || e->ChebDegree > kMaxStoredChebDegree)
    return "Chebyshev degree " + std::to_string(e->ChebDegree) + " outside 0 to " +
           std::to_string(kMaxStoredChebDegree);
  const int coefficients = e->ChebDegree + 1;
  if (!in.GetDoubles(coefficients, &e->ChebX) || !in.GetDoubles(coefficients, &e->ChebY) ||
      !in.GetDoubles(coefficients, &e->ChebZ))
    return truncated;
  for (double* v : {&e->DeltaT, &e->BeginOccTime, &e->EndOccTime})
    if (!in.Get(v)) return truncated;
  if (!in.Get(&e->Central)) return truncated;
  for (double* v : {&e->Duration, &e->StarRA, &e->StarDec, &e->MoonPhase, &e->SunDist, &e->MoonDist,
                    &e->AstMag, &e->Drop, &e->PathUncertainty})
    if (!in.Get(v)) return truncated;
  if (version >= 2) {
    uint16_t extension;
    if (!in.Get(&extension)) return truncated;
    uint16_t used = 0;
    if (extension >= 1) {
      if (!in.Get(&e->UncertaintySource)) return truncated;
      used = 1;
    }
    if (extension >= 5) {
      float b_minus_v;
      if (!in.Get(&b_minus_v)) return truncated;
      e->StarBMinusV = static_cast<double>(b_minus_v);
      used = 5;
    }
    if (extension >= kFullStarExtension) {
      uint8_t kind;
      uint64_t number;
      float sigma;
      if (!in.Get(&kind) || !in.Get(&number) || !in.Get(&e->StarFlags) || !in.Get(&sigma))
        return truncated;
      if (kind >= kStarIdKinds) return "star id kind " + std::to_string(kind) + " unknown";
      if (kind != kStarIdLegacy) {
        e->Star.Kind = kind;
        e->Star.Catalogue = 0;
        e->Star.Number = number;
      }
      e->StarSigmaMas = static_cast<double>(sigma);
      used = kFullStarExtension;
    }
    if (extension >= kAlongTrackExtension) {
      if (!in.Get(&e->AlongTrackSigmaKm) || !in.Get(&e->PlaneSpeedKmS)) return truncated;
      used = kAlongTrackExtension;
    }
    if (extension >= kAlongTrackExtension + 2) {
      uint16_t length;
      if (!in.Get(&length)) return truncated;
      used = kAlongTrackExtension + 2;
      if (length > extension - used) return "an orbit source longer than its record";
      e->OrbitSource.clear();
      for (uint16_t k = 0; k < length; ++k) {
        char c;
        if (!in.Get(&c)) return truncated;
        e->OrbitSource += c;
      }
      used = static_cast<uint16_t>(used + length);
      if (extension - used >= kNeighbourBytes) {
        uint8_t component;
        float v, arcsec, alone;
        if (!in.Get(&component) || !in.Get(&v) || !in.Get(&arcsec) || !in.Get(&alone))
          return truncated;
        if (component > kMaxStarComponent)
          return "star component " + std::to_string(component) + " unknown";
        if (component != 0 && e->Star.Kind == kStarIdLegacy)
          return "a component of a star of the 27-byte catalog";
        e->Star = WithStarComponent(e->Star, component);
        e->NeighbourMv = static_cast<double>(v);
        e->NeighbourArcsec = static_cast<double>(arcsec);
        e->DropAlone = static_cast<double>(alone);
        used = static_cast<uint16_t>(used + kNeighbourBytes);
      }
    }
    for (; used < extension; ++used) {
      uint8_t later;
      if (!in.Get(&later)) return truncated;
    }
  }
  return CheckEvent(*e);
}

// A whole record in memory, written with one call.
class RecordBytes {
 public:
  template <typename T>
  void Put(T value) {
    unsigned char b[sizeof(T)];
    PutLittleEndian(b, value);
    bytes_.insert(bytes_.end(), b, b + sizeof(T));
  }
  void PutText(const std::string& text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  const std::vector<unsigned char>& Bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }

 private:
  std::vector<unsigned char> bytes_;
};

void EncodeEvent(const OccultationEvent& e, RecordBytes* out) {
  // A name longer than the readers' buffer is cut, so that the file stays readable.
  std::string name = e.AsteroidName.substr(0, static_cast<size_t>(kMaxTextLength));
  out->Put<int32_t>(e.AsteroidID);
  out->Put<int32_t>(static_cast<int32_t>(name.size()));
  out->PutText(name);
  for (double v : {e.Diameter, e.EphemerisUncertainty, e.ObservationEpoch, e.MRad, e.WRad, e.ORad,
                   e.IRad, e.E, e.A})
    out->Put(v);
  // Older readers see the legacy fields: a catalogue number of another kind
  // goes there as catalogue 0 with its low 32 bits.
  const bool legacy = e.Star.Kind == kStarIdLegacy;
  out->Put<uint8_t>(legacy ? e.Star.Catalogue : uint8_t{0});
  out->Put<int32_t>(LegacyNumber(e.Star));
  out->Put<int16_t>(e.Mv);
  out->Put<int16_t>(e.ChebDegree);
  const size_t coefficients = static_cast<size_t>(e.ChebDegree < 0 ? 0 : e.ChebDegree + 1);
  for (const std::vector<double>* axis : {&e.ChebX, &e.ChebY, &e.ChebZ})
    for (size_t i = 0; i < coefficients; ++i) out->Put(i < axis->size() ? (*axis)[i] : 0.0);
  for (double v : {e.DeltaT, e.BeginOccTime, e.EndOccTime}) out->Put(v);
  out->Put<int32_t>(e.Central);
  for (double v : {e.Duration, e.StarRA, e.StarDec, e.MoonPhase, e.SunDist, e.MoonDist, e.AstMag,
                   e.Drop, e.PathUncertainty})
    out->Put(v);
  // The star's full id, flags and error only where there is something to say,
  // so that the events of the 27-byte catalog are written as before.
  // The orbit's source where the event was imported (at most 200 bytes).
  const std::string source = e.OrbitSource.substr(0, 200);
  // The component and the neighbours' light only where there is one, so that
  // other events are written as before.
  const bool neighbours = StarComponent(e.Star) != 0 || !std::isnan(e.NeighbourMv) ||
                          !std::isnan(e.NeighbourArcsec) || !std::isnan(e.DropAlone);
  const bool sourced = !source.empty() || neighbours;
  const bool along = sourced || !std::isnan(e.AlongTrackSigmaKm) || !std::isnan(e.PlaneSpeedKmS);
  const bool full = along || !legacy || e.StarFlags != 0 || !std::isnan(e.StarSigmaMas);
  out->Put<uint16_t>(sourced ? static_cast<uint16_t>(kAlongTrackExtension + 2 + source.size() +
                                                     (neighbours ? kNeighbourBytes : 0))
                     : along ? kAlongTrackExtension
                     : full  ? kFullStarExtension
                             : uint16_t{5});
  out->Put<uint8_t>(e.UncertaintySource);
  out->Put<float>(static_cast<float>(e.StarBMinusV));
  if (full) {
    out->Put<uint8_t>(e.Star.Kind);
    out->Put<uint64_t>(e.Star.Number);
    out->Put<uint8_t>(e.StarFlags);
    out->Put<float>(static_cast<float>(e.StarSigmaMas));
  }
  if (along) {
    out->Put<double>(e.AlongTrackSigmaKm);
    out->Put<double>(e.PlaneSpeedKmS);
  }
  if (sourced) {
    out->Put<uint16_t>(static_cast<uint16_t>(source.size()));
    for (char c : source) out->Put<char>(c);
  }
  if (neighbours) {
    out->Put<uint8_t>(static_cast<uint8_t>(StarComponent(e.Star)));
    out->Put<float>(static_cast<float>(e.NeighbourMv));
    out->Put<float>(static_cast<float>(e.NeighbourArcsec));
    out->Put<float>(static_cast<float>(e.DropAlone));
  }
}

}  // namespace

std::string CheckEvent(const OccultationEvent& e) {
  const std::vector<double>* axes[] = {&e.ChebX, &e.ChebY, &e.ChebZ};
  for (const auto* axis : axes)
    for (double c : *axis)
      if (!std::isfinite(c)) return "a Chebyshev coefficient is not finite";
  for (double v : {e.Diameter,
                   e.EphemerisUncertainty,
                   e.ObservationEpoch,
                   e.MRad,
                   e.WRad,
                   e.ORad,
                   e.IRad,
                   e.E,
                   e.A,
                   e.DeltaT,
                   e.BeginOccTime,
                   e.EndOccTime,
                   e.Duration,
                   e.StarRA,
                   e.StarDec,
                   e.MoonPhase,
                   e.SunDist,
                   e.MoonDist,
                   e.AstMag,
                   e.Drop,
                   e.PathUncertainty})
    if (!std::isfinite(v)) return "a field is not finite";
  char text[160];
  if (!(e.BeginOccTime >= kFirstEventMjd && e.EndOccTime <= kLastEventMjd)) {
    std::snprintf(text, sizeof text, "times %.6f to %.6f outside MJD %.0f to %.0f", e.BeginOccTime,
                  e.EndOccTime, kFirstEventMjd, kLastEventMjd);
    return text;
  }
  if (!(e.EndOccTime >= e.BeginOccTime)) {
    std::snprintf(text, sizeof text, "ends (MJD %.6f) before it begins (MJD %.6f)", e.EndOccTime,
                  e.BeginOccTime);
    return text;
  }
  // A passage of the shadow over the Earth lasts minutes; the paths are fitted over a day at most.
  if (e.EndOccTime - e.BeginOccTime > 1.0) {
    std::snprintf(text, sizeof text, "lasts %.6f days, more than one",
                  e.EndOccTime - e.BeginOccTime);
    return text;
  }
  if (std::fabs(e.DeltaT) > kSecondsPerDay) return "ET - UT is more than a day";
  if (e.UncertaintySource > kUncertaintyImported) return "an unknown source of the uncertainty";
  // A star's colour (B - V) lies within -0.5 to 2.5; NaN when unknown.
  if (!std::isnan(e.StarBMinusV) && !(std::fabs(e.StarBMinusV) <= 3.0))
    return "the star's colour is not a colour";
  // A 1-sigma and a speed are sizes; NaN when the file does not say.
  if (!std::isnan(e.AlongTrackSigmaKm) &&
      !(e.AlongTrackSigmaKm >= 0.0 && e.AlongTrackSigmaKm < 1e12))
    return "the path's 1-sigma along the track is no size";
  if (!std::isnan(e.PlaneSpeedKmS) && !(e.PlaneSpeedKmS >= 0.0 && e.PlaneSpeedKmS < 1e6))
    return "the shadow's speed is no speed";
  // The neighbours' light: a magnitude, a distance within the aperture and a
  // drop, all three or none.
  if (std::isnan(e.NeighbourMv) != std::isnan(e.NeighbourArcsec) ||
      std::isnan(e.NeighbourMv) != std::isnan(e.DropAlone))
    return "the star's neighbours are described in part";
  if (!std::isnan(e.NeighbourMv) &&
      !(std::fabs(e.NeighbourMv) < 100.0 && e.NeighbourArcsec >= 0.0 &&
        e.NeighbourArcsec < 3600.0 && std::fabs(e.DropAlone) < 100.0))
    return "the star's neighbours are not a magnitude, a distance and a drop";
  // The star's place is printed in sexagesimal: an RA of an angle, a Dec
  // within the poles (and the rounding of one computed there).
  if (std::fabs(e.StarRA) > 4.0 * M_PI || !(std::fabs(e.StarDec) <= M_PI / 2.0 + 1e-9))
    return "the star's place is not an angle";
  return "";
}

bool EventDateFilter(double range_start, double range_end, double begin, double end) {
  return begin <= range_end && end >= range_start;
}

EventsFileReader::EventsFileReader(UMEventDataReaderView* view, const char* path)
    : module_("UMModuleEventDataReader", view, kReaderMessages), file_(path), view_(view) {}

int EventsFileReader::ReadHeader(int32_t* count) {
  RecordReader in(&file_);
  uint32_t descriptor;
  if (!in.Get(&descriptor)) return module_.Error(kReadError, nullptr, nullptr), kReadError;
  if (descriptor != kEventsFileDescriptor)
    return module_.Error(kWrongDescriptor, nullptr, nullptr), kWrongDescriptor;
  int32_t length, version;
  std::string program;
  if (!in.Get(&length) || !in.GetText(length, &program) || !in.Get(&version))
    return module_.Error(kReadError, nullptr, nullptr), kReadError;
  if (version < 1 || version > kEventsFileVersion)
    return module_.Error(kWrongVersion, nullptr, nullptr), kWrongVersion;
  version_ = version;
  if (!in.Get(count) || *count < 0) return module_.Error(kReadError, nullptr, nullptr), kReadError;
  char text[2 * kLineBufferSize];
  std::snprintf(text, sizeof text, "Program %s version %d records number %d.\n", program.c_str(),
                version, *count);
  module_.Info(kHeaderInfo, text, nullptr);
  return 0;
}

int EventsFileReader::Open(int32_t* count) {
  if (file_.Open() != kFileOk) {
    module_.Error(kReadCantOpen, nullptr, nullptr);
    return module_.FileError(file_.GetPath(), file_.GetOpenError()), kReadCantOpen;
  }
  *count = 0;
  if (const int code = ReadHeader(count); code != 0) {
    module_.Error(kCantReadHeader, nullptr, nullptr);
    module_.FileError(file_.GetPath(), code == kWrongDescriptor ? "not an events file"
                                       : code == kWrongVersion
                                           ? "an events file of another version"
                                           : "its header is cut short or damaged");
    file_.Close();
    return kCantReadHeader;
  }
  count_ = *count;
  read_ = 0;
  char text[kLineBufferSize];
  PeriodText(text, sizeof text, *count, view_);
  module_.Info(kStartReading, text, nullptr);
  return 0;
}

int EventsFileReader::Next(OccultationEvent* event, bool* done) {
  *done = read_ >= count_;
  if (*done) return 0;
  offset_ = static_cast<uint64_t>(file_.Seek(0, 1));
  RecordReader in(&file_);
  *event = OccultationEvent();
  const std::string damage = ReadEvent(in, version_, event);
  if (!damage.empty()) {
    module_.Error(kCantReadEvent, nullptr, nullptr);
    module_.FileError(file_.GetPath(),
                      ("record " + std::to_string(read_ + 1) + ": " + damage).c_str());
    read_ = count_;
    return kCantReadEvent;
  }
  if (read_ % kProgressEvery == 0) module_.Message(kReadMark, nullptr, nullptr);
  ++read_;
  return 0;
}

int EventsFileReader::ReadAt(uint64_t offset, OccultationEvent* event) {
  *event = OccultationEvent();
  std::string damage = "not a record's place";
  if (offset <= static_cast<uint64_t>(std::numeric_limits<long>::max()) &&
      file_.Seek(static_cast<long>(offset), 0) == static_cast<long>(offset)) {
    RecordReader in(&file_);
    damage = ReadEvent(in, version_, event);
  }
  if (damage.empty()) return 0;
  module_.Error(kCantReadEvent, nullptr, nullptr);
  module_.FileError(file_.GetPath(),
                    ("record at byte " + std::to_string(offset) + ": " + damage).c_str());
  return kCantReadEvent;
}

void EventsFileReader::Close() { file_.Close(); }

int EventsFileReader::Run(EventData* store) {
  EventList* events = store->Events();
  const int result = Scan([&](OccultationEvent&& event, uint64_t) {
    events->Add(std::move(event));
    return true;
  });
  file_.Close();
  return result;
}

int EventsFileReader::Scan(const std::function<bool(OccultationEvent&&, uint64_t)>& visit) {
  int32_t count = 0;
  if (const int code = Open(&count); code != 0) return code;
  return ScanRest(visit);
}

int EventsFileReader::ReadRest(const std::function<void(OccultationEvent&&)>& keep) {
  return ScanRest([&](OccultationEvent&& event, uint64_t) {
    keep(std::move(event));
    return true;
  });
}

int EventsFileReader::ScanRest(const std::function<bool(OccultationEvent&&, uint64_t)>& visit) {
  double range_start, range_end;
  PeriodOf(view_, &range_start, &range_end);
  // A calculation carries every stored event over to the file it writes, so that
  // runs over successive periods can be chained; a report run takes its period's.
  const bool keep_all = view_->CalculationMode() != 0;
  int result = 0, kept = 0;
  for (;;) {
    OccultationEvent event;
    bool done = false;
    result = Next(&event, &done);
    if (result != 0 || done) break;
    if (keep_all || EventDateFilter(range_start, range_end, event.BeginOccTime, event.EndOccTime)) {
      ++kept;
      if (!visit(std::move(event), offset_)) break;
    }
  }
  module_.Message(kReadEnd, nullptr, nullptr);
  char text[kLineBufferSize];
  std::snprintf(text, sizeof text, "%d records.\n", kept);
  module_.Info(kFileRead, text, nullptr);
  return result;
}

EventsFileWriter::EventsFileWriter(UMEventDataWriterView* view, const char* path)
    : module_("UMModuleEventDataWriter", view, kWriterMessages), view_(view) {
  CopyBounded(path_, sizeof path_, path);
}

EventsFileWriter::~EventsFileWriter() = default;

int EventsFileWriter::Run(EventData* store) {
  EventList* events = store->Events();
  // A run that stopped before the calculation froze the list still holds the
  // events read from the input file: keep them.
  if (!events->IsFrozen()) events->FreezeEvents();

  double range_start, range_end;
  PeriodOf(view_, &range_start, &range_end);
  // A calculation writes every event it holds (see the reader); a report run its period's.
  const bool keep_all = view_->CalculationMode() != 0;
  auto selected_event = [&](const OccultationEvent* e) {
    return keep_all || EventDateFilter(range_start, range_end, e->BeginOccTime, e->EndOccTime);
  };
  // Every record is read back as a reader will read it: one the readers would
  // refuse is left out, and said, so that the file stays readable whole.
  RecordBytes bytes;
  std::vector<char> readable(static_cast<size_t>(events->Count()), 0);
  int32_t selected = 0;
  for (int i = 0; i < events->Count(); ++i) {
    const OccultationEvent* e = events->Item(i);
    if (!selected_event(e)) continue;
    bytes.Clear();
    EncodeEvent(*e, &bytes);
    RecordReader back(bytes.Bytes().data(), bytes.Bytes().size());
    OccultationEvent copy;
    const std::string why = ReadEvent(back, kEventsFileVersion, &copy);
    if (!why.empty()) {
      std::string name = e->AsteroidName.substr(0, 64);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      char text[kLineBufferSize];
      std::snprintf(text, sizeof text, "Event of (%d) %s on %s from %s left out of the file: %s.\n",
                    e->AsteroidID, name.c_str(), StarIdText(e->Star).c_str(),
                    IsoDateTime(e->BeginOccTime).c_str(), why.c_str());
      module_.Warning(ZEDModule::kDetailOnly, text, nullptr);
      continue;
    }
    readable[static_cast<size_t>(i)] = 1;
    ++selected;
  }

  ReplacingFile file(path_);
  if (!file.Open()) {
    module_.Error(kCantCreate, nullptr, nullptr);
    return module_.FileError(path_, file.Error().c_str()), kCantCreate;
  }

  char program[kLineBufferSize] = "";
  module_.GetRoot()->GetProgramVersion(program);
  bytes.Clear();
  bytes.Put<uint32_t>(kEventsFileDescriptor);
  bytes.Put<int32_t>(static_cast<int32_t>(std::string(program).size()));
  bytes.PutText(program);
  bytes.Put<int32_t>(kEventsFileVersion);
  bytes.Put<int32_t>(selected);
  if (!file.Write(bytes.Bytes().data(), bytes.Bytes().size())) {
    module_.Error(kCantWriteHeader, nullptr, nullptr);
    return module_.FileError(path_, file.Error().c_str()), kCantWriteHeader;
  }
  char text[kLineBufferSize];
  PeriodText(text, sizeof text, events->Count(), view_);
  module_.Info(kStartWriting, text, nullptr);

  int result = 0, written = 0;
  for (int i = 0; i < events->Count(); ++i) {
    const OccultationEvent* e = events->Item(i);
    if (readable[static_cast<size_t>(i)]) {
      bytes.Clear();
      EncodeEvent(*e, &bytes);
      if (!file.Write(bytes.Bytes().data(), bytes.Bytes().size())) {
        module_.Error(kCantWriteEvent, nullptr, nullptr);
        result = kCantWriteEvent;
        break;
      }
      ++written;
    }
    if (i % kProgressEvery == 0) module_.Message(kWriteMark, nullptr, nullptr);
  }
  // Buffered data reaches the disk on commit; only a complete file replaces the target.
  if (result == 0 && !file.Commit()) {
    module_.Error(kCantWriteEvent, nullptr, nullptr);
    result = kCantWriteEvent;
  }
  if (result != 0) module_.FileError(path_, file.Error().c_str());
  module_.Message(kWriteEnd, nullptr, nullptr);
  std::snprintf(text, sizeof text, "%d records.\n", result == 0 ? written : 0);
  module_.Info(kFileWritten, text, nullptr);
  return result;
}

namespace {

// The header of a file of `count` records, as this program writes it.
void PutHeader(ZEDTableModule* module, int32_t count, RecordBytes* bytes) {
  char program[kLineBufferSize] = "";
  module->GetRoot()->GetProgramVersion(program);
  bytes->Put<uint32_t>(kEventsFileDescriptor);
  bytes->Put<int32_t>(static_cast<int32_t>(std::string(program).size()));
  bytes->PutText(program);
  bytes->Put<int32_t>(kEventsFileVersion);
  bytes->Put<int32_t>(count);
}

}  // namespace

int EventsFileWriter::Begin(int32_t given) {
  file_ = std::make_unique<ReplacingFile>(path_);
  given_ = given;
  written_ = 0;
  result_ = 0;
  if (!file_->Open()) {
    module_.Error(kCantCreate, nullptr, nullptr);
    return module_.FileError(path_, file_->Error().c_str()), kCantCreate;
  }
  RecordBytes bytes;
  PutHeader(&module_, 0, &bytes);
  if (!file_->Write(bytes.Bytes().data(), bytes.Bytes().size())) {
    module_.Error(kCantWriteHeader, nullptr, nullptr);
    return module_.FileError(path_, file_->Error().c_str()), kCantWriteHeader;
  }
  char text[kLineBufferSize];
  PeriodText(text, sizeof text, given, view_);
  module_.Info(kStartWriting, text, nullptr);
  added_ = 0;
  return 0;
}

int EventsFileWriter::Add(const OccultationEvent& e) {
  if (result_ != 0) return result_;
  // Read back as a reader will read it, as Run does: one the readers would
  // refuse is left out, and said.
  RecordBytes bytes;
  EncodeEvent(e, &bytes);
  RecordReader back(bytes.Bytes().data(), bytes.Bytes().size());
  OccultationEvent copy;
  const std::string why = ReadEvent(back, kEventsFileVersion, &copy);
  if (!why.empty()) {
    std::string name = e.AsteroidName.substr(0, 64);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    char text[kLineBufferSize];
    std::snprintf(text, sizeof text, "Event of (%d) %s on %s from %s left out of the file: %s.\n",
                  e.AsteroidID, name.c_str(), StarIdText(e.Star).c_str(),
                  IsoDateTime(e.BeginOccTime).c_str(), why.c_str());
    module_.Warning(ZEDModule::kDetailOnly, text, nullptr);
  } else if (!file_->Write(bytes.Bytes().data(), bytes.Bytes().size())) {
    module_.Error(kCantWriteEvent, nullptr, nullptr);
    result_ = kCantWriteEvent;
    module_.FileError(path_, file_->Error().c_str());
    module_.Message(kWriteEnd, nullptr, nullptr);
    module_.Info(kFileWritten, "0 records.\n", nullptr);
    return result_;
  } else {
    ++written_;
  }
  if (added_ % kProgressEvery == 0) module_.Message(kWriteMark, nullptr, nullptr);
  ++added_;
  return 0;
}

int EventsFileWriter::End() {
  if (result_ != 0) return result_;
  RecordBytes bytes;
  PutHeader(&module_, written_, &bytes);
  // The count is the header's last field.
  const size_t at = bytes.Bytes().size() - sizeof(int32_t);
  if (!file_->WriteAt(at, bytes.Bytes().data() + at, sizeof(int32_t)) || !file_->Commit()) {
    module_.Error(kCantWriteEvent, nullptr, nullptr);
    result_ = kCantWriteEvent;
    module_.FileError(path_, file_->Error().c_str());
  }
  module_.Message(kWriteEnd, nullptr, nullptr);
  char text[kLineBufferSize];
  std::snprintf(text, sizeof text, "%d records.\n", result_ == 0 ? written_ : 0);
  module_.Info(kFileWritten, text, nullptr);
  return result_;
}
