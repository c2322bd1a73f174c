// What a stage prints when the ephemeris has failed one of its calculations:
// the run's fixed line "JPL_ERR", to the run log, after which the calculation
// goes on with the zeros it was given. The numerics return a Status and print
// nothing; the stages that called them report it here. A failure because the
// file is damaged (a record found bad where it was used) is no line here: the
// run stops on it and says it once, naming the file and the record.
#pragma once

struct JplEphemeris;

/// Writes "JPL_ERR\n" to this thread's log and flushes it, unless `ephemeris`
/// (may be null) found a damaged record.
void ReportEphemerisFailure(const JplEphemeris* ephemeris);
