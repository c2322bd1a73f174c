/*
 * Runs the convert, find and info commands on an argument list whose first entry names the
 * command, and answers with an exit status: 0 done, 1 failed, 2 bad usage. convert passes the
 * stars of ReadStarSource through a callback into a StarCatalogWriter, and commits the catalog,
 * with the names table for Stellarium, once all input has been read. find scans the whole catalog,
 * keeps the stars that match along with neighbours that may share their number, and prints after
 * the scan has ended without an error. info scans in the same way to gather its counts and
 * magnitude range.
 */
#include "starsources/StarsCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "astro/Constants.h"
#include "base/FileBase.h"
#include "base/ReplacingFile.h"
#include "config/TextFields.h"
#include "starcat/CalcStarRecord.h"
#include "starcat/StarCatalogFile.h"
#include "starcat/StarCatalogIndex.h"
#include "starcat/StarCatalogWriter.h"
#include "starcat/StarMotion.h"
#include "starcat/StarNames.h"
#include "starsources/StarSources.h"
#include "starsources/StellariumStars.h"

// A const array at namespace scope is private to its file by default; the extern declaration in
// the header is what lets the application link to this one.
const char kStarsChartUsage[] =
    "       umbracast-stars chart FILE RA_DEG DEC_DEG [--epoch YEAR] [--mirror] [--output STEM]\n"
    "       umbracast-stars chart FILE --event EVENTS.bin ASTEROID [YYYY-MM-DD] [--mirror] "
    "[--output STEM]\n";

