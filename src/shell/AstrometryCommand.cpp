#include "shell/AstrometryCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "astro/AngleText.h"
#include "astro/Calendar.h"
#include "astro/Constants.h"
#include "base/FileBase.h"
#include "base/ReplacingFile.h"
#include "base/RunLog.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/SbdbOrbit.h"
#include "config/TextFields.h"
#include "engine/EventSummary.h"
#include "engine/OccultationAstrometry.h"
#include "engine/OrbitCorrection.h"
#include "ephem/JplEphemeris.h"
#include "events/EventsFile.h"
#include "events/OccultationEvent.h"
#include "events/UMRunData.h"
#include "reports/AdesOutput.h"
#include "shell/EventChoice.h"
#include "shell/EventsCommands.h"
#include "shell/UMProject.h"

namespace {

int Fail(const std::string& line, int status) {
  LogPrintf("%s\n", line.c_str());
  LogFlush();
  return status;
}

std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A figure printed to a hundredth without a sign for what rounds to 0.
double Hundredths(double v) { return std::fabs(v) < 0.005 ? 0.0 : v; }

// The flagged shift's stated 1-sigma (arcsec): the catalog's own figure at the
// least, never below half an arcsecond, since two elements fitted to one
// place say nothing of the orbit's error elsewhere.
constexpr double kFlaggedSigmaFloorArcsec = 0.5;

std::string Sexagesimal(double rad, bool hours) {
  double v = rad * kRadToDeg / (hours ? 15.0 : 1.0);
  const char sign = v < 0 ? '-' : '+';
  v = std::fabs(v);
  const int decimals = hours ? 5 : 4;
  const double scale = std::pow(10.0, decimals);
  long long units = std::llround(v * 3600.0 * scale);
  const long long whole = units / static_cast<long long>(3600 * scale);
  units -= whole * static_cast<long long>(3600 * scale);
  const long long minutes = units / static_cast<long long>(60 * scale);
  const double seconds =
      static_cast<double>(units - minutes * static_cast<long long>(60 * scale)) / scale;
  return hours ? Printed("%02lld %02lld %0*.*f", whole, minutes, decimals + 3, decimals, seconds)
               : Printed("%c%02lld %02lld %0*.*f", sign, whole, minutes, decimals + 3, decimals,
                         seconds);
}

bool WriteWhole(const std::string& path, const std::string& text) {
  ReplacingFile file(path);
  if (!file.Open() || !file.Write(text.data(), text.size()) || !file.Commit()) {
    Fail("ERROR: cannot write `" + path + "`: " + file.Error(), 2);
    return false;
  }
  return true;
}

}  // namespace

