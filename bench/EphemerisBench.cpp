// Cost of ephemeris queries: the nine planets relative to the Sun, as the orbit
// integration asks for them, at nearby epochs (one cached record) and at random
// epochs over the file (a record read almost every time).
// Argument 0: nine queries; 1: one interpolation for all nine (PlanetsHeliocentric).
//   build/release/bench/umbracast_bench --benchmark_filter=Ephemeris
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "ephem/JplEphemeris.h"

namespace {

std::string EphemerisPath() {
  std::string full = std::string(UMBRACAST_DATA_DIR) + "/unxp2000.405";
  if (FILE* f = std::fopen(full.c_str(), "rb")) {
    std::fclose(f);
    return full;
  }
  return std::string(UMBRACAST_TEST_DATA) + "/data/ephem/de405_2023_le.405";
}

// The nine planets relative to the Sun: argument 0 by nine queries (the way
// before), 1 from one interpolation of the record.
void QueryPlanets(JplEphemeris* e, double jd, benchmark::State& state) {
  if (state.range(0) == 1) {
    double planets[9][3];
    if (PlanetsHeliocentric(e, jd, planets) != 0) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(planets);
    return;
  }
  double out[6];
  for (int body = kMercury; body <= kPluto; ++body) {
    if (EphemerisQuery(e, jd, body, kSun, out, 0) != 0) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(out);
  }
}

void BM_EphemerisNinePlanetsNearbyEpochs(benchmark::State& state) {
  JplEphemeris* e = OpenEphemeris(EphemerisPath().c_str(), nullptr, nullptr);
  if (!e) return state.SkipWithError("no ephemeris");
  const double start = e->start + 1.0;
  double jd = start;
  for (auto _ : state) {
    QueryPlanets(e, jd, state);
    jd += 1.0 / 1440;  // one minute on, as the scan steps
    if (jd > start + 20.0) jd = start;
  }
  state.SetItemsProcessed(state.iterations() * 9);
  CloseEphemeris(e);
}
BENCHMARK(BM_EphemerisNinePlanetsNearbyEpochs)->Arg(0)->Arg(1);

void BM_EphemerisNinePlanetsRandomEpochs(benchmark::State& state) {
  JplEphemeris* e = OpenEphemeris(EphemerisPath().c_str(), nullptr, nullptr);
  if (!e) return state.SkipWithError("no ephemeris");
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> epoch(e->start, e->end);
  for (auto _ : state) QueryPlanets(e, epoch(random), state);
  state.SetItemsProcessed(state.iterations() * 9);
  state.SetLabel(e->end - e->start > 1000 ? "full DE405" : "excerpt");
  CloseEphemeris(e);
}
BENCHMARK(BM_EphemerisNinePlanetsRandomEpochs)->Arg(0)->Arg(1);

}  // namespace
