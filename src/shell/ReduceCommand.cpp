#include "shell/ReduceCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "base/ReplacingFile.h"
#include "base/RunLog.h"
#include "catalogs/ObservationsFile.h"
#include "config/TextFields.h"
#include "engine/Chords.h"
#include "engine/ProfileFit.h"
#include "engine/Reduction.h"
#include "ephem/JplEphemeris.h"
#include "events/EventsFile.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "reports/ProfilePlot.h"
#include "reports/ReportParts.h"
#include "reports/TextEscapes.h"
#include "shell/EventChoice.h"
#include "shell/EventsCommands.h"
#include "starcat/StarId.h"

namespace {

int Fail(const std::string& line, int status) {
  LogPrintf("%s\n", line.c_str());
  LogFlush();
  return status;
}

const char* ResultName(ObservationResult r) {
  switch (r) {
    case ObservationResult::kPositive: return "positive";
    case ObservationResult::kMiss: return "miss";
    case ObservationResult::kClouded: return "clouded";
    case ObservationResult::kFailed: return "failed";
  }
  return "?";
}

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string Clock(double mjd) {
  int y, mo, d;
  double hours;
  CalendarFromMjd(mjd, &y, &mo, &d, &hours);
  const double seconds = std::round(hours * 3600.0 * 1000.0) / 1000.0;
  const int h = static_cast<int>(seconds / 3600), m = static_cast<int>((seconds - h * 3600) / 60);
  return Formatted("%02d:%02d:%06.3f", h, m, seconds - h * 3600 - m * 60);
}

}  // namespace

