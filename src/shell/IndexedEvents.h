// `umbracast --index`: the index beside an events file (events/EventsIndex),
// its ground tracks computed on every core; and the reading of only the
// records an index names for a place, for --list and --export --near.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// umbracast --index EVENTS [--ephemeris FILE] [--threads N]: writes EVENTS.idx.
/// 0; 1 for a wrong command line; 2 when the events or the ephemeris cannot be
/// read or the index written (which then keeps what it held).
int IndexCommand(int argc, char** argv);

/// The index of an events file: the file's name and ".idx".
std::string IndexPathOf(const std::string& events_path);

enum class IndexedRead { kNoIndex, kRead, kFailed };

/// With an index beside `events_path`: the offsets of the records that may
/// pass within km of the place (in the file's order), *total the file's count;
/// kFailed, with the error said, for an index that is stale or damaged. kNoIndex
/// without one (said for a file of more than 10,000 events, where reading every
/// one takes a while).
IndexedRead IndexedNearOffsets(const std::string& events_path, double lon_deg, double lat_deg,
                               double km, std::vector<uint64_t>* offsets, uint32_t* total);
