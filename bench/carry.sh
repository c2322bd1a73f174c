#!/usr/bin/env bash
# What carrying the orbits' states to next week's run costs and saves, side by
# side in one run: ASTEROIDS synthetic numbered asteroids (bench/make_astorb.py,
# epoch MJD 59800) against the peer's sky (data/peer/sky-STARS.cat, made by
# bench/peer.sh), on CORES pinned cores:
#   0. 2023 December 1-8 from the catalog's epochs (what writing the states costs),
#   1. the same, writing OrbitStatesOutPath,
#   2. December 9-16 from the epochs,
#   3. December 9-16 from the states of run 1 (OrbitStatesInPath),
# printing each run's time and events, whether runs 2 and 3 give the same
# bytes (cmp) and, when not, how far their events lie apart
# (bench/compare_events.py on the CSV exports).
#   bench/carry.sh [ASTEROIDS] [STARS]      (defaults 50000 32400000; CORES=2)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
asteroids=${1:-50000}
stars=${2:-32400000}
cores=${CORES:-2}
bin=$root/build/release/src/umbracast
[ -x "$bin" ] || { echo "build first: cmake --build build/release" >&2; exit 1; }
sky=$root/data/peer/sky-$stars.cat
[ -s "$sky" ] || { echo "no $sky: run bench/peer.sh first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin" "$work/"
bin=$work/umbracast
cd "$work"
/usr/bin/python3 "$root/bench/make_astorb.py" "$asteroids" astorb.dat > /dev/null
cat > umbracast.config <<CFG
string AstOrbFilePath $work/astorb.dat
string StarCatalogFilePath $sky
string JPLEphemFilePath $root/data/unxp2000.405
double ET_UT 69.2
int StartYear 2023
int StartMonth 12
int EndYear 2023
int EndMonth 12
int Threads $cores
CFG
printf 'int StartDay 1\nint EndDay 8\nstring OutputEventsFilePath week0.bin\n' > week0.config
printf 'int StartDay 1\nint EndDay 8\nstring OutputEventsFilePath week1.bin\nstring OrbitStatesOutPath states.txt\n' > week1.config
printf 'int StartDay 9\nint EndDay 16\nstring OutputEventsFilePath epochs.bin\n' > epochs.config
printf 'int StartDay 9\nint EndDay 16\nstring OutputEventsFilePath carried.bin\nstring OrbitStatesInPath states.txt\n' > carried.config
run() {  # name project
  /usr/bin/time -f "%e %M" -o "$1.t" taskset -c "0-$((cores - 1))" "$bin" "$2" > "$1.log" || [ $? -eq 3 ]
  read -r s kb < <(tail -n 1 "$1.t")
  printf "%-34s %7.1f s  peak %5.0f MB  %s\n" "$1" "$s" "$((kb / 1024))" \
    "$("$bin" --list "$(sed -n 's/^string OutputEventsFilePath //p' "$2")" \
        --ephemeris "$root/data/unxp2000.405" | tail -1)"
}
echo "$asteroids asteroids x 8 days, $stars stars, $cores cores"
run "Dec 1-8 from the epochs" week0.config
run "Dec 1-8 from the epochs, writing" week1.config
echo "  states: $(($(wc -l < states.txt) - 2)) asteroids, $(wc -c < states.txt) bytes;" \
  "$(grep -c 'Asteroid .*: its orbit cannot be computed' "Dec 1-8 from the epochs, writing.log" || true)" \
  "asteroids whose orbit cannot be computed, $(grep -c 'is a body of the ephemeris' "Dec 1-8 from the epochs, writing.log" || true) skipped as a body of the ephemeris"
run "Dec 9-16 from the epochs" epochs.config
run "Dec 9-16 from the states" carried.config
if cmp -s epochs.bin carried.bin; then
  echo "the events of the two Dec 9-16 runs are byte-identical"
else
  echo "the events of the two Dec 9-16 runs differ in their bytes:"
  "$bin" --export csv epochs.bin epochs.csv > /dev/null
  "$bin" --export csv carried.bin carried.csv > /dev/null
  /usr/bin/python3 "$root/bench/compare_events.py" epochs.csv carried.csv
fi
