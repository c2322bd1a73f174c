// What a stage prints when the ephemeris has failed one of its calculations:
// the run's fixed line "JPL_ERR", to the run log, after which the calculation
// goes on with the zeros it was given. The numerics return a Status and print
// nothing; the stages that called them report it here.
#pragma once

/// Writes "JPL_ERR\n" to this thread's log and flushes it.
void ReportEphemerisFailure();
