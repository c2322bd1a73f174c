#include "shell/ChartCommand.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "astro/Constants.h"
#include "base/ReplacingFile.h"
#include "base/RunLog.h"
#include "config/TextFields.h"
#include "events/EventsFile.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "reports/FinderChart.h"
#include "reports/ReportParts.h"
#include "reports/TextEscapes.h"
#include "shell/EventChoice.h"
#include "shell/UMProject.h"
#include "starcat/FieldStars.h"
#include "starcat/StarId.h"
#include "starsources/StarsCommand.h"

namespace {

int Usage(std::ostream& err, const std::string& why) {
  err << "umbracast-stars: " << why << "\nusage:\n" << kStarsChartUsage;
  return 2;
}

// The SVG and the PNG together or neither (an SVG beside an older PNG is no
// one chart); a failure names the file and why.
bool WritePictures(const std::string& output, const ChartPictures& chart, std::ostream& err) {
  ReplacingFile svg(output + ".svg"), png(output + ".png");
  const std::pair<ReplacingFile*, const std::string*> files[] = {{&svg, &chart.svg},
                                                                 {&png, &chart.png}};
  for (const auto& [file, bytes] : files) {
    if (bytes->empty()) {
      err << "umbracast-stars: cannot write " << file->Target() << ": the chart could not be drawn"
          << (chart.error.empty() ? "" : " (" + chart.error + ")") << "\n";
      return false;
    }
    if (!file->Open() || !file->Write(bytes->data(), bytes->size())) {
      err << "umbracast-stars: cannot write " << file->Target() << ": " << file->Error() << "\n";
      return false;
    }
  }
  ReplacingFile* const both[] = {&svg, &png};
  if (const Status committed = ReplacingFile::CommitAll(both, 2); !committed.ok()) {
    err << "umbracast-stars: cannot write " << committed.file << ": " << committed.cause << "\n";
    return false;
  }
  return true;
}

}  // namespace

int ChartCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  std::string output = "chart", events_path;
  double epoch = kCatalogEpochYear;
  bool have_epoch = false, mirror = false;
  long asteroid = 0;
  EventList::Choice choice;
  for (size_t k = 1; k < args.size(); ++k) {
    const std::string& a = args[k];
    if ((a == "--epoch" || a == "--output") && k + 1 >= args.size())
      return Usage(err, a + " needs a value");
    if (a == "--epoch") {
      if (!ParseDoubleField(args[++k].c_str(), &epoch) || epoch < 1900 || epoch > 2100)
        return Usage(err, "--epoch takes a Julian year from 1900 to 2100");
      have_epoch = true;
    } else if (a == "--output") {
      output = args[++k];
    } else if (a == "--mirror") {
      mirror = true;
    } else if (a == "--event") {
      // The event: its asteroid's number, and its day when the file holds more than one.
      double n = 0;
      if (k + 2 >= args.size() || !ParseDoubleField(args[k + 2].c_str(), &n) || n < 1 ||
          n != std::floor(n) || n > 2e9)
        return Usage(err, "--event needs an events file and an asteroid's number");
      events_path = args[k + 1];
      asteroid = static_cast<long>(n);
      k += 2;
      if (k + 1 < args.size() && args[k + 1].rfind("--", 0) != 0) {
        if (!ParseEventWhen(args[k + 1], &choice))
          return Usage(err, "--event's day is a date YYYY-MM-DD, not '" + args[k + 1] + "'");
        ++k;
      }
    } else if (a == "--star") {
      if (k + 1 >= args.size() || !ParseEventStar(args[k + 1], &choice))
        return Usage(err, "--star takes a star as observers write it (HIP 7558 B)");
      ++k;
    } else if (a.rfind("--", 0) == 0) {
      return Usage(err, "unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  FinderChartSpec request;
  request.Mirror = mirror;
  double ra = 0, dec = 0;
  if (!events_path.empty()) {
    if (positional.size() != 1 || have_epoch)
      return Usage(err, "chart --event needs FILE and no place or epoch of its own");
    UMProject project("");
    UMRunData store;
    std::string said;
    int result;
    {
      LogCapture capture(&said);
      EventsFileReader reader(project.EventDataReaderView(), events_path.c_str());
      result = reader.Run(&store);
    }
    if (result != 0) {
      err << said;
      return 1;
    }
    EventList* events = store.Events();
    events->FreezeEvents();
    const std::vector<const OccultationEvent*> found =
        events->EventsOf(static_cast<int32_t>(asteroid), choice);
    if (found.size() != 1) {
      err << "umbracast-stars: "
          << EventChoiceFailure(events_path, asteroid, choice, found,
                                "--event EVENTS.bin N YYYY-MM-DD (or YYYY-MM-DDTHH:MM), or "
                                "--star ID")
          << "\n";
      return 1;
    }
    const OccultationEvent& e = *found.front();
    EventFinderChartRequest(e, &request, &epoch);
    ra = request.RaDeg;
    dec = request.DecDeg;
  } else {
    if (positional.size() != 3 || !ParseDoubleField(positional[1].c_str(), &ra) ||
        !ParseDoubleField(positional[2].c_str(), &dec) || ra < 0 || ra >= 360 || dec < -90 ||
        dec > 90)
      return Usage(err, "chart needs FILE RA_DEG (0 to 360) DEC_DEG (-90 to 90), or FILE --event");
    request.Title =
        Formatted("Field of RA %.5f Dec %+.5f (degrees, ICRS, epoch %.2f)", ra, dec, epoch);
  }
  request.RaDeg = ra;
  request.DecDeg = dec;
  if (const Status found =
          FieldStarsAround(positional[0], ra, dec, kChartReachDeg, epoch, &request.Stars);
      !found.ok()) {
    err << "umbracast-stars: " << found.Text() << "\n";
    return 1;
  }
  if (events_path.empty()) {
    // The brightest star within 30" of the place is the target's label.
    request.TargetLabel = "the place asked for";
    for (const FieldStar& s : request.Stars) {
      const double d1 = dec * kDegToRad, d2 = s.DecDeg * kDegToRad;
      const double c = std::sin(d1) * std::sin(d2) +
                       std::cos(d1) * std::cos(d2) * std::cos((ra - s.RaDeg) * kDegToRad);
      if (c >= std::cos(30.0 / 3600.0 * kDegToRad)) {
        request.TargetLabel = Formatted("%s V %.2f", StarIdText(s.Id).c_str(), s.V);
        break;
      }
    }
  }
  request.Title = ValidUtf8(request.Title);
  const ChartPictures chart = DrawFinderChart(request);
  if (!WritePictures(output, chart, err)) return 1;
  auto limit = [&](int field) {
    const double v = ChartLimitingMagnitude(request, field);
    return std::isnan(v) ? std::string("none") : Formatted("V %.1f", v);
  };
  // The faintest drawn is not how deep the sky goes: the catalog's own counts say that.
  const double complete = CatalogCompleteness(request.Stars);
  out << "Wrote " << output << ".svg and " << output << ".png: the finding field shows stars to "
      << limit(0) << ", the narrow field"
      << (ChartFieldDeg(request, 1) > kNarrowFieldDeg
              ? Formatted(", widened to %.0f deg (30' holds only the target),",
                          ChartFieldDeg(request, 1))
              : std::string())
      << " to " << limit(1) << "; the catalog is "
      << (std::isnan(complete)
              ? Formatted("too sparse here to tell its completeness (%zu star%s around)",
                          request.Stars.size(), request.Stars.size() == 1 ? "" : "s")
              : Formatted("complete to about V %.1f here", complete))
      << "\n";
  return 0;
}
