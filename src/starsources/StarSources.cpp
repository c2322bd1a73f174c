/*
 * Picks the reader for a format name and converts catalog magnitudes to Johnson V. kFormats is the
 * one table behind the name lists, the file list and ReadStarSource, so a row added there reaches
 * all of them. A format is read either whole through read_inputs or one input at a time through
 * read_file, with the same sink and stats carried across the files. The V functions depend only on
 * their arguments and constants.
 */
#include "starsources/StarSources.h"

#include <cmath>
#include <string>
#include <vector>

#include "starsources/SourceText.h"
#include "starsources/StarSourceReaders.h"
#include "starsources/StellariumStars.h"

namespace {

using starcat_detail::kNan;

/// The formats: a name, and the reader of one file, or (Stellarium's folder,
/// read whole with its side files) of all the inputs and the files they are.
struct StarSourceFormat {
  const char* name;
  // Each row sets exactly one of read_file and read_inputs. ReadStarSource tries read_inputs first
  // and then calls read_file without a null test, so a row with neither would crash.
  starcat_detail::StarFileReader read_file;
  Status (*read_inputs)(const std::vector<std::string>& inputs, double max_v, const StarSink& sink,
                        ConversionStats* stats);
  // Null means that the inputs are themselves the files read.
  std::vector<std::string> (*input_files)(const std::vector<std::string>& inputs);
};

const StarSourceFormat kFormats[] = {
    {"stellarium", nullptr, ReadStellarium, StellariumInputFiles},
    {"gaia-csv", starcat_detail::ReadGaiaCsv, nullptr, nullptr},
    {"tycho2", starcat_detail::ReadTycho2, nullptr, nullptr},
    {"hip2", starcat_detail::ReadHip2, nullptr, nullptr},
    {"ucac4", starcat_detail::ReadUcac4, nullptr, nullptr},
    {"tycho2dat", starcat_detail::ReadTycho2Dat, nullptr, nullptr},
};

const StarSourceFormat* FormatNamed(const std::string& name) {
  for (const StarSourceFormat& f : kFormats)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

const std::vector<std::string>& StarSourceFormats() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<std::string> formats = [] {
    std::vector<std::string> names;
    for (const StarSourceFormat& f : kFormats) names.emplace_back(f.name);
    return names;
  }();
  return formats;
}

// The usage text in StarsCommand.cpp calls this while globals are still being set up. That works
// because kFormats holds only constants, which are in place before such code runs.
std::string StarSourceFormatList() {
  std::string list;
  for (const StarSourceFormat& f : kFormats)
    list += (list.empty() ? "" : ", ") + std::string(f.name);
  return list;
}

std::vector<std::string> StarSourceFiles(const std::string& format,
                                         const std::vector<std::string>& inputs) {
  const StarSourceFormat* f = FormatNamed(format);
  return f != nullptr && f->input_files != nullptr ? f->input_files(inputs) : inputs;
}

Status ReadStarSource(const std::string& format, const std::vector<std::string>& inputs,
                      double max_v, const StarSink& sink, ConversionStats* stats) {
  const StarSourceFormat* f = FormatNamed(format);
  if (f != nullptr && f->read_inputs != nullptr) return f->read_inputs(inputs, max_v, sink, stats);
  for (const std::string& path : inputs) {
    if (f == nullptr)
      return Status::Failure(StatusCode::kOutOfRange,
                             "unknown format '" + format + "' (" + StarSourceFormatList() + ")");
    if (Status status = f->read_file(path, max_v, sink, stats); !status.ok()) return status;
  }
  return Status();
}

double VFromGaia(double g, double bp_rp) {
  // The negated form also catches a NaN colour, for which both comparisons are false.
  if (!(bp_rp > -0.5 && bp_rp < 5.0)) return g;
  const double x = bp_rp;
  return g - (-0.02704 + 0.01424 * x - 0.2156 * x * x + 0.01426 * x * x * x);
}

void VFromTycho(double bt, double vt, double* v, double* b_minus_v) {
  // If one magnitude is missing, the other stands for V; if both are, V is NaN, which Keep
  // refuses.
  if (std::isnan(bt) || std::isnan(vt)) {
    *v = std::isnan(vt) ? bt : vt;
    *b_minus_v = kNan;
    return;
  }
  *v = vt - 0.090 * (bt - vt);
  *b_minus_v = 0.850 * (bt - vt);
}

double VFromHipparcos(double hp, double b_minus_v) {
  // Bessell (2000), table 2: V - Hp at BT - VT = -0.25, -0.20, ..., 1.20.
  static const double kVMinusHp[] = {0.066,  0.051,  0.036,  0.021,  0.006,  -0.011, -0.025, -0.038,
                                     -0.048, -0.058, -0.069, -0.079, -0.087, -0.094, -0.101, -0.108,
                                     -0.114, -0.120, -0.127, -0.131, -0.134, -0.137, -0.142, -0.147,
                                     -0.151, -0.155, -0.158, -0.157, -0.160, -0.162};
  constexpr int kRows = sizeof kVMinusHp / sizeof kVMinusHp[0];
  if (std::isnan(b_minus_v)) return hp;
  // B - V of 0.36125 gives BT - VT of 0.425 and row 13.5, halfway between -0.094 and -0.101, so V
  // is Hp - 0.0975.
  const double x = (b_minus_v / 0.85 + 0.25) / 0.05;  // row, fractional
  if (x <= 0) return hp + kVMinusHp[0];
  // Colours beyond the table take its end value, which also keeps k + 1 inside the array.
  if (x >= kRows - 1) return hp + kVMinusHp[kRows - 1];
  const int k = static_cast<int>(x);
  const double f = x - k;
  return hp + kVMinusHp[k] * (1 - f) + kVMinusHp[k + 1] * f;
}
