// A station plan as observers take it: a text table, a CSV file and a KML
// file of the fence lines with the path's central line and limits.
#pragma once

#include <string>

struct GroundPath;
struct OccultationEvent;
struct StationPlan;

/// The plan's heading: "(319) Leona occults HIP 27989 Betelgeuse (mag 0.45), 2023/12/12 01:09:10
/// UT".
std::string StationPlanHeading(const OccultationEvent& event, const std::string& star);

/// The text table: the heading, the rule's figures, one row a station.
std::string StationPlanText(const StationPlan& plan, const std::string& heading);

/// RFC 4180, CR LF: a header, one row a station.
std::string StationPlanCsv(const StationPlan& plan);

/// KML 2.2: every station's fence line and its suggested point, and the
/// path's central line, edges and 1-sigma limits where the star is up.
std::string StationPlanKml(const StationPlan& plan, const std::string& heading,
                           const GroundPath& path);
