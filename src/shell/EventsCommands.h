// `umbracast --export` and `umbracast --list`: the events of a run for other
// tools and for a first look, without a sites file.
#pragma once

#include <string>

#include "ephem/JplEphemeris.h"

class UMRunData;

/// umbracast --export FORMAT EVENTS OUT [--ephemeris FILE] [--names FILE]
/// [--coastlines FILE] (FORMAT csv, json, sqlite or html). 0; 1 for a wrong command line; 2 when
/// the events file cannot be read or the output written (which then keeps what it held).
int ExportCommand(int argc, char** argv);

/// umbracast --list EVENTS [--near LON LAT KM] [--from YYYY-MM-DD] [--to YYYY-MM-DD]
/// [--brighter MAG] [--ephemeris FILE] [--names FILE]: one line an event. 0, 1 or 2.
int ListCommand(int argc, char** argv);

/// umbracast --import xml FEED EVENTS [--ephemeris FILE]: the events of a feed of
/// occultation elements as an events file, written whole or not at all. 0; 1
/// for a wrong command line; 2 when the feed is damaged (the event, element
/// and field named) or the file cannot be written.
int ImportCommand(int argc, char** argv);

/// umbracast --path-table EVENTS ASTEROID [YYYY-MM-DD] [--step DEG | --step-km KM] [--csv]
/// [--ephemeris FILE]: the path table of one event on standard output. 0; 1
/// for a wrong command line; 2 when the file or the ephemeris cannot be read
/// or the event is not one of the file's.
int PathTableCommand(int argc, char** argv);

/// The events of the file, every one whatever its date; the reader's progress
/// lines are shown only when it fails (false).
bool ReadEventsFile(const char* path, UMRunData* store);

/// The ephemeris at `path` when it was given or is there (a missing optional
/// one leaves *out null): false, with the line said, when it cannot be opened.
bool OpenEphemerisFile(const std::string& path, bool given, EphemerisHandle* out);