namespace {

// Built during static initialisation, so StarSourceFormatList runs before main and may not depend
// on a namespace-scope object of another file being constructed already.
const std::string kUsage =
    std::string(
        "usage: umbracast-stars convert --format FORMAT --output OUT [--max-mag M] INPUT...\n"
        "       umbracast-stars find FILE RA_DEG DEC_DEG RADIUS_ARCSEC [--epoch YEAR]\n"
        "       umbracast-stars find FILE --name NAME [--epoch YEAR]\n"
        "       umbracast-stars info FILE\n") +
    kStarsChartUsage +
    "       umbracast-stars --help | --version\n"
    "FORMAT: " +
    StarSourceFormatList() + "\n";

// The whole text has to be used up and the value finite: "12.5" passes, "12.5x" and "" do not.
// *value is overwritten even when the answer is false, so callers give up on false instead of
// going on with their default.
bool Number(const std::string& text, double* value) {
  char* end = nullptr;
  *value = DecimalStrtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && std::isfinite(*value);
}

// Returns the bad-usage status, so that a command can end with the message and the status in one
// return.
int Usage(std::ostream& err, const std::string& why) {
  err << "umbracast-stars: " << why << "\n" << kUsage;
  return 2;
}

// The order guards the user's files: arguments first, then the checks that no output is an input,
// then reading, and the commit last. The failures before the commit return without calling it.
int Convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string format, output;
  // The default limit lies far beyond the magnitudes of catalogued stars, so without --max-mag
  // none is left out as too faint.
  double max_v = 99.0;
  std::vector<std::string> inputs;
  for (size_t k = 1; k < args.size(); ++k) {
    const std::string& a = args[k];
    // Tested before the branches below step k forward, since args[++k] would otherwise read past
    // the end when the option is the last argument.
    if ((a == "--format" || a == "--output" || a == "--max-mag") && k + 1 >= args.size())
      return Usage(err, a + " needs a value");
    if (a == "--format")
      format = args[++k];
    else if (a == "--output")
      output = args[++k];
    else if (a == "--max-mag") {
      if (!Number(args[++k], &max_v))
        return Usage(err, "--max-mag '" + args[k] + "' is not a number");
    } else if (a.rfind("--", 0) == 0)
      return Usage(err, "unknown option " + a);
    else
      inputs.push_back(a);
  }
  if (format.empty() || output.empty() || inputs.empty())
    return Usage(err, "convert needs --format, --output and at least one input");
  const auto& formats = StarSourceFormats();
  if (std::find(formats.begin(), formats.end(), format) == formats.end())
    return Usage(err, "unknown format '" + format + "'");
  // What the conversion writes (the catalog, and for Stellarium its names
  // table) may be neither what it reads nor each other.
  std::vector<std::string> outputs = {output};
  // outputs[1] exists for this format alone; the code below uses it under the same test of the
  // format.
  if (format == "stellarium") outputs.push_back(NamesPathBeside(output));
  // Needs its own test, because the loop below compares each output with the inputs but not with
  // the other output.
  if (outputs.size() == 2 && SameFile(outputs[0], outputs[1])) {
    err << "umbracast-stars: " << output << ": the names table would be written over the "
        << "catalog (" << outputs[1] << "); nothing written\n";
    return 1;
  }
  for (const std::string& out_path : outputs)
    for (const std::string& in : StarSourceFiles(format, inputs))
      if (SameFile(in, out_path)) {
        // Compares the path as typed. A side file, or a file found inside a given folder, is not
        // among the arguments, so the message then says which file the conversion would read.
        const bool given = std::find(inputs.begin(), inputs.end(), in) != inputs.end();
        err << "umbracast-stars: " << out_path
            << (given ? ": the output is an input" : ": the conversion reads it as " + in)
            << "; nothing written\n";
        return 1;
      }
  std::string source = format;
  for (const std::string& in : inputs) {
    // Keeps the last part of each path: format gaia-csv with the input /data/a.csv gives "gaia-csv
    // a.csv". Without a slash the whole name is taken.
    const size_t slash = in.find_last_of('/');
    source += " " + in.substr(slash == std::string::npos ? 0 : slash + 1);
  }
  StarCatalogWriter writer(output, format, source, kCatalogEpochYear);
  if (!writer.Open()) {
    err << "umbracast-stars: " << writer.Error() << "\n";
    return 1;
  }
  ConversionStats stats;
  // Start values outside any magnitude, so that the first star sets both. They are printed after
  // the test that some star was written, so the start values do not show.
  double v_min = 1e9, v_max = -1e9;
  const Status read = ReadStarSource(
      format, inputs, max_v,
      [&](const CatalogStar& s) {
        v_min = std::min(v_min, static_cast<double>(s.V));
        v_max = std::max(v_max, static_cast<double>(s.V));
        // The writer's answer goes back to the reader, which is how a failed write ends the
        // reading early.
        return writer.Add(s);
      },
      &stats);
  if (!read.ok()) {
    // A write that failed (a full disk) is the output's fault, not the input's.
    err << "umbracast-stars: " << (writer.Failed() ? writer.Error() : read.Text()) << "\n";
    err << "umbracast-stars: " << output << " not written\n";
    return 1;
  }
  // A conversion that leaves no star counts as failed, and the writer is left uncommitted.
  if (stats.Written == 0) {
    err << "umbracast-stars: no star to write (of " << stats.Read << " read); " << output
        << " not written\n";
    return 1;
  }
  // The names go beside the catalog, as umbracast looks for them; the two are
  // committed together.
  std::unique_ptr<ReplacingFile> names;
  // The table is built whole in memory before its file is opened, so a damaged side file is
  // reported before any names output exists.
  if (format == "stellarium") {
    std::string table;
    if (const Status named = StellariumNamesTable(StellariumFolder(inputs), &table); !named.ok()) {
      err << "umbracast-stars: " << named.Text() << "\n";
      err << "umbracast-stars: " << output << " not written\n";
      return 1;
    }
    names = std::make_unique<ReplacingFile>(outputs[1]);
    if (!names->Open() || !names->Write(table.data(), table.size())) {
      err << "umbracast-stars: " << names->Target() << ": " << names->Error() << "\n";
      err << "umbracast-stars: " << output << " not written\n";
      return 1;
    }
  }
  // names is null for the other formats, and the catalog is then committed alone.
  if (!writer.Commit(names.get())) {
    err << "umbracast-stars: " << writer.Error() << "\n";
    err << "umbracast-stars: " << output << " not written\n";
    return 1;
  }
  char line[256];
  std::snprintf(line, sizeof line,
                "%s: %llu records read, %llu stars written to %s (V %.2f to %.2f)\n",
                format.c_str(), static_cast<unsigned long long>(stats.Read),
                static_cast<unsigned long long>(stats.Written), output.c_str(), v_min, v_max);
  out << line;
  if (stats.Fainter > 0)
    out << "  " << stats.Fainter << " stars fainter than V " << max_v << " left out\n";
  if (stats.NoMagnitude > 0)
    out << "  " << stats.NoMagnitude << " stars without a magnitude left out\n";
  for (const std::string& note : stats.Notes) out << "  " << note << "\n";
  if (names) out << "  names: " << names->Target() << "\n";
  return 0;
}

// The flags of a star as words, or "-".
std::string FlagsText(uint8_t flags) {
  // The words come in the order of the table, joined by commas: a star with the first two flags
  // gives "double,companion".
  std::string out;
  const std::pair<uint8_t, const char*> words[] = {{kStarDouble, "double"},
                                                   {kStarCloseCompanion, "companion"},
                                                   {kStarPoorAstrometry, "ruwe"},
                                                   {kStarDuplicatedSource, "duplicate"}};
  for (const auto& [bit, word] : words)
    if (flags & bit) out += std::string(out.empty() ? "" : ",") + word;
  return out.empty() ? "-" : out;
}

