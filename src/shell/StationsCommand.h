// `umbracast --stations`: a team's station plan for one event.
#pragma once

/// umbracast --stations EVENTS ASTEROID [YYYY-MM-DD | YYYY-MM-DDTHH:MM[:SS]] [--star ID]
/// --count N [--site NAME LON LAT HEIGHT_M TRAVEL_KM]... [--output PREFIX]
/// [--ephemeris FILE] [--names FILE]: the plan on standard output and in
/// PREFIX.txt, PREFIX.csv and PREFIX.kml. 0; 1 for a wrong command line; 2 when
/// a file cannot be read or written, the event is not one of the file's or its
/// shadow never meets the ground.
int StationsCommand(int argc, char** argv);
