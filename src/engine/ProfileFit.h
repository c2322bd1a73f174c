// The asteroid's profile fitted to observed chords in the frame moving with
// it (engine/Chords.h): an ellipse, a circle or the centre of a circle of a
// given diameter, by weighted least squares of the residuals along each chord;
// the misses are lines no fitted limb may cross. The uncertainties come from a
// Monte Carlo of the timings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ProfileModel : uint8_t { kEllipse, kCircle, kCentre };
const char* ProfileModelName(ProfileModel model);

/// What the fit takes: each chord end on its track, and the misses' tracks.
struct ProfileData {
  struct End {
    double x = 0, y = 0;    // km, the station against the predicted axis
    double ux = 0, uy = 0;  // the unit direction of its track there
    double sigma_km = 0;    // 1-sigma along the track
    bool disappear = true;  // the entry into the shadow, else the exit
  };
  struct Miss {
    double x = 0, y = 0, ux = 0, uy = 0;  // a point of the track and its direction
    double from_km = 0, to_km = 0;        // the watched part, along the track from (x, y)
  };
  std::vector<End> ends;  // two a positive chord, D then R
  std::vector<Miss> misses;
};

/// An ellipse: its centre (km), semi-axes a >= b (km), and the position angle
/// of the major axis (deg, from north through east, [0, 180)).
struct Ellipse {
  double x = 0, y = 0, a = 0, b = 0, pa_deg = 0;
};

struct ProfileOptions {
  ProfileModel model = ProfileModel::kEllipse;  // the model asked for
  double diameter_km = 0;                       // the circle's of the centre-only model
  int draws = 500;                              // the Monte Carlo's
  uint64_t seed = 20231212;                     // fixed: the same input gives the same output
};

struct ProfileFit {
  bool ok = false;
  std::string why;                              // when not ok
  ProfileModel model = ProfileModel::kEllipse;  // the model fitted
  std::string fallback;            // why it is not the model asked for, empty when it is
  std::vector<std::string> notes;  // what the reader should know of the fit's meaning
  Ellipse best;
  // 1-sigma and correlations of x, y, a, b, pa (deg); NaN (and 0) for those
  // the model does not fit.
  double sigma[5] = {};
  double correlation[5][5] = {};
  double chi2 = 0;
  int dof = 0;
  double sigma_scale =
      1;  // max(1, sqrt(chi2 / dof)): the Monte Carlo's timings' sigmas grown by it
  std::vector<double> residual_km;  // each end's limb minus its observed place along the track
  std::vector<double>
      clearance_km;            // each miss: its track's distance from the limb (negative: crossed)
  std::vector<Ellipse> draws;  // the Monte Carlo's fits
};

/// The fit. The ellipse needs three positive chords and a normal matrix that
/// is not singular, the circle two; a model that cannot be fitted gives way
/// to the next (ellipse, circle, centre) and says why in `fallback`.
ProfileFit FitProfile(const ProfileData& data, const ProfileOptions& options);

/// Where the track of a line (point and unit direction, km) meets the ellipse:
/// false when it does not, else the entry and exit along it (km from the point).
bool LineMeetsEllipse(const Ellipse& e, double x, double y, double ux, double uy, double* entry,
                      double* exit);