// Finds stars by place or by name in one pass over the file. Stars that match go into `found`, and
// those that could be their components into `around`; component letters can be settled only after
// the pass, when all the neighbours are known.
int Find(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  double epoch = kCatalogEpochYear;
  std::string name;
  bool by_name = false;
  for (size_t k = 1; k < args.size(); ++k) {
    if (args[k] == "--epoch") {
      // The bound is tested first, so ++k runs only when a value follows; the value is parsed
      // before its range is looked at.
      if (k + 1 >= args.size() || !Number(args[++k], &epoch) || epoch < 1900 || epoch > 2100)
        return Usage(err, "--epoch needs a year from 1900 to 2100");
    } else if (args[k] == "--name") {
      if (k + 1 >= args.size())
        return Usage(err, "--name needs a name (\"Betelgeuse\", \"HD 39801\")");
      name = args[++k];
      by_name = true;
    } else {
      positional.push_back(args[k]);
    }
  }
  double ra = 0, dec = 0, radius = 0;
  // A name search takes the file alone. For a place the count is tested before the three Number
  // calls, which keeps the indices within the list; those calls also fill ra, dec and radius.
  if (by_name ? positional.size() != 1
              : (positional.size() != 4 || !Number(positional[1], &ra) ||
                 !Number(positional[2], &dec) || !Number(positional[3], &radius)))
    return Usage(err, "find needs FILE RA_DEG DEC_DEG RADIUS_ARCSEC, or FILE --name NAME");
  // A right ascension past 360 or a radius past the whole sky is a typing error,
  // not a place to wrap around.
  if (!by_name && (ra < 0 || ra >= 360 || dec < -90 || dec > 90 || radius <= 0 || radius > 648000))
    return Usage(err,
                 "find needs RA_DEG from 0 to 360, DEC_DEG from -90 to 90 and RADIUS_ARCSEC "
                 "above 0 and at most 648000 (180 degrees)");
  // The names table beside the catalog, when there is one.
  StarNames names;
  const std::string names_path = StarNames::PathBeside(positional[0]);
  // Looked up, not opened: a FIFO there would hold the open for ever; the
  // reading refuses what is not a regular file.
  struct stat names_st {};
  // A missing table is no error for a search by place: names stays empty and the last column can
  // show "-". A search by name stops further down.
  const bool have_names = ::stat(names_path.c_str(), &names_st) == 0;
  if (const Status read = have_names ? names.Read(names_path) : Status(); !read.ok()) {
    err << "umbracast-stars: " << read.RunText() << "\n";
    return 1;
  }
  std::vector<StarId> wanted;
  if (by_name) {
    if (!have_names) {
      err << "umbracast-stars: no names table " << names_path << " beside the catalog\n";
      return 1;
    }
    // One name may give several ids; a record matches when its id is any of them.
    wanted = names.Find(name);
    if (wanted.empty()) {
      err << "umbracast-stars: no star named '" << name << "' in " << names_path << "\n";
      return 1;
    }
  }
  StarCatalogFileReader reader;
  if (!reader.Open(positional[0])) {
    err << "umbracast-stars: " << reader.Error().Text() << "\n";
    return 1;
  }
  // The absolute value, because motion widens the reach below whether the epoch lies before or
  // after the catalog's.
  const double years = std::fabs(epoch - reader.Header().Epoch);
  // Cosines fall steadily from 0 to 180 degrees, so "within the radius" becomes "cosine not below
  // this one", and no star needs an arc cosine during the scan.
  const double cos_radius = std::cos(radius / 3600.0 * kDegToRad);
  auto unit = [](double ra_deg, double dec_deg, double v[3]) {
    const double a = ra_deg * kDegToRad, d = dec_deg * kDegToRad;
    v[0] = std::cos(d) * std::cos(a);
    v[1] = std::cos(d) * std::sin(a);
    v[2] = std::sin(d);
  };
  double target[3];
  unit(ra, dec, target);
  // `star` is an index and not a pointer, because `around` may move its records as it grows. `c`
  // is the cosine of the distance from the target at the asked epoch.
  struct Found {
    double key;   // the order printed: nearest first
    size_t star;  // in `around`
    double ra_t, dec_t, c;
  };
  std::vector<Found> found;
  std::vector<std::string> lines;
  // The records that may share a found star's number within the distance
  // that tells components apart: what names them A, B, ... as a run does.
  std::vector<CatalogStar> around;
  // Wider than the search itself, so that a companion just outside the radius still counts when
  // components are named. The cap at 180 degrees matters for a radius near the whole sky: past it
  // the cosine would rise again and shut stars out.
  const double cos_around =
      std::cos(std::min(180.0, (radius + kComponentSearchArcsec) / 3600.0) * kDegToRad);
  CatalogStar s;
  // Next also ends the loop when reading fails, so the reader's error has to be looked at
  // afterwards.
  while (reader.Next(&s)) {
    double v[3];
    bool near = by_name;
    if (by_name) {
      if (std::find(wanted.begin(), wanted.end(), s.Id) == wanted.end()) continue;
    } else {
      unit(s.RaDeg, s.DecDeg, v);
      const double c0 = v[0] * target[0] + v[1] * target[1] + v[2] * target[2];
      near = c0 >= cos_around;
      // A star is looked at closely only when its motion could bring it in.
      const double reach_arcsec =
          radius +
          (static_cast<double>(std::hypot(s.PmRaCosDecMasYr, s.PmDecMasYr)) * years) / 1000.0 + 1.0;
      // With a radius of 10 arcsec, a motion of 1000 mas/yr and 50 years the reach is 10 + 50 + 1
      // = 61 arcsec; a star farther off is dropped without the costlier MoveStarPlace. Should a
      // motion be NaN, std::min gives 180 and the star stays in.
      if (!near && c0 < std::cos(std::min(180.0, reach_arcsec / 3600.0) * kDegToRad)) continue;
    }
    // A star near the place may be a found star's component, found or not.
    if (near) around.push_back(s);
    double ra_t = s.RaDeg, dec_t = s.DecDeg;
    // At the catalog's own epoch the place is kept as stored. A star whose place cannot be moved
    // is not listed, though it may already stand in `around` as a neighbour.
    if (epoch != reader.Header().Epoch &&
        !MoveStarPlace(s.RaDeg, s.DecDeg, static_cast<double>(s.PmRaCosDecMasYr),
                       static_cast<double>(s.PmDecMasYr), static_cast<double>(s.ParallaxMas),
                       static_cast<double>(s.RvKmS), reader.Header().Epoch, epoch, &ra_t, &dec_t))
      continue;
    unit(ra_t, dec_t, v);
    const double c = v[0] * target[0] + v[1] * target[1] + v[2] * target[2];
    // The deciding test, made with the moved place; the tests above only narrowed the choice.
    if (!by_name && c < cos_radius) continue;
    if (!near) around.push_back(s);  // brought in by its motion alone
    // This star was the last one pushed to `around`, in one of the two places above, so its index
    // is size() - 1. The negated cosine sorts the nearest first; in a name search the keys are
    // equal and the stable sort keeps the file's order.
    found.push_back({by_name ? 0.0 : -c, around.size() - 1, ra_t, dec_t, c});
  }
  if (!reader.Error().ok()) {
    err << "umbracast-stars: " << reader.Error().Text() << "\n";
    return 1;
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.key < b.key; });
  // Grouped by id, so that each found star is compared only with records carrying the same number.
  std::map<StarId, std::vector<size_t>> by_id;
  for (size_t k = 0; k < around.size(); ++k) by_id[around[k].Id].push_back(k);
  for (const Found& f : found) {
    const CatalogStar& star = around[f.star];
    const StarRecord record = StarRecordOf(star);
    // `sharing` counts other records of this number close by, `before` those that ComponentBefore
    // puts ahead. With two neighbours and one of them ahead, the star becomes component 2; with
    // none close by, the id stays bare.
    int sharing = 0, before = 0;
    for (size_t k : by_id[star.Id]) {
      if (k == f.star) continue;
      double a[3], b[3];
      // Uses the catalog's places, not the moved ones, so the same star keeps its component
      // whatever --epoch is given.
      unit(star.RaDeg, star.DecDeg, a);
      unit(around[k].RaDeg, around[k].DecDeg, b);
      if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] <
          std::cos(kComponentSearchArcsec / 3600.0 * kDegToRad))
        continue;
      ++sharing;
      if (ComponentBefore(StarRecordOf(around[k]), record)) ++before;
    }
    const StarId id = sharing > 0 ? WithStarComponent(star.Id, before + 1) : star.Id;
    // An error the catalog does not know is "-", never 0.0 mas.
    auto sigma_text = [&](float sigma, float sigma_pm) {
      // Written as a negation so that NaN is caught along with zero and negative values. An
      // unknown error of the motion is passed on below as 0.
      if (!(sigma > 0)) return std::string("-");
      char text[32];
      std::snprintf(text, sizeof text, "%.1f",
                    PositionSigmaAtMas(static_cast<double>(sigma),
                                       std::isnan(sigma_pm) ? 0.0 : static_cast<double>(sigma_pm),
                                       static_cast<double>(star.ErrorEpoch), epoch));
      return std::string(text);
    };
    char separation[32] = "-";
    // Rounding can bring the cosine of a star right at the target slightly above 1, where acos
    // would give NaN; hence the std::min.
    if (!by_name)
      std::snprintf(separation, sizeof separation, "%.2f",
                    std::acos(std::min(1.0, f.c)) * kRadToDeg * 3600.0);
    const std::string designation = names.Designation(id);
    char line[512];
    std::snprintf(line, sizeof line, "%s\t%.9f\t%.9f\t%.2f\t%s\t%s\t%s\t%s\t%s\n",
                  StarIdText(id).c_str(), f.ra_t, f.dec_t, static_cast<double>(star.V),
                  sigma_text(star.SigmaRaCosDecMas, star.SigmaPmRaCosDecMasYr).c_str(),
                  sigma_text(star.SigmaDecMas, star.SigmaPmDecMasYr).c_str(), separation,
                  FlagsText(star.Flags).c_str(), designation.empty() ? "-" : designation.c_str());
    lines.push_back(line);
  }
  out << "# id\tra_deg\tdec_deg\tv\tsigma_ra_mas\tsigma_dec_mas\tsep_arcsec\tflags\tnames\n";
  for (const std::string& line : lines) out << line;
  return 0;
}

