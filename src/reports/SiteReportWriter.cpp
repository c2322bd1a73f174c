#include "reports/SiteReportWriter.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "base/FileBase.h"
#include "base/ReplacingFile.h"
#include "base/RunLog.h"
#include "catalogs/SiteRecord.h"
#include "catalogs/UncertaintySource.h"
#include "config/UMParameterView.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "reports/FinderChart.h"
#include "reports/ObserverTexts.h"
#include "reports/PathKml.h"
#include "reports/PathMap.h"
#include "reports/PathTable.h"
#include "reports/ReportParts.h"
#include "reports/SiteCalendar.h"
#include "reports/SiteReportFormats.h"
#include "reports/TextEscapes.h"
#include "starcat/FieldStars.h"

namespace {

const char* const kMessages[] = {
    "No error\n",
    "Can't create position file.\n",
    "Can't write header.\n",
    "Can't write event.\n",
    "Start writing positions file.",
    "Position files has been written.",
    "*",
    "\n",
    "No report of this run was written: every file of an earlier run is as it was.\n",
};
enum {
  kCantCreate = 1,
  kCantWriteEvent = 3,
  kStart = 4,
  kDone = 5,
  kMark = 6,
  kEnd = 7,
  kNoneWritten = 8
};

}  // namespace

SiteReportWriter::SiteReportWriter(UMEventPosWriterView* view, std::vector<std::string> inputs)
    : inputs_(std::move(inputs)), module_("UMModuleEventPosWriter", view, kMessages), view_(view) {}

SiteReportWriter::~SiteReportWriter() = default;

int SiteReportWriter::Run(UMRunData* store) {
  names_ = store->Names()->Count() > 0 ? store->Names() : nullptr;
  if ((view_->PathFiles() & kMapFiles) && !coastlines_) {
    // The maps are drawn without coastlines when the file is missing; a damaged one fails.
    const std::string path = view_->CoastlineFilePath();
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
      auto coastlines = std::make_unique<Coastlines>();
      if (const Status read = coastlines->Read(path); !read.ok()) {
        module_.Error(kCantCreate, (read.RunText() + "\n").c_str(), nullptr);
        return kCantCreate;
      }
      coastlines_ = std::move(coastlines);
    } else {
      LogPrintf("WARNING: no coastlines file %s: the maps show the grid only\n", path.c_str());
      LogFlush();
    }
  }
  char program[kLineBufferSize] = "";
  module_.GetRoot()->GetProgramVersion(program);
  SiteList* sites = store->Sites();
  char text[64];
  std::snprintf(text, sizeof text, "%d records.\n", sites->Count());
  module_.Info(kStart, text, nullptr);
  staged_.clear();
  written_.clear();
  set_failure_ = 0;
  // A site whose reports failed fails the run, and the whole run's set with it:
  // a set of sites of this period beside others of the last is no run's.
  bool written = true;
  for (int i = 0; i < sites->Count() && written; ++i) {
    SiteRecord* site = sites->Item(i);
    if (WriteSite(site, store->SiteEntries()->OfSite(site), program) != 0) {
      module_.Error(kCantWriteEvent, nullptr, nullptr);
      written = false;
    }
    module_.Message(kMark, nullptr, nullptr);
  }
  module_.Message(kEnd, nullptr, nullptr);
  const int result = CommitSet(written);
  if (result == 0) module_.Info(kDone, text, nullptr);
  return result;
}

int SiteReportWriter::CommitSet(bool written) {
  std::vector<ReplacingFile*> files;
  for (const auto& file : staged_) files.push_back(file.get());
  Status committed;
  if (written) committed = ReplacingFile::CommitAll(files.data(), files.size());
  // Every temporary of the set left is removed with its file.
  staged_.clear();
  if (written && committed.ok()) return 0;
  if (!committed.ok()) {
    module_.Error(kCantWriteEvent, nullptr, nullptr);
    module_.FileError(committed.file.c_str(), committed.cause.c_str());
  }
  module_.Error(kNoneWritten, nullptr, nullptr);
  return kCantWriteEvent;
}