int AstrometryCommand(int argc, char** argv) {
  auto usage = [&]() {
    LogPrintf(
        "Usage: %s --astrometry <events.bin> <asteroid> [YYYY-MM-DD | YYYY-MM-DDTHH:MM[:SS]] "
        "--offset X_KM Y_KM SX_KM SY_KM [CORR] [--time YYYY-MM-DDTHH:MM:SS] [--star ID] "
        "[--orbit FILE] [--output PREFIX] [--ast-cat CODE] [--ephemeris FILE]\n",
        argv[0] ? argv[0] : "umbracast");
    LogFlush();
    return 1;
  };
  if (argc < 4) return usage();
  const std::string input = argv[2];
  double number = 0;
  if (!ParseDoubleField(argv[3], &number) || number < 1 || number != std::floor(number) ||
      number > 2e9)
    return Fail("--astrometry takes an asteroid's number, not `" + std::string(argv[3]) + "`", 1);
  EventList::Choice choice;
  double values[5] = {0, 0, 0, 0, 0};
  bool have_offset = false;
  double at_ut = std::nan("");
  std::string orbit_path, prefix, ast_cat, ephemeris_path = "unxp2000.405";
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (i == 4 && option.rfind("--", 0) != 0) {
      if (!ParseEventWhen(option, &choice))
        return Fail("the day is a date YYYY-MM-DD (or an instant YYYY-MM-DDTHH:MM)", 1);
    } else if (option == "--offset") {
      int taken = 0;
      while (taken < 5 && i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
        if (!ParseDoubleField(argv[i + 1], &values[taken]) || !std::isfinite(values[taken]))
          return Fail("--offset takes numbers (km), not `" + std::string(argv[i + 1]) + "`", 1);
        ++taken, ++i;
      }
      if (taken < 4)
        return Fail("--offset takes X_KM Y_KM SX_KM SY_KM and an optional correlation", 1);
      if (!(values[2] >= 0.0) || !(values[3] >= 0.0) || !(std::fabs(values[4]) <= 1.0))
        return Fail("--offset: the sigmas are not negative and the correlation lies in -1..1", 1);
      have_offset = true;
    } else if (option == "--time" && i + 1 < argc) {
      if (!ParseIsoDateTime(argv[++i], &at_ut))
        return Fail("--time takes an instant YYYY-MM-DDTHH:MM:SS (UT)", 1);
    } else if (option == "--star" && i + 1 < argc) {
      if (!ParseEventStar(argv[++i], &choice))
        return Fail("--star takes a star as observers write it (HIP 7558 B, TYC 129-1873-1)", 1);
    } else if (option == "--orbit" && i + 1 < argc) {
      orbit_path = argv[++i];
    } else if (option == "--output" && i + 1 < argc) {
      prefix = argv[++i];
    } else if (option == "--ast-cat" && i + 1 < argc) {
      ast_cat = argv[++i];
    } else if (option == "--ephemeris" && i + 1 < argc) {
      ephemeris_path = argv[++i];
    } else {
      return Fail("Unknown or incomplete option `" + option + "`", 1);
    }
  }
  if (!have_offset) return Fail("--astrometry needs the measured offset: --offset X Y SX SY", 1);
  UMRunData store;
  if (!ReadEventsFile(input.c_str(), &store)) return 2;
  const std::vector<const OccultationEvent*> found =
      store.Events()->EventsOf(static_cast<int32_t>(number), choice);
  if (found.size() != 1)
    return Fail("ERROR: " + EventChoiceFailure(input, static_cast<long>(number), choice, found,
                                               "the day YYYY-MM-DD or the time YYYY-MM-DDTHH:MM "
                                               "after the number, or --star ID"),
                2);
  const OccultationEvent& e = *found.front();
  // The orbit (its covariance, when the file gives one) before the ephemeris,
  // so that a damaged file is said first.
  AsteroidRecord asteroid;
  asteroid.ID = e.AsteroidID;
  asteroid.Name = e.AsteroidName;
  asteroid.ObservationEpoch = e.ObservationEpoch;
  asteroid.MRad = e.MRad, asteroid.WRad = e.WRad, asteroid.ORad = e.ORad, asteroid.IRad = e.IRad;
  asteroid.E = e.E, asteroid.A = e.A;
  if (!orbit_path.empty()) {
    TextInputFile file(orbit_path.c_str());
    std::string text;
    if (file.Open() != kFileOk) return Fail("ERROR: cannot open `" + orbit_path + "`", 2);
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.GetHandle())) > 0)
      text.append(chunk, got);
    file.Close();
    std::vector<OrbitUpdate> updates;
    const Status read = LooksLikeJson(text)
                            ? ReadSbdbOrbits(text, &updates)
                            : Status::Failure(StatusCode::kBadRecord,
                                              "not the small-body database's JSON of an orbit");
    if (!read.ok()) return Fail("ERROR: File `" + orbit_path + "`: " + read.Detail() + ".", 2);
    const OrbitUpdate* u = nullptr;
    for (const OrbitUpdate& one : updates)
      if (one.Number == e.AsteroidID) u = &one;
    if (u == nullptr)
      return Fail("ERROR: File `" + orbit_path + "` holds no orbit of (" +
                      std::to_string(e.AsteroidID) + ")",
                  2);
    asteroid.ObservationEpoch = u->Epoch;
    asteroid.MRad = u->MDeg * kDegToRad, asteroid.WRad = u->WDeg * kDegToRad;
    asteroid.ORad = u->ODeg * kDegToRad, asteroid.IRad = u->IDeg * kDegToRad;
    asteroid.E = u->E, asteroid.A = u->A;
    asteroid.Covariance = u->Covariance;
  }
  char names[kMaxEphemerisConstants][6] = {};
  double constants[kMaxEphemerisConstants] = {};
  Status opened;
  EphemerisHandle ephemeris =
      OpenEphemerisHandle(ephemeris_path.c_str(), names, constants, &opened);
  if (!ephemeris)
    return Fail("ERROR: --astrometry needs the JPL ephemeris (" + ephemeris_path +
                    ", or --ephemeris FILE) to integrate the orbit: " + opened.RunText(),
                2);
  // The instant: the one given, else the fundamental plane's reference time
  // (the whole second nearest the geocentric closest approach).
  if (std::isnan(at_ut)) {
    at_ut = std::round(ClosestApproachUt(e) * kSecondsPerDay) / kSecondsPerDay;
    at_ut = std::min(std::max(at_ut, e.BeginOccTime), e.EndOccTime);
  }
  if (!(at_ut >= e.BeginOccTime && at_ut <= e.EndOccTime))
    return Fail("ERROR: --time " + IsoDateTime(at_ut) + " lies outside the event's span, " +
                    IsoDateTime(e.BeginOccTime) + " to " + IsoDateTime(e.EndOccTime).substr(11),
                2);
  ShadowOffset offset;
  offset.t_ut = at_ut;
  offset.x_km = values[0], offset.y_km = values[1];
  offset.cov_xx = values[2] * values[2];
  offset.cov_yy = values[3] * values[3];
  offset.cov_xy = values[4] * values[2] * values[3];
  OccultationPlace place;
  if (const Status made = AstrometryOfEvent(ephemeris.get(), e, offset, &place); !made.ok())
    return Fail("ERROR: --time " + IsoDateTime(at_ut) + ": " + made.cause, 2);
  UMProject project("");
  OrbitIntegration how;
  how.ephemeris = ephemeris.get();
  std::string missing;
  how.model = EphemerisModel(
      project.CalcView()->ForceModel() == 1 ? ForceModel::kFull : ForceModel::kPlanets,
      ephemeris.get(), ephemeris->ncon, names, constants, &missing);
  if (!missing.empty())
    return Fail("ERROR: File `" + ephemeris_path + "` has no GM constant " + missing, 2);
  how.model.continuous = project.CalcView()->ContinuousOrbits() != 0;
  how.given_et_ut_seconds = e.DeltaT;
  SkyObservation observation;
  observation.t_ut = place.t_ut;
  observation.ra_rad = place.ra_rad, observation.dec_rad = place.dec_rad;
  const double sra = place.sigma_ra_mas * kMasToRad, sdec = place.sigma_dec_mas * kMasToRad;
  observation.cov[0] = sra * sra;
  observation.cov[1] = place.correlation * sra * sdec;
  observation.cov[2] = sdec * sdec;
  // The event's own path is the orbit's prediction when the orbit is the
  // event's: the correction's integrations, without the big asteroids a run
  // of the whole catalog adds, then give only the changes.
  const bool same_orbit = asteroid.ObservationEpoch == e.ObservationEpoch &&
                          asteroid.MRad == e.MRad && asteroid.WRad == e.WRad &&
                          asteroid.ORad == e.ORad && asteroid.IRad == e.IRad && asteroid.E == e.E &&
                          asteroid.A == e.A;
  if (same_orbit) observation.predicted_au = place.predicted_au;
  const double stated =
      std::max(e.EphemerisUncertainty * kArcsecPerRadian, kFlaggedSigmaFloorArcsec);
  CorrectedOrbit corrected;
  if (const Status made = CorrectOrbit(how, asteroid, observation, stated, &corrected); !made.ok())
    return Fail("ERROR: the orbit of (" + std::to_string(e.AsteroidID) +
                    ") cannot be corrected: " + made.cause,
                2);
  // The texts.
  const std::string name = TrimmedName(asteroid);
  const std::string when = IsoDateTime(place.t_ut);
  if (prefix.empty()) {
    // astrometry_319_20231212_011504: the instant as the map files name it.
    std::string stamp;
    for (char c : when)
      if (c >= '0' && c <= '9') stamp += c;
    prefix = Printed("astrometry_%d_%s_%s", e.AsteroidID, stamp.substr(0, 8).c_str(),
                     stamp.substr(8).c_str());
  }
  std::string text =
      Printed("Astrometry of (%d) %s occulting %s at %s (MJD %.8f UT)\n", e.AsteroidID,
              name.c_str(), StarIdText(e.Star).c_str(), when.c_str(), place.t_ut);
  text += Printed(
      "Offset on the fundamental plane: x %+.3f km east, y %+.3f km north; 1-sigma %.3f and "
      "%.3f km, correlation %+.3f\n",
      offset.x_km, offset.y_km, values[2], values[3], values[4]);
  text += Printed("Distance along the star's direction: %.9f AU\n", place.distance_au);
  text += "Geocentric astrometric places, ICRS (the J2000 equator), at the instant:\n";
  text += Printed("  star (the event's place, with its motion)  RA %s  Dec %s\n",
                  Sexagesimal(place.star_ra_rad, true).c_str(),
                  Sexagesimal(place.star_dec_rad, false).c_str());
  text += Printed("  asteroid predicted (the event's path)      RA %s  Dec %s\n",
                  Sexagesimal(place.predicted_ra_rad, true).c_str(),
                  Sexagesimal(place.predicted_dec_rad, false).c_str());
  text +=
      Printed("  asteroid observed                          RA %s  Dec %s\n",
              Sexagesimal(place.ra_rad, true).c_str(), Sexagesimal(place.dec_rad, false).c_str());
  text += Printed("  asteroid observed (degrees)                RA %.9f  Dec %+.9f\n",
                  place.ra_rad * kRadToDeg, place.dec_rad * kRadToDeg);
  text += Printed("Observed minus predicted: %+.2f mas east (dRA cos Dec), %+.2f mas north\n",
                  place.offset_east_mas, place.offset_north_mas);
  text += Printed(
      "  of which the Sun's bending of the star's light beyond the asteroid's: %+.2f "
      "mas east, %+.2f mas north\n",
      place.deflection_east_mas, place.deflection_north_mas);
  text += Printed("1-sigma: %.2f mas in RA cos Dec, %.2f mas in Dec, correlation %+.3f (%s)\n",
                  place.sigma_ra_mas, place.sigma_dec_mas, place.correlation,
                  place.star_sigma_known
                      ? Printed("the offset's and the star's %.2f mas", e.StarSigmaMas).c_str()
                      : "the offset's alone: the event holds no sigma of the star's place");
  std::string orbit_file, note;
  if (corrected.from_covariance) {
    orbit_file = prefix + "-orbit.json";
    note = Printed(
        "Orbit of (%d) corrected by the occultation of %s at %s: a Kalman step on the "
        "covariance of %s",
        e.AsteroidID, StarIdText(e.Star).c_str(), when.c_str(), orbit_path.c_str());
    text += Printed(
        "Orbit update (a Kalman step on the covariance of %s): observed minus orbit %+.2f mas "
        "east, %+.2f mas north before, %+.2f and %+.2f after; the orbit's sky 1-sigma at the "
        "event %.2f mas before, %.2f mas after\n",
        orbit_path.c_str(), corrected.before_east_mas, corrected.before_north_mas,
        Hundredths(corrected.after_east_mas), Hundredths(corrected.after_north_mas),
        corrected.before_sigma_mas, corrected.after_sigma_mas);
  } else {
    orbit_file = prefix + "-orbit.txt";
    note = Printed(
        "FLAGGED: no covariance. Orbit of (%d) shifted (mean anomaly %+.3e rad, %s %+.3e rad) "
        "to pass through the place observed at %s; valid near that date only. Its stated "
        "uncertainty %.3f arcsec is not measured.",
        e.AsteroidID, corrected.shift_m_rad, corrected.second_element, corrected.shift_second_rad,
        when.c_str(), corrected.stated_sigma_arcsec);
    text += Printed(
        "Orbit correction FLAGGED: no covariance, so no update of the orbit's error: the mean "
        "anomaly (%+.3e rad) and the %s (%+.3e rad) shifted to pass through the observed place "
        "(observed minus orbit %+.2f, %+.2f mas before, %+.2f, %+.2f after); valid near %s only, "
        "with a stated, not measured, 1-sigma of %.3f arcsec\n",
        corrected.shift_m_rad, corrected.second_element, corrected.shift_second_rad,
        corrected.before_east_mas, corrected.before_north_mas, Hundredths(corrected.after_east_mas),
        Hundredths(corrected.after_north_mas), when.substr(0, 10).c_str(),
        corrected.stated_sigma_arcsec);
  }
  AdesObservation ades;
  ades.number = e.AsteroidID;
  ades.t_utc_mjd = place.t_ut;
  ades.ra_deg = place.ra_rad * kRadToDeg;
  ades.dec_deg = place.dec_rad * kRadToDeg;
  ades.rms_ra_arcsec = place.sigma_ra_mas / 1000.0;
  ades.rms_dec_arcsec = place.sigma_dec_mas / 1000.0;
  ades.rms_corr = place.correlation;
  ades.ast_cat = ast_cat.empty() ? AdesCatalogOf(e.Star) : ast_cat;
  ades.remarks = "occultation of " + StarIdText(e.Star);
  const std::string orbit_text = corrected.from_covariance
                                     ? CorrectedOrbitJson(asteroid, corrected, note)
                                     : CorrectedOrbitTable(asteroid, corrected, note);
  text += "Wrote " + prefix + ".txt, " + prefix + ".psv (ADES) and " + orbit_file +
          " (an updates file: UpdatesFilePath)\n";
  if (!WriteWhole(prefix + ".txt", text) || !WriteWhole(prefix + ".psv", AdesPsv(ades)) ||
      !WriteWhole(orbit_file, orbit_text))
    return 2;
  LogWrite(text);
  LogFlush();
  return 0;
}
