// `umbracast --astrometry`: the astrometric place of an observed occultation
// from the measured shadow's offset, in ADES, and the orbit it corrects as an
// updates file the next run reads.
#pragma once

/// umbracast --astrometry EVENTS ASTEROID [DAY | INSTANT] --offset X Y SX SY [CORR]
/// [--time YYYY-MM-DDTHH:MM:SS] [--star ID] [--orbit FILE] [--output PREFIX]
/// [--ast-cat CODE] [--ephemeris FILE]: writes PREFIX.txt, PREFIX.psv and
/// PREFIX-orbit.json (a covariance) or PREFIX-orbit.txt (a flagged shift). 0;
/// 1 for a wrong command line; 2 when a file cannot be read or written, the
/// event is not one of the file's, or the orbit cannot be corrected.
int AstrometryCommand(int argc, char** argv);
