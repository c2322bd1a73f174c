// The binary events file (little-endian, packed): the hand-over between runs.
//   header: uint32 0x0F0F0F0F, int32 L, L characters of the writing program's
//           short version, int32 version (1 or 2), int32 record count N
//   record: int32 AsteroidID, int32 K, K characters of the name, 9 doubles
//           (Diameter .. A), uint8 Catalogue, int32 StarNumber, int16 Mv,
//           int16 ChebDegree n, 3 x (n+1) doubles, 3 doubles (DeltaT,
//           BeginOccTime, EndOccTime), int32 Central, 9 doubles (Duration ..
//           PathUncertainty)
//   version 2 adds to each record: uint16 E, then E bytes of which this
//           program writes and reads uint8 UncertaintySource and float32
//           StarBMinusV (NaN: unknown), and, when the star has a catalogue
//           number, flags or a position error (E = 19), uint8 star id kind,
//           uint64 star number, uint8 StarFlags, float32 StarSigmaMas (NaN:
//           unknown), then (E = 35) float64 AlongTrackSigmaKm and float64
//           PlaneSpeedKmS (NaN: unknown); readers skip the bytes they do not know, so that later
//           fields can follow. A star of another kind than the 27-byte
//           catalog's has catalogue 0 and its number's low 32 bits in the
//           record's Catalogue and StarNumber.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/FileBase.h"
#include "base/ZEDModule.h"

class EventData;
class ReplacingFile;
struct OccultationEvent;
class UMEventDataReaderView;
class UMEventDataWriterView;

constexpr uint32_t kEventsFileDescriptor = 0x0F0F0F0F;
/// The version written; every version from the first is read.
constexpr int32_t kEventsFileVersion = 2;

/// What makes a stored event unusable (a field that is not finite, times outside
/// years 1 to 4600, an end before the begin, a span over one day, a star place
/// that is no angle), or an empty text for a sound one.
std::string CheckEvent(const OccultationEvent& e);

/// True when the event [begin, end] touches the range [range_start, range_end].
bool EventDateFilter(double range_start_ut, double range_end_ut, double begin_ut, double end_ut);

/// Reads an events file into the event list: in a report run the events that
/// overlap the project's period, in a calculation every event (so that the file
/// it writes keeps them). 0, 1 cannot open, 6 bad header, 7 bad record.
class EventsFileReader {
 public:
  EventsFileReader(UMEventDataReaderView* view, const char* path);
  int Run(EventData* store);

  // One record at a time, in memory that does not grow with the file (the
  // commands that stream): Open, then Next until done; said as Run says it.
  /// Opens the file and reads its header: 0 with the records it announces, or
  /// Run's code (1 cannot open, 6 bad header).
  int Open(int32_t* count);
  /// The next record: 0 with *done false, 0 with *done true after the last,
  /// 7 for a damaged record (no more follow).
  int Next(OccultationEvent* event, bool* done);
  /// Where the record the last Next read begins, for ReadAt.
  uint64_t LastOffset() const { return offset_; }
  /// The record at a byte offset a Next gave: 0, or 7 when none is readable there.
  int ReadAt(uint64_t offset, OccultationEvent* event);
  void Close();
  /// Run without a store: every record the period keeps is given to `visit`
  /// with its offset, one at a time, and said as Run says it (a false from
  /// `visit` stops the read, code 0). The file stays open for ReadAt.
  int Scan(const std::function<bool(OccultationEvent&&, uint64_t offset)>& visit);
  /// After Open: the rest of the records, as Run reads them, each of the period
  /// (every one in a calculation) handed to `keep` in the file's order; then
  /// what Run says at its end. Run's code.
  int ReadRest(const std::function<void(OccultationEvent&&)>& keep);

 private:
  // Scan and ReadRest after Open: each record the period keeps to `visit`.
  int ScanRest(const std::function<bool(OccultationEvent&&, uint64_t offset)>& visit);
  int ReadHeader(int32_t* count);
  ZEDTableModule module_;
  BinaryInputFile file_;
  UMEventDataReaderView* view_;
  int32_t version_ = kEventsFileVersion;  // of the file being read
  int32_t count_ = 0, read_ = 0;
  uint64_t offset_ = 0;
};

/// Writes the frozen event list: in a report run the events that overlap the
/// project's period, in a calculation all of them.
/// The file is written beside the target under a temporary name and renamed over
/// it only when complete, so a failed write leaves the previous file as it was.
/// 0, 1 cannot create, 2 header, 3 record.
class EventsFileWriter {
 public:
  EventsFileWriter(UMEventDataWriterView* view, const char* path);
  ~EventsFileWriter();
  int Run(EventData* store);

  // Event by event, as Run writes a calculation's list (a merge that streams):
  // Begin with the number of events that will be given (said as Run says its
  // list's), Add each in the order of the file, End; the header's count is
  // the events written, set at the end. The target is replaced by End only.
  /// 0, or Run's code (1 cannot create, 2 header).
  int Begin(int32_t given);
  /// 0, or 3 when the event cannot be written (nothing more is).
  int Add(const OccultationEvent& event);
  /// 0 with the file in place of the target, or 3.
  int End();

 private:
  ZEDTableModule module_;
  char path_[kLineBufferSize];
  UMEventDataWriterView* view_;
  // Of Begin, Add and End.
  std::unique_ptr<ReplacingFile> file_;
  int given_ = 0, added_ = 0, written_ = 0, result_ = 0;
};