// The kinds, flags and magnitudes come from reading every star; the version, count, epoch and
// source come from the header.
int Info(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return Usage(err, "info needs FILE");
  StarCatalogFileReader reader;
  if (!reader.Open(args[1])) {
    err << "umbracast-stars: " << reader.Error().Text() << "\n";
    return 1;
  }
  std::map<int, uint64_t> kinds;
  uint64_t flagged = 0;
  double v_min = 1e9, v_max = -1e9;
  CatalogStar s;
  while (reader.Next(&s)) {
    ++kinds[s.Id.Kind];
    // A star with both flags counts once.
    if (s.Flags & (kStarDouble | kStarCloseCompanion)) ++flagged;
    v_min = std::min(v_min, static_cast<double>(s.V));
    v_max = std::max(v_max, static_cast<double>(s.V));
  }
  if (!reader.Error().ok()) {
    err << "umbracast-stars: " << reader.Error().Text() << "\n";
    return 1;
  }
  const StarCatalogHeader& h = reader.Header();
  char line[256];
  out << "file: " << args[1] << "\n";
  std::snprintf(line, sizeof line, "version: %d\nstars: %llu\nepoch: J%.2f\n", h.Version,
                static_cast<unsigned long long>(h.Count), h.Epoch);
  out << line;
  // From version 2 the file carries an index, read here by opening the file a second time as a
  // mapped catalog. The bands share 180 degrees of declination, so 360 bands would be 0.500
  // degrees each.
  if (h.Version >= 2) {
    MappedStarCatalog mapped;
    if (!mapped.Open(args[1])) {
      err << "umbracast-stars: " << mapped.Error().Text() << "\n";
      return 1;
    }
    std::snprintf(line, sizeof line, "index: %u declination bands of %.3f degrees, %u cells\n",
                  mapped.Grid().Bands(), 180.0 / mapped.Grid().Bands(), mapped.Grid().Cells());
    out << line;
  }
  // Without stars the range still holds its start values of 1e9, which must not be printed.
  if (h.Count > 0) {
    std::snprintf(line, sizeof line, "V: %.2f to %.2f\n", v_min, v_max);
    out << line;
  }
  out << "ids:";
  for (const auto& [kind, count] : kinds) out << " " << StarIdKindName(kind) << " " << count << ";";
  out << "\ndouble or close companion: " << flagged << "\n";
  out << "format: " << h.Format << "\nsource: " << h.Source << "\n";
  return 0;
}

}  // namespace

// args begins with the command, not the program's name. chart and --version stand in the usage
// text but have no branch here, so passed to this function they end as unknown commands.
int RunStarsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "no command");
  if (args[0] == "convert") return Convert(args, out, err);
  if (args[0] == "find") return Find(args, out, err);
  if (args[0] == "info") return Info(args, out, err);
  if (args[0] == "--help" || args[0] == "-h") {
    out << kUsage;
    return 0;
  }
  return Usage(err, "unknown command '" + args[0] + "'");
}
