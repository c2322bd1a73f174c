// The three formats of a site's report, each from the site's accepted entries
// in the order given: a text table, a LaTeX document, an HTML page.
#pragma once

#include <string>
#include <vector>

#include "reports/ReportParts.h"

struct SiteEntry;
struct SiteRecord;

std::string TextReport(const ReportContext& report, SiteRecord* site,
                       std::vector<SiteEntry*>& entries, const char* program);
std::string LatexReport(const ReportContext& report, SiteRecord* site,
                        std::vector<SiteEntry*>& entries, const char* program);
/// The page of tables, with the local circumstances and maps (ObserverReport 1).
std::string HtmlReport(const ReportContext& report, SiteRecord* site,
                       std::vector<SiteEntry*>& entries, const char* program);
/// The columns of the local circumstances and the star's names (no line end).
std::string ObserverColumns(const ReportContext& report, const SiteRecord& site,
                            const SiteEntry& entry);
