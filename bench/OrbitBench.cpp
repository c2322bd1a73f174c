// Cost of the orbit machinery for a main-belt asteroid (3 Juno) and a near-Earth
// asteroid (433 Eros), elements of the converted catalog, DE405 excerpt:
//   - one day's fit: ChebFit of degree 11 over the next day from the asteroid's
//     position source, as the calculation does day after day;
//   - one ProcessAsteroid step of one second, as the fine scan does.
// The counter evals_per_call is the number of derivative evaluations per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ephem/JplEphemeris.h"
#include "ephem/UMAstOrbCalc.h"
#include "ephem/ZEDCheb.h"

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

JplEphemeris* Ephemeris() {
  static JplEphemeris* e =
      OpenEphemeris(UMBRACAST_TEST_DATA "/data/ephem/de405_2022_2024.405", nullptr, nullptr);
  return e;
}

std::unique_ptr<AsteroidPositionSource> Source(const Elements& el) {
  const OrbitalElements elements{59800.0,     el.m * kDeg, el.w * kDeg, el.o * kDeg,
                                 el.i * kDeg, el.e,        el.a};
  return std::make_unique<AsteroidPositionSource>(nullptr, Ephemeris(), PlanetsOnlyModel(), 0,
                                                  elements, 69.184, 0.0, 0.0);
}

void BM_ChebFitOneDay(benchmark::State& state) {
  const Elements& el = kAsteroids[state.range(0)];
  if (!Ephemeris()) return state.SkipWithError("no ephemeris excerpt");
  auto source = Source(el);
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
  state.SetLabel(el.name);
}
BENCHMARK(BM_ChebFitOneDay)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMicrosecond);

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
