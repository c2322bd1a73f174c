// umbracast-stars: converts the star catalogs observers use into the catalog
// umbracast reads, and looks stars up in it.
//   convert --format FORMAT --output OUT [--max-mag M] INPUT...
//   find FILE RA_DEG DEC_DEG RADIUS_ARCSEC [--epoch YEAR]
//   info FILE
//   chart ... (shell/ChartCommand: it draws with the reports' charts)
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

/// Runs one command; the exit status (0 done, 1 failed, 2 bad usage).
int RunStarsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The usage lines of `chart`, which the application runs (shell/ChartCommand).
extern const char kStarsChartUsage[];