int ReduceCommand(int argc, char** argv) {
  auto usage = [&]() {
    return Fail(std::string("Usage: ") + (argv[0] ? argv[0] : "umbracast") +
                    " --reduce <observations.csv> <events.bin> <asteroid> [YYYY-MM-DD] "
                    "[--output PREFIX] [--model ellipse|circle|centre] [--diameter-km D] "
                    "[--ephemeris FILE]",
                1);
  };
  if (argc < 5) return usage();
  const std::string observations_path = argv[2], events_path = argv[3];
  double number = 0;
  if (!ParseDoubleField(argv[4], &number) || number <= 0 || number != std::floor(number))
    return Fail("--reduce takes an asteroid's number, not `" + std::string(argv[4]) + "`", 1);
  EventList::Choice choice;
  std::string day_given;  // the event's day or instant as given, for the astrometry's command
  std::string prefix = "profile", ephemeris_path = "unxp2000.405";
  ProfileOptions options;
  double diameter = std::nan("");
  for (int i = 5; i < argc; ++i) {
    const std::string option = argv[i];
    if (i == 5 && option.rfind("--", 0) != 0) {
      if (!ParseEventWhen(option, &choice))
        return Fail("the day is a date YYYY-MM-DD (or an instant YYYY-MM-DDTHH:MM)", 1);
      day_given = option;
    } else if (option == "--output" && i + 1 < argc) {
      prefix = argv[++i];
    } else if (option == "--model" && i + 1 < argc) {
      const std::string m = argv[++i];
      if (m == "ellipse")
        options.model = ProfileModel::kEllipse;
      else if (m == "circle")
        options.model = ProfileModel::kCircle;
      else if (m == "centre" || m == "center")
        options.model = ProfileModel::kCentre;
      else
        return Fail("--model takes ellipse, circle or centre, not `" + m + "`", 1);
    } else if (option == "--diameter-km" && i + 1 < argc) {
      if (!ParseDoubleField(argv[++i], &diameter) || !(diameter > 0 && diameter < 10000))
        return Fail("--diameter-km takes a diameter above 0 and below 10000 km", 1);
    } else if (option == "--ephemeris" && i + 1 < argc) {
      ephemeris_path = argv[++i];
    } else {
      Fail("Unknown or incomplete option `" + option + "`", 1);
      return usage();
    }
  }
  std::vector<Observation> all;
  if (const Status read = ReadObservationsCsv(observations_path, &all); !read.ok())
    return Fail("ERROR: " + read.Text(), 2);
  Status opened;
  EphemerisHandle ephemeris =
      OpenEphemerisHandle(ephemeris_path.c_str(), nullptr, nullptr, &opened);
  if (!ephemeris)
    return Fail("ERROR: --reduce needs the JPL ephemeris (" + ephemeris_path +
                    " here, or --ephemeris FILE): " + opened.RunText(),
                2);
  UMRunData store;
  if (!ReadEventsFile(events_path.c_str(), &store)) return 2;
  const std::vector<const OccultationEvent*> found =
      store.Events()->EventsOf(static_cast<int32_t>(number), choice);
  if (found.size() != 1)
    return Fail("ERROR: " + EventChoiceFailure(events_path, static_cast<long>(number), choice,
                                               found, "the day YYYY-MM-DD after the number"),
                2);
  const OccultationEvent& e = *found.front();
  options.diameter_km = std::isnan(diameter) ? e.Diameter : diameter;
  // The reports of this event: its asteroid, on a day its span touches.
  std::vector<Observation> reports;
  size_t others = 0;
  const std::string name = TrimmedName(e.AsteroidName);
  for (const Observation& o : all) {
    const bool same = o.asteroid_number != 0 ? o.asteroid_number == e.AsteroidID
                                             : TrimmedName(o.asteroid_name) == name;
    const bool day = o.event_day_mjd <= e.EndOccTime && o.event_day_mjd + 1 > e.BeginOccTime;
    if (same && day)
      reports.push_back(o);
    else
      ++others;
  }
  EventPlane plane(ephemeris.get(), e);
  if (!plane.Valid()) return Fail("ERROR: " + events_path + ": the event's path cannot be read", 2);
  ChordSet chords;
  if (const Status made = ChordsOf(plane, e, reports, &chords); !made.ok())
    return Fail("ERROR: " + made.Text(), 2);
  const ProfileData data = ProfileDataOf(chords);
  const ProfileFit fit = FitProfile(data, options);
  if (!fit.ok)
    return Fail("ERROR: " + observations_path + ": " + fit.why + " (" +
                    std::to_string(chords.positives.size()) + " positive chords, " +
                    std::to_string(chords.misses.size()) + " misses)",
                2);
  const CentreOffset offset = CentreOffsetOf(plane, fit);

  // The text.
  std::string t;
  t += Formatted("(%d) %s occults %s, %s UT: reduction of %s\n", e.AsteroidID, name.c_str(),
                 StarIdText(e.Star).c_str(), DateString(e.BeginOccTime, DateHourMinSec).c_str(),
                 observations_path.c_str());
  t += Formatted("Reports: %zu positive, %zu miss, %zu clouded or failed (listed, not used)%s\n",
                 chords.positives.size(), chords.misses.size(), chords.ignored.size(),
                 others == 0 ? "" : Formatted("; %zu of other events left out", others).c_str());
  t += Formatted(
      "Reference time %s UT (the geocentric closest approach); shadow speed %.3f km/s, "
      "distance %.6f AU\n",
      DateString(offset.plane.t_ut, DateHourMinSec).c_str(), offset.speed_km_s,
      plane.Elements().distance_au);
  t += Formatted("Model: %s%s\n", ProfileModelName(fit.model),
                 fit.fallback.empty() ? "" : (" (" + fit.fallback + ")").c_str());
  if (fit.model == ProfileModel::kCentre)
    t += Formatted("Diameter held at %.1f km\n", options.diameter_km);
  for (const std::string& note : fit.notes) t += "Note: " + note + "\n";
  t += "\nChords (x east, y north, km, against the predicted centre; sigma along the track):\n";
  t += "  #  observer                  D (UTC)        x        y     sigma    R (UTC)        x     "
       "   y     sigma   res D   res R\n";
  for (size_t i = 0; i < chords.positives.size(); ++i) {
    const StationChord& c = chords.positives[i];
    const Observation& o = reports[c.observation];
    t += Formatted("%3zu  %-24.24s  %s %8.3f %8.3f %7.3f   %s %8.3f %8.3f %7.3f %7.3f %7.3f\n",
                   i + 1, o.observer.c_str(), Clock(c.d.at.t_utc).c_str(), c.d.at.x_km, c.d.at.y_km,
                   c.d.sigma_km, Clock(c.r.at.t_utc).c_str(), c.r.at.x_km, c.r.at.y_km,
                   c.r.sigma_km, fit.residual_km[2 * i], fit.residual_km[2 * i + 1]);
  }
  for (size_t i = 0; i < chords.misses.size(); ++i) {
    const StationChord& c = chords.misses[i];
    const double clear = fit.clearance_km[i];
    t += Formatted("miss %-24.24s  nearest the centre at %s (%.3f, %.3f) km; %s %.3f km\n",
                   reports[c.observation].observer.c_str(), Clock(c.nearest.t_utc).c_str(),
                   c.nearest.x_km, c.nearest.y_km,
                   clear >= 0 ? "clear of the limb by" : "the limb reaches across it by",
                   std::fabs(clear));
  }
  for (size_t i : chords.ignored)
    t += Formatted("%-7s %s (%s)\n", ResultName(reports[i].result), reports[i].observer.c_str(),
                   reports[i].where.c_str());
  auto sig = [&](int k, const char* f) {
    return std::isnan(fit.sigma[k]) ? std::string("not fitted") : Formatted(f, fit.sigma[k]);
  };
  t += "\nFit (1-sigma from " + std::to_string(options.draws) +
       " Monte Carlo draws of the timings" +
       (fit.sigma_scale > 1 ? Formatted(", grown by sqrt(chi2/dof) = %.3f", fit.sigma_scale)
                            : std::string()) +
       "):\n";
  t += Formatted("  centre x        %9.3f km  +- %s\n", fit.best.x, sig(0, "%.3f km").c_str());
  t += Formatted("  centre y        %9.3f km  +- %s\n", fit.best.y, sig(1, "%.3f km").c_str());
  if (fit.model == ProfileModel::kEllipse) {
    t += Formatted("  semi-major a    %9.3f km  +- %s\n", fit.best.a, sig(2, "%.3f km").c_str());
    t += Formatted("  semi-minor b    %9.3f km  +- %s\n", fit.best.b, sig(3, "%.3f km").c_str());
    t += Formatted("  position angle  %9.3f deg +- %s\n", fit.best.pa_deg,
                   sig(4, "%.3f deg").c_str());
    t += Formatted("  axes            %.2f x %.2f km\n", 2 * fit.best.a, 2 * fit.best.b);
  } else if (fit.model == ProfileModel::kCircle) {
    t += Formatted("  radius          %9.3f km  +- %s (diameter %.2f km)\n", fit.best.a,
                   sig(2, "%.3f km").c_str(), 2 * fit.best.a);
  }
  t += Formatted("  chi-square      %9.3f for %d degrees of freedom\n", fit.chi2, fit.dof);
  const char* names[5] = {"x", "y", "a", "b", "pa"};
  const int n = fit.model == ProfileModel::kEllipse  ? 5
                : fit.model == ProfileModel::kCircle ? 3
                                                     : 2;
  t += "  correlations   ";
  for (int j = 0; j < n; ++j) t += Formatted(" %7s", names[j]);
  t += "\n";
  for (int i = 0; i < n; ++i) {
    t += Formatted("  %14s", names[i]);
    for (int j = 0; j < n; ++j) t += Formatted(" %7.3f", fit.correlation[i][j]);
    t += "\n";
  }
  t += "\nCentre against the prediction:\n";
  t += Formatted("  across the path %8.3f km +- %.3f km  (%.3f mas +- %.3f mas; positive north)\n",
                 offset.across_km, offset.across_sigma_km, offset.across_mas,
                 offset.across_sigma_mas);
  t += Formatted("  along the path  %8.3f km +- %.3f km  (%.3f s +- %.3f s; positive ahead)\n",
                 offset.along_km, offset.along_sigma_km, offset.along_s, offset.along_sigma_s);
  t += Formatted(
      "  shadow offset at %s UT: x %.4f km, y %.4f km; covariance xx %.6f, xy %.6f, "
      "yy %.6f km^2\n",
      DateString(offset.plane.t_ut, DateHourMinSec).c_str(), offset.plane.x_km, offset.plane.y_km,
      offset.plane.cov_xx, offset.plane.cov_xy, offset.plane.cov_yy);
  // The next step, ready to run: the asteroid's place from this offset, in ADES,
  // and the orbit it corrects (with --orbit, the orbit's file).
  const double sx = std::sqrt(offset.plane.cov_xx), sy = std::sqrt(offset.plane.cov_yy);
  std::string instant = IsoDateTime(offset.plane.t_ut);
  if (!instant.empty() && instant.back() == 'Z') instant.pop_back();
  t += Formatted(
      "  the astrometry: umbracast --astrometry %s %d%s --time %s --offset %.4f %.4f %.4f %.4f "
      "%.4f\n",
      events_path.c_str(), static_cast<int>(number),
      day_given.empty() ? "" : (" " + day_given).c_str(), instant.c_str(), offset.plane.x_km,
      offset.plane.y_km, sx, sy, sx > 0 && sy > 0 ? offset.plane.cov_xy / (sx * sy) : 0.0);

  // The chords' CSV.
  std::string csv =
      "observer,result,d_utc,d_x_km,d_y_km,d_sigma_s,d_sigma_km,r_utc,r_x_km,r_y_km,r_sigma_s,"
      "r_sigma_km,d_residual_km,r_residual_km,miss_clearance_km\n";
  for (size_t i = 0; i < chords.positives.size(); ++i) {
    const StationChord& c = chords.positives[i];
    csv += CsvField(reports[c.observation].observer) +
           Formatted(",positive,%s,%.4f,%.4f,%.3f,%.4f,%s,%.4f,%.4f,%.3f,%.4f,%.4f,%.4f,\n",
                     Clock(c.d.at.t_utc).c_str(), c.d.at.x_km, c.d.at.y_km, c.d.sigma_s,
                     c.d.sigma_km, Clock(c.r.at.t_utc).c_str(), c.r.at.x_km, c.r.at.y_km,
                     c.r.sigma_s, c.r.sigma_km, fit.residual_km[2 * i], fit.residual_km[2 * i + 1]);
  }
  for (size_t i = 0; i < chords.misses.size(); ++i) {
    const StationChord& c = chords.misses[i];
    csv += CsvField(reports[c.observation].observer) +
           Formatted(",miss,%s,%.4f,%.4f,,,,,,,,,,%.4f\n", Clock(c.nearest.t_utc).c_str(),
                     c.nearest.x_km, c.nearest.y_km, fit.clearance_km[i]);
  }
  for (size_t i : chords.ignored)
    csv += CsvField(reports[i].observer) + "," + ResultName(reports[i].result) + ",,,,,,,,,,,,,\n";

  // The plot.
  ProfilePlotData plot;
  plot.title =
      Formatted("(%d) %s occults %s", e.AsteroidID, name.c_str(), StarIdText(e.Star).c_str());
  plot.subtitle = DateString(offset.plane.t_ut, DateHourMinSec) + " UT; " +
                  ProfileModelName(fit.model) + " fit, chi-square " + Formatted("%.2f", fit.chi2) +
                  " for " + std::to_string(fit.dof) +
                  " d.o.f.; x east, y north on the fundamental plane";
  for (const StationChord& c : chords.positives) {
    ProfilePlotData::Chord pc{c.d.at.x_km,
                              c.d.at.y_km,
                              c.r.at.x_km,
                              c.r.at.y_km,
                              c.d.sigma_km,
                              c.r.sigma_km,
                              reports[c.observation].observer};
    plot.chords.push_back(pc);
  }
  for (size_t i = 0; i < chords.misses.size(); ++i) {
    const ProfileData::Miss& m = data.misses[i];
    plot.misses.push_back(
        {m.x, m.y, m.x + m.ux, m.y + m.uy, reports[chords.misses[i].observation].observer});
  }
  plot.fitted = true;
  plot.x = fit.best.x, plot.y = fit.best.y, plot.a = fit.best.a, plot.b = fit.best.b;
  plot.pa_deg = fit.best.pa_deg;
  plot.fit_label = fit.model == ProfileModel::kEllipse
                       ? Formatted("fitted limb %.1f x %.1f km", 2 * fit.best.a, 2 * fit.best.b)
                       : Formatted("fitted limb %.1f km", 2 * fit.best.a);
  // The band: along each of 180 rays from the fitted centre, the 16th and 84th
  // percentiles of the draws' limbs.
  const int rays = 180;
  for (int k = 0; k < rays; ++k) {
    const double phi = 2 * M_PI * k / rays;
    std::vector<double> r;
    for (const Ellipse& d : fit.draws) {
      double entry, exit;
      if (LineMeetsEllipse(d, fit.best.x, fit.best.y, std::cos(phi), std::sin(phi), &entry, &exit))
        r.push_back(exit);
    }
    if (r.size() < 10) {
      plot.band_low_km.clear(), plot.band_high_km.clear();
      break;
    }
    std::sort(r.begin(), r.end());
    plot.band_low_km.push_back(r[static_cast<size_t>(0.16 * (r.size() - 1))]);
    plot.band_high_km.push_back(r[static_cast<size_t>(0.84 * (r.size() - 1))]);
  }
  plot.predicted_diameter_km = e.Diameter;
  plot.notes.push_back(
      Formatted("centre across %.2f +- %.2f km", offset.across_km, offset.across_sigma_km));
  plot.notes.push_back(
      Formatted("    (%.2f +- %.2f mas)", offset.across_mas, offset.across_sigma_mas));
  plot.notes.push_back(
      Formatted("centre along %.3f +- %.3f s", offset.along_s, offset.along_sigma_s));
  if (fit.model == ProfileModel::kEllipse) {
    plot.notes.push_back(Formatted("axes %.1f +- %.1f x %.1f +- %.1f km", 2 * fit.best.a,
                                   2 * fit.sigma[2], 2 * fit.best.b, 2 * fit.sigma[3]));
    plot.notes.push_back(Formatted("PA %.1f +- %.1f deg", fit.best.pa_deg, fit.sigma[4]));
  } else if (fit.model == ProfileModel::kCircle) {
    plot.notes.push_back(Formatted("diameter %.1f +- %.1f km", 2 * fit.best.a, 2 * fit.sigma[2]));
  } else {
    plot.notes.push_back(Formatted("diameter held at %.1f km", options.diameter_km));
  }
  if (!fit.fallback.empty())
    plot.notes.push_back("fitted as a " + std::string(ProfileModelName(fit.model)) +
                         ": the text says why");
  plot.motion_ux = offset.ux, plot.motion_uy = offset.uy;
  const ProfilePictures pictures = DrawProfilePlot(plot);
  if (pictures.png.empty() || pictures.svg.empty())
    return Fail("ERROR: cannot write " + prefix + ".png: the plot could not be drawn", 2);

  // The four files together or none (a plot beside an older text is no one
  // reduction).
  ReplacingFile text(prefix + ".txt"), table(prefix + "-chords.csv"), png(prefix + ".png"),
      svg(prefix + ".svg");
  const std::pair<ReplacingFile*, const std::string*> files[] = {
      {&text, &t}, {&table, &csv}, {&png, &pictures.png}, {&svg, &pictures.svg}};
  for (const auto& [file, bytes] : files)
    if (!file->Open() || !file->Write(bytes->data(), bytes->size()))
      return Fail("ERROR: cannot write " + file->Target() + ": " + file->Error(), 2);
  ReplacingFile* all_files[] = {&text, &table, &png, &svg};
  if (const Status done = ReplacingFile::CommitAll(all_files, 4); !done.ok())
    return Fail("ERROR: cannot write " + done.file + ": " + done.cause, 2);
  LogWrite(t);
  LogFlush();
  return 0;
}
