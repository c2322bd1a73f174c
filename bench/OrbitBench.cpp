// Cost of the orbit machinery for a main-belt asteroid (3 Juno) and a near-Earth
// asteroid (433 Eros), elements of the converted catalog, DE405 excerpt:
//   - one day's fit: ChebFit of degree 11 over the next day from the asteroid's
//     position source, as the calculation does day after day, under four
//     models (see Model below);
//   - one ProcessAsteroid step of one second, as the fine scan does.
// The counter evals_per_call is the number of derivative evaluations per call.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "catalogs/AsteroidCatalogReader.h"
#include "engine/OccultationEngine.h"
#include "ephem/BigAsteroidFit.h"
#include "ephem/BigAsteroids.h"
#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "ephem/ZEDCheb.h"
#include "events/UMRunData.h"
#include "shell/UMProject.h"

namespace {

constexpr double kDeg = M_PI / 180.0;
struct Elements {
  const char* name;
  double m, w, o, i, e, a;  // degrees, AU; epoch MJD 59800
};
const Elements kAsteroids[] = {
    {"3 Juno", 306.622407, 247.803939, 169.845941, 12.992226, 0.25677502, 2.67042218},
    {"433 Eros", 358.821259, 178.932515, 304.291056, 10.827958, 0.22273284, 1.45815055},
};

// The constants of the excerpt's header.
char g_names[kMaxEphemerisConstants][6];
double g_values[kMaxEphemerisConstants];

JplEphemeris* Ephemeris() {
  static JplEphemeris* e =
      OpenEphemeris(UMBRACAST_TEST_DATA "/data/ephem/de405_2022_2024.405", g_names, g_values);
  return e;
}

// The models compared: 0 planets only, the integrator restarted at every
// output at the first relative error 1e-10 (the first way); 1 the full model
// restarted at every output; 2 planets only and 3 the full model, the
// integration going on (the default).
OrbitModel Model(int variant) {
  const int ncon = Ephemeris()->ncon;
  if (variant == 0 || variant == 2) {
    OrbitModel m = EphemerisModel(ForceModel::kPlanets, Ephemeris(), ncon, g_names, g_values);
    if (variant == 0) {
      m.relative_error = 1e-10;
      m.continuous = false;
    }
    return m;
  }
  static BigAsteroids big;
  static OrbitModel full = [&] {
    OrbitModel m = EphemerisModel(ForceModel::kFull, Ephemeris(), ncon, g_names, g_values);
    UMProject project("p.config");
    UMRunData store;
    AsteroidCatalogReader reader(project.AstOrbReaderView(),
                                 UMBRACAST_TEST_DATA "/data/catalogs/astorb_excerpt.dat");
    std::fflush(stdout);
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    reader.Run(&store);
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
    double gm[3];
    for (int i = 0; i < 3; ++i) gm[i] = BigAsteroidGm(i, ncon, g_names, g_values);
    const std::vector<BigAsteroids::Body> bodies =
        BigAsteroidBodies(*store.BigAsteroidRecords(), gm);
    FitBigAsteroids(&big, Ephemeris(), m, bodies, 59780.0, 60500.0);
    m.big_asteroids = &big;
    return m;
  }();
  OrbitModel m = full;
  m.continuous = variant == 3;
  return m;
}
const char* const kModelNames[] = {"planets only, restarted, 1e-10", "full model, restarted, 1e-13",
                                   "planets only, going on, 1e-13", "full model, going on, 1e-13"};

std::unique_ptr<AsteroidPositionSource> Source(const Elements& el, int variant = 3) {
  const OrbitalElements elements{59800.0,     el.m * kDeg, el.w * kDeg, el.o * kDeg,
                                 el.i * kDeg, el.e,        el.a};
  return std::make_unique<AsteroidPositionSource>(nullptr, Ephemeris(), Model(variant), 0, elements,
                                                  69.184, 0.0, 0.0);
}

void BM_ChebFitOneDay(benchmark::State& state) {
  const Elements& el = kAsteroids[state.range(0)];
  if (!Ephemeris()) return state.SkipWithError("no ephemeris excerpt");
  auto source = Source(el, static_cast<int>(state.range(1)));
  double t = 60100.0, cx[12], cy[12], cz[12];
  Vec3 start;
  source->Calc().ProcessAsteroid(t, &start);  // bring the orbit to the period first
  const long before = source->Calc().Solver().Evaluations();
  for (auto _ : state) {
    ChebFit(source.get(), 11, t, t + 1.0, cx, cy, cz);
    benchmark::DoNotOptimize(cx);
    t += 1.0;
    if (t > 60400.0) state.SkipWithError("left the ephemeris excerpt");
  }
  state.counters["evals_per_call"] =
      static_cast<double>(source->Calc().Solver().Evaluations() - before) / state.iterations();
  state.SetLabel(std::string(el.name) + ", " + kModelNames[state.range(1)]);
}
BENCHMARK(BM_ChebFitOneDay)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

void BM_ProcessAsteroidOneSecond(benchmark::State& state) {
  const Elements& el = kAsteroids[state.range(0)];
  if (!Ephemeris()) return state.SkipWithError("no ephemeris excerpt");
  auto source = Source(el);
  double t = 60100.0;
  Vec3 out;
  source->Calc().ProcessAsteroid(t, &out);
  const long before = source->Calc().Solver().Evaluations();
  for (auto _ : state) {
    t += 1.0 / 86400.0;
    source->Calc().ProcessAsteroid(t, &out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["evals_per_call"] =
      static_cast<double>(source->Calc().Solver().Evaluations() - before) / state.iterations();
  state.SetLabel(el.name);
}
BENCHMARK(BM_ProcessAsteroidOneSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
