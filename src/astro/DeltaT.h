// ET - UT (TT - UT1) where the program's built-in table has no value: from the
// leap seconds where they hold, and a published long-term expression elsewhere.
#pragma once

/// Where a value of ET - UT came from.
enum class DeltaTSource {
  kTable,        // the built-in 25-year polynomials (1825.0 to 2000.0)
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

/// ET - UT in seconds at mjd_ut (MJD, UT). The built-in table from 1825.0 to
/// 2000.0 (its continuation to 2005 drifts 9 s away from the observed values);
/// elsewhere `given_seconds` when it is finite (the project's ET_UT), or else:
/// from 1972 to the end of the leap-second table (ERFA's eraDat) TT - UTC =
/// 32.184 s + (TAI - UTC), UT1 - UTC taken as 0 (it stays within 0.9 s); after
/// it the last TT - UTC held to 2050, then the long-term expression of Espenak
/// and Meeus (Five Millennium Canon of Solar Eclipses, NASA/TP-2006-214141),
/// which also serves before 1825.
DeltaT DeltaTAt(double mjd_ut, double given_seconds);

/// The long-term expression alone (seconds) for a decimal year.
double DeltaTEspenakMeeus(double year);

/// A line for the log: the value and where it came from.
const char* DeltaTSourceText(DeltaTSource source);
