// ET - UT (TT - UT): the one clock of the program. The orbit integration, the
// shadow's geometry and the events file all take it from DeltaTAt, so that the
// asteroid is placed at the instant at which the Earth is turned.
#pragma once

/// Where a value of ET - UT came from.
enum class DeltaTSource {
  kTable,        // the published TT - UT1 (USNO, McCarthy and Babcock 1986), 1825.0 to 1972
  kGiven,        // the project's ET_UT
  kLeapSeconds,  // TT - UTC from the leap seconds, UT1 - UTC taken as 0
  kHeld,         // after the leap-second table: its last TT - UTC, held (extrapolated)
  kLongTerm,     // Espenak & Meeus (2006) polynomials before 1825 or after 2050
};

struct DeltaT {
  double seconds = 0;
  DeltaTSource source = DeltaTSource::kTable;
  /// True where the value is a guess about the Earth's future rotation.
  bool extrapolated = false;
};

/// ET - UT in seconds at mjd_ut (MJD, UT). From 1825.0 to 1972 January 1 the
/// published TT - UT1 (PublishedTtMinusUt1); elsewhere `given_seconds` when it is
/// finite (the project's ET_UT), or else: from 1972 to the end of the
/// leap-second table (ERFA's eraDat) TT - UTC = 32.184 s + (TAI - UTC), since
/// the program's UT is UTC there (TT - UT1 adds UTC - UT1, which the leap
/// seconds keep within 0.9 s); after it the last TT - UTC held to 2050, then
/// the long-term expression of Espenak and Meeus (Five Millennium Canon of
/// Solar Eclipses, NASA/TP-2006-214141), which also serves before 1825.
DeltaT DeltaTAt(double mjd_ut, double given_seconds);

/// The published TT - UT1 (s) at mjd_ut, linear between the half-year rows of
/// the U.S. Naval Observatory's historic Delta T (McCarthy and Babcock 1986),
/// 1825.0 to 1972.0; false (and *seconds untouched) before 1825.0 and from
/// 1972 January 1, 0h UTC, on (the leap seconds' era).
bool PublishedTtMinusUt1(double mjd_ut, double* seconds);

/// The long-term expression alone (seconds) for a decimal year.
double DeltaTEspenakMeeus(double year);

/// A line for the log: the value and where it came from.
const char* DeltaTSourceText(DeltaTSource source);