int SiteReportWriter::WriteSite(SiteRecord* site, std::vector<SiteEntry*> entries,
                                const char* program) {
  if (entries.empty()) {
    LogPrintf("WARNING: position %s has no events\n", site->SiteName.c_str());
    LogFlush();
    return 0;
  }
  // The name becomes a file name: it must not lead out of the working folder.
  if (!IsSafeFileName(site->SiteName)) {
    char detail[2 * kLineBufferSize];
    std::snprintf(detail, sizeof detail, "Position %s: the name cannot name a file.\n",
                  site->SiteName.c_str());
    module_.Error(kCantCreate, detail, nullptr);
    return kCantCreate;
  }
  static const struct {
    uint32_t bit;
    const char* extension;
  } kFormats[] = {{kTextReport, "txt"}, {kLatexReport, "ltx"}, {kHtmlReport, "htm"}};
  for (const auto& format : kFormats) {
    if (!(site->OutputTypes & format.bit)) continue;
    std::string content;
    if (format.bit == kTextReport) {
      content = TextReport(Context(), site, entries, program);
    } else if (format.bit == kLatexReport) {
      content = LatexReport(Context(), site, entries, program);
    } else if (view_->ObserverReport() != 0) {
      content = HtmlReport(Context(), site, entries, program);
    } else {
      // The charset: site names are UTF-8. The title names the site and the period.
      content = "<HTML>\n<HEAD>\n<META charset=\"utf-8\">\n<TITLE>" + HtmlTitle(Context(), *site) +
                "</TITLE>\n</HEAD>\n<BODY>\n<PRE>\n" +
                HtmlEscape(TextReport(Context(), site, entries, program)) +
                "</PRE>\n</BODY>\n</HTML>\n";
    }
    if (const int written = WriteFile(site->SiteName + "." + format.extension, content))
      return written;
  }
  if (view_->PathFiles() & kCalendarFiles) {
    // In time order, whatever the last table's sort.
    std::vector<SiteEntry*> by_time = entries;
    SortEntries(by_time.data(), static_cast<int>(by_time.size()), kSortByTime);
    std::vector<std::string> names;
    for (const SiteEntry* entry : by_time)
      names.push_back(StarDesignation(Context(), *entry->Event));
    const std::string ics = SiteCalendar(*site, by_time, names, program);
    if (const int written = WriteFile(site->SiteName + ".ics", ics, false)) return written;
  }
  for (const SiteEntry* entry : entries) {
    if (view_->PathFiles() & kChartFiles) {
      if (const int written = WriteChart(*site, *entry)) return written;
    }
    if (!entry->Event->Ground) continue;
    const std::string stem = PathFileStem(*site, *entry);
    if (view_->PathFiles() & kPathTableFiles) {
      PathTable table;
      const Status made = PathTableOf(*entry->Event->Ground, view_->PathTableStep(),
                                      view_->PathTableStepKm(), &table);
      if (!made.ok()) {
        const double km = view_->PathTableStepKm();
        const std::string why = (km > 0.0 ? Formatted("PathTableStepKm %g", km)
                                          : Formatted("PathTableStep %g", view_->PathTableStep())) +
                                ": " + made.cause + "; not written";
        module_.FileError((stem + "-path.txt").c_str(), why.c_str());
        return kCantCreate;
      }
      const int text =
          WriteFile(stem + "-path.txt", PathTableText(table, ValidUtf8(MapTitle(*entry))));
      const int csv = WriteFile(stem + "-path.csv", PathTableCsv(table), false);
      if (text != 0) return text;
      if (csv != 0) return csv;
    }
    if (view_->PathFiles() & kKmlFiles) {
      const int written = WriteFile(
          stem + ".kml", PathKml(*site, *entry, StarDesignation(Context(), *entry->Event)), false);
      if (written != 0) return written;
    }
    if (view_->PathFiles() & kMapFiles) {
      const MapPictures map = DrawPathMap(*site, *entry, coastlines_.get(), MapTextsOf(*entry));
      if (const int written = WritePictures(stem, map.svg, map.png)) return written;
    }
  }
  return 0;
}

int SiteReportWriter::WriteChart(const SiteRecord& site, const SiteEntry& entry) {
  const OccultationEvent& e = *entry.Event;
  FinderChartSpec request;
  request.RaDeg = e.StarRA * kRadToDeg;
  request.DecDeg = e.StarDec * kRadToDeg;
  request.Mirror = view_->ChartMirror() != 0;
  if (const Status found =
          FieldStarsAround(view_->StarCatalogFilePath(), request.RaDeg, request.DecDeg,
                           kChartReachDeg, JulianYearOfMjd(e.BeginOccTime), &request.Stars);
      !found.ok()) {
    module_.Error(kCantCreate, ("finder chart: " + found.Text() + "\n").c_str(), nullptr);
    return kCantCreate;
  }
  request.Title = ValidUtf8(MapTitle(entry));
  // The id alone beside the ring (the heading names the star in full): a long
  // designation would run past the narrow field's edge.
  request.TargetLabel = ValidUtf8(Formatted("%s V %.2f", StarIdText(e.Star).c_str(), e.Mv * 0.01));
  request.Track = AsteroidTrack(e);
  const ChartPictures chart = DrawFinderChart(request);
  return WritePictures(PathFileStem(site, entry) + "-chart", chart.svg, chart.png);
}

int SiteReportWriter::WritePictures(const std::string& stem, const std::string& svg,
                                    const std::string& png) {
  for (const auto& [extension, bytes] :
       {std::make_pair(".svg", &svg), std::make_pair(".png", &png)}) {
    // A picture cairo could not draw is a failed write, never an empty file.
    if (bytes->empty()) {
      module_.Error(kCantWriteEvent, nullptr, nullptr);
      module_.FileError((stem + extension).c_str(), "the picture could not be drawn");
      return kCantWriteEvent;
    }
    if (const int written = WriteFile(stem + extension, *bytes, false)) return written;
  }
  return 0;
}

