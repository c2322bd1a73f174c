// How far each part of the orbit and shadow model moves the shadow of one real
// event: the model is built up one part at a time, from the first model of the
// program to the full one, and each step's move of the shadow axis on the
// fundamental plane is printed across and along the track (km, and seconds
// along it). Default: (319) Leona and Betelgeuse (Tycho record 10), 2023
// December 12, 01:17 UT, on the converted data (tools/make-data.sh).
//   umbracast_model_effects [asteroid-number star-record mjd-ut]
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "astro/Frames.h"
#include "catalogs/AsteroidCatalogReader.h"
#include "catalogs/StarCatalogReader.h"
#include "engine/EphemerisGeometry.h"
#include "engine/OccultationEngine.h"
#include "engine/ShadowGeometry.h"
#include "ephem/BigAsteroidFit.h"
#include "ephem/BigAsteroids.h"
#include "ephem/EphemerisFrames.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "events/UMRunData.h"
#include "shell/UMProject.h"

namespace {

constexpr double kDeltaT = 69.2;  // ET - UT in 2023, s

struct Step {
  const char* what;
  OrbitModel model;
  bool old_light_time;  // the Sun taken at t, not at t - tau
  bool parallax;
};

}  // namespace

int main(int argc, char** argv) {
  const int32_t number = argc > 1 ? std::atoi(argv[1]) : 319;
  const int star_record = argc > 2 ? std::atoi(argv[2]) : 10;
  const double t_ut = argc > 3 ? std::atof(argv[3]) : 60290.0 + 77.0 / 1440.0;
  const std::string data = UMBRACAST_DATA_DIR;
  static char names[kMaxEphemerisConstants][6];
  static double values[kMaxEphemerisConstants];
  JplEphemeris* e = OpenEphemeris((data + "/unxp2000.405").c_str(), names, values);
  if (e == nullptr) {
    std::fprintf(stderr, "no %s/unxp2000.405: run tools/make-data.sh\n", data.c_str());
    return 1;
  }
  const int ncon = e->ncon;
  UMProject project("p.config");
  UMRunData store;
  AsteroidCatalogReader asteroids(project.AstOrbReaderView(), (data + "/astorb.dat").c_str());
  StarCatalogReader stars(project.TychoReaderView(), (data + "/Tycho2.dat").c_str());
  // The readers' log is not this tool's output.
  std::fflush(stdout);
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  const bool read = asteroids.Run(&store) == 0 && stars.Run(&store) == 0;
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  if (!read) return 1;
  const AsteroidRecord* asteroid = nullptr;
  for (int i = 0; i < store.Asteroids(0)->Count(); ++i)
    if (store.Asteroids(0)->Item(i)->ID == number) asteroid = store.Asteroids(0)->Item(i);
  if (asteroid == nullptr || star_record < 1 || star_record > store.Stars(0)->Count()) return 1;
  const StarRecord& star = *store.Stars(0)->Item(star_record - 1);

  const double t_et = t_ut + kDeltaT / 86400;
  OrbitModel full = EphemerisModel(ForceModel::kFull, e, ncon, names, values);
  double gm[3];
  for (int i = 0; i < 3; ++i) gm[i] = BigAsteroidGm(i, ncon, names, values);
  const std::vector<BigAsteroids::Body> bodies = BigAsteroidBodies(*store.BigAsteroidRecords(), gm);
  BigAsteroids big;
  FitBigAsteroids(&big, e, full, bodies, std::min(asteroid->ObservationEpoch, t_et) - 60,
                  std::max(asteroid->ObservationEpoch, t_et) + 60);

  OrbitModel first = PlanetsOnlyModel();
  OrbitModel de_light = first;
  de_light.light_speed_au_per_day = full.light_speed_au_per_day;
  OrbitModel de_masses = EphemerisModel(ForceModel::kPlanets, e, ncon, names, values);
  OrbitModel barycentric = full;
  barycentric.relativity = false;
  OrbitModel relativity = full;
  OrbitModel with_big = full;
  with_big.big_asteroids = &big;
  const Step steps[] = {
      {"the first model", first, true, false},
      {"1. star place with its parallax", first, true, true},
      {"2. light time with the Sun's motion", first, false, true},
      {"3. light speed of the DE file", de_light, false, true},
      {"4. masses of the DE file", de_masses, false, true},
      {"7. barycentric form (Sun, planets, Moon)", barycentric, false, true},
      {"5. the Sun's relativity (1PN)", relativity, false, true},
      {"6. Ceres, Pallas and Vesta", with_big, false, true},
  };

  // The axis point of a model on the fundamental plane of its star direction.
  auto axis = [&](const Step& step, double t, Vec3* s_out) {
    UMAstOrbCalc calc(nullptr, e, step.model, asteroid->ID, ElementsOf(*asteroid), kDeltaT, 0, 0);
    Vec3 g;
    if (calc.ProcessAsteroid(t, &g) != 0) std::exit(1);
    if (step.old_light_time) {
      // The first model's light time: the Sun where it is at t.
      const double* y = calc.State();
      const Vec3 r(y[1], y[2], y[3]), v(y[4], y[5], y[6]);
      Vec3 sun;
      if (!SunGeocentricEclipticAt(e, calc.Time(), &sun).ok()) std::exit(1);
      Vec3 h = r + sun;
      h = h - (Norm(h) / step.model.light_speed_au_per_day) * v;
      g = EquatorFromEcliptic(0.0) * h;
    }
    double ra, dec;
    const double te = t + kDeltaT / 86400;
    if (step.parallax)
      StarPlaceFromEarth(e, star, te, &ra, &dec);
    else
      StarPlaceAt(star, te, &ra, &dec);
    const Vec3 s(Polar(ra, dec));
    *s_out = s;
    const Vec3 gk = kAuKm * g;
    return gk - Dot(gk, s) * s;
  };
  Vec3 s;
  const Vec3 motion = axis(steps[7], t_ut + 60.0 / 86400, &s) - axis(steps[7], t_ut, &s);
  const Vec3 along = (1.0 / Norm(motion)) * motion;
  const Vec3 across = Cross(s, along);
  const double speed = Norm(motion) / 60.0;
  std::printf("(%d) %s, star record %d, MJD %.5f UT; shadow speed %.2f km/s\n", asteroid->ID,
              TrimmedName(*asteroid).c_str(), star_record, t_ut, speed);
  std::printf("%-44s %10s %10s %8s\n", "part of the model", "across km", "along km", "along s");
  Vec3 previous = axis(steps[0], t_ut, &s);
  for (const Step& step : steps) {
    const Vec3 p = axis(step, t_ut, &s);
    const Vec3 d = p - previous;
    std::printf("%-44s %10.3f %10.3f %8.3f\n", step.what, Dot(d, across), Dot(d, along),
                Dot(d, along) / speed);
    previous = p;
  }
  CloseEphemeris(e);
  return 0;
}
