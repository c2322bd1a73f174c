// `umbracast --reduce`: the observers' reports of one event turned into chords
// on the fundamental plane and the asteroid's fitted profile.
#pragma once

/// umbracast --reduce OBSERVATIONS EVENTS ASTEROID [YYYY-MM-DD] [--output PREFIX]
/// [--model ellipse|circle|centre] [--diameter-km D] [--ephemeris FILE]: the
/// fit on standard output and in PREFIX.txt, the chords in PREFIX-chords.csv,
/// the profile plot in PREFIX.png and PREFIX.svg. 0; 1 for a wrong command
/// line; 2 when an input cannot be read, the event is not one of the file's,
/// nothing can be fitted or an output cannot be written.
int ReduceCommand(int argc, char** argv);