std::string SiteReportWriter::MapTitle(const SiteEntry& entry) const {
  const OccultationEvent& e = *entry.Event;
  char text[512];
  std::snprintf(
      text, sizeof text, "(%d) %s occults %s (mag %.2f), %s UT", e.AsteroidID,
      TrimmedName(e.AsteroidName).c_str(), StarText(e.Star, StarDesignation(Context(), e)).c_str(),
      e.Mv * 0.01,
      DateString(entry.LocalValid ? entry.ClosestTime : entry.NearestTime, DateHourMinSec).c_str());
  return text;
}

MapTexts SiteReportWriter::MapTextsOf(const SiteEntry& entry) const {
  // cairo draws UTF-8 only: a broken name would blank the whole map.
  MapTexts texts{ValidUtf8(MapTitle(entry)), ValidUtf8(MapSubtitle(entry)), {}, {}};
  // The site's own circumstances first, on a line of their own (the
  // subtitle's line has no room for them).
  texts.notes.push_back(ValidUtf8(
      Formatted("%s: closest %s, %s (%.1f km across the shadow), probability %.1f%%%s%s",
                entry.Site->SiteName.c_str(), AtSiteTimeText(entry).c_str(),
                SideText(entry).c_str(), entry.LocalValid ? entry.PlaneDistance : entry.Distance,
                entry.Probability, entry.Inside ? ", disappearance " : "",
                entry.Inside ? (TimeOfDay(entry.DisappearTime) + " UT").c_str() : "")));
  // The sizes that say whether the star vanishes at once.
  const SizeTexts sizes = SizesOf(entry);
  char note[256];
  std::snprintf(note, sizeof note,
                "Asteroid %.3f AU away, %.1f mas across; star %s mas, %s km at the asteroid, "
                "fade %s s",
                entry.AsteroidDistanceAu, entry.AsteroidDiameterMas, sizes.star_mas.c_str(),
                sizes.star_km.c_str(), sizes.fade_s.c_str());
  texts.notes.push_back(note);
  texts.notes.push_back(ValidUtf8(LightAndPlaceText(entry)));
  if (!entry.Event->OrbitSource.empty())
    texts.notes.push_back(ValidUtf8("Imported prediction (orbit " + entry.Event->OrbitSource +
                                    "): drawn here from its elements."));
  if (entry.Event->UncertaintySource == kUncertaintyPlaceholder)
    texts.warnings.push_back(
        "The path uncertainty is a placeholder (no observations behind it): the 1- and 3-sigma "
        "lines and the probability are not measured.");
  if (entry.GradualFade) texts.warnings.push_back("Gradual fade: " + GradualFadeText(entry) + ".");
  if (const std::string d = DoubleStarText(*entry.Event); !d.empty())
    texts.warnings.push_back("Double star: " + d + ".");
  for (std::string w : SkyWarnings(entry)) {
    w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    texts.warnings.push_back(w + ".");
  }
  return texts;
}

std::string SiteReportWriter::MapSubtitle(const SiteEntry& entry) const {
  const OccultationEvent& e = *entry.Event;
  return Formatted("Path %.0f km wide, 1 sigma %.0f km across it; drop %.1f mag, up to %.1f s.",
                   e.Diameter, e.PathUncertainty, e.Drop, e.Duration);
}

int SiteReportWriter::WriteFile(const std::string& path, const std::string& content, bool text) {
  // Once a file of the set failed, the set is lost: nothing more is written.
  if (set_failure_ != 0) return set_failure_;
  // A report never replaces what the run reads, nor another site's report.
  const char* clash = nullptr;
  for (const std::string& input : inputs_)
    if (SameFile(path, input)) clash = "an input file of the run";
  for (const std::string& report : written_)
    if (SameFile(path, report)) clash = "the report of another site of the same name";
  if (clash != nullptr) {
    module_.Error(kCantCreate, nullptr, nullptr);
    module_.FileError(path.c_str(),
                      (std::string("not written: it would replace ") + clash).c_str());
    return set_failure_ = kCantCreate;
  }
  auto file = std::make_unique<ReplacingFile>(path);
  if (!file->Open()) {
    module_.Error(kCantCreate, nullptr, nullptr);
    module_.FileError(path.c_str(), file->Error().c_str());
    return set_failure_ = kCantCreate;
  }
  // Completed (closed) now, renamed with the rest of the set by CommitSet.
  const bool written =
      text ? file->WriteText(content) : file->Write(content.data(), content.size());
  if (!written || !file->Complete()) {
    module_.Error(kCantWriteEvent, nullptr, nullptr);
    module_.FileError(path.c_str(), file->Error().c_str());
    return set_failure_ = kCantWriteEvent;
  }
  staged_.push_back(std::move(file));
  written_.push_back(path);
  return 0;
}
