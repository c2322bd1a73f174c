// The occultation-elements XML that observers' planning programs and the
// prediction feeds exchange: one <Event> per event, each child one line of
// comma-separated values whose meaning is by position (the README's
// file-formats page gives every field), and last this program's <uc:Facts> of
// what the format has no field for (catalogs/ElementsFeed.h).
#pragma once

#include <string>
#include <vector>

struct ExportRow;

/// The file of the rows' events; `computed_mjd` is written as the day the
/// predictions were computed (<ID>).
std::string ElementsXml(const std::vector<ExportRow>& rows, double computed_mjd);
