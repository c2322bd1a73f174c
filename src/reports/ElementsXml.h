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
/// predictions were computed (<ID>). A value outside what the import reads
/// (catalogs/ElementsFeed.h) is written as its field's unknown, never `inf` or
/// `nan`; an event whose elements cannot be written so (its path has no length
/// or cannot be read, its year or its axis is outside the format's) is left out
/// and said in `left_out` ("(319) Leona on 2023-12-12T01:16:58Z not exported:
/// ...").
std::string ElementsXml(const std::vector<ExportRow>& rows, double computed_mjd,
                        std::vector<std::string>* left_out = nullptr);
/// ElementsXml's parts, for a file written event by event: the head, one
/// row's <Event> (empty, with *left_out the line said, for one left out;
/// *left_out empty otherwise), and the tail.
std::string ElementsXmlHead();
std::string ElementsXmlEvent(const ExportRow& row, double computed_mjd, std::string* left_out);
std::string ElementsXmlTail();
