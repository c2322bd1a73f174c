#!/usr/bin/env bash
# The fastest peer's own job, side by side in one run: ASTEROIDS synthetic
# numbered asteroids (bench/make_astorb.py: the real catalog's a, e, i, H to 17)
# over 8 days (2023 December 1-8) against a synthetic sky of STARS stars to
# magnitude 15 (bench/make_sky.py, converted by umbracast-stars), searched
#   1. for the whole Earth,
#   2. for one place (Murcia, 20 km: SearchLongitude/SearchLatitude/SearchKm),
#   3. for the whole Earth by the program at OLDER (built from a second checkout,
#      git worktree; skipped when OLDER is "none"),
# printing the time, the peak memory and the events of each, and checking that
# the place's search holds exactly the whole-Earth events it should: every
# whole-Earth event whose central line passes within 20 km of the place, and
# none that the whole-Earth search does not hold. The peer reports 875 s in one
# process and 318 s with 4 for 465,000 asteroids and 32.4 million stars.
#   bench/peer.sh [ASTEROIDS] [STARS] [OLDER]     (defaults 465000 32400000 0812d72)
# CORES=N runs the three searches on the first N cores only (taskset, with as
# many threads), as the peer's figures are for a machine of N cores.
# Generated data go to data/peer (kept for a second run), never committed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
asteroids=${1:-465000}
stars=${2:-32400000}
older=${3:-0812d72}
cores=${CORES:-}
pin=()
if [ -n "$cores" ]; then pin=(taskset -c "0-$((cores - 1))"); fi
bin=$root/build/release/src/umbracast
stars_bin=$root/build/release/src/umbracast-stars
for b in "$bin" "$stars_bin"; do [ -x "$b" ] || { echo "build first: cmake --build build/release" >&2; exit 1; }; done
[ -s data/unxp2000.405 ] && [ -s data/astorb.dat ] || { echo "run tools/make-data.sh first" >&2; exit 1; }
data=$root/data/peer
mkdir -p "$data"
if [ ! -s "$data/astorb-$asteroids.dat" ]; then
  /usr/bin/python3 bench/make_astorb.py "$asteroids" "$data/astorb-$asteroids.dat"
fi
if [ ! -s "$data/sky-$stars.dat" ]; then
  /usr/bin/python3 bench/make_sky.py "$stars" "$data/sky-$stars.dat" --limit 15
  rm -f "$data/sky-$stars.cat"
fi
if [ ! -s "$data/sky-$stars.cat" ]; then
  /usr/bin/time -f "%e %M" -o "$data/convert.t" \
    "$stars_bin" convert --format tycho2dat --output "$data/sky-$stars.cat" "$data/sky-$stars.dat" > /dev/null
  echo "sky of $stars stars converted in $(tail -n 1 "$data/convert.t" | cut -d' ' -f1) s"
fi
work=$(mktemp -d)
trap 'git -C "$root" worktree remove --force "$work/older" > /dev/null 2>&1 || true; rm -rf "$work"' EXIT
# The programs as they are now: a build during the run changes none of its figures.
cp "$bin" "$stars_bin" "$work/"
bin=$work/umbracast
cd "$work"
cat > umbracast.config <<CFG
string AstOrbFilePath $data/astorb-$asteroids.dat
string StarCatalogFilePath $data/sky-$stars.cat
string JPLEphemFilePath $root/data/unxp2000.405
double ET_UT 69.2
int StartYear 2023
int StartMonth 12
int StartDay 1
int EndYear 2023
int EndMonth 12
int EndDay 8
CFG
[ -n "$cores" ] && echo "int Threads $cores" >> umbracast.config
echo "string OutputEventsFilePath whole.bin" > whole.config
printf 'string OutputEventsFilePath place.bin\ndouble SearchLongitude -1.13\ndouble SearchLatitude 37.99\ndouble SearchKm 20\n' > place.config
run() {  # name binary project
  /usr/bin/time -f "%e %M" -o "$1.t" "${pin[@]}" "$2" "$3" > "$1.log" || [ $? -eq 3 ]  # 3: some orbits skipped
  read -r s kb < <(tail -n 1 "$1.t")  # after "Command exited with non-zero status 3"
  printf "%-22s %8.1f s  peak %6.0f MB  %s\n" "$1" "$s" "$((kb / 1024))" \
    "$("$bin" --list "$(sed -n 's/^string OutputEventsFilePath //p' "$3")" \
        --ephemeris "$root/data/unxp2000.405" | tail -1)"
}
echo "$asteroids asteroids x 8 days, $stars stars, ${cores:-$(nproc)} cores"
run "whole Earth" "$bin" whole.config
run "Murcia, 20 km" "$bin" place.config
if [ "$older" != none ]; then
  git -C "$root" worktree add --detach "$work/older" "$older" > /dev/null 2>&1
  cmake -S "$work/older" -B "$work/older/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DUMBRACAST_BENCHMARKS=OFF > /dev/null
  cmake --build "$work/older/build" --target umbracast umbracast-stars > /dev/null
  # The older program reads the catalogs of its own version: the same stars
  # converted by its own umbracast-stars.
  "$work/older/build/src/umbracast-stars" convert --format tycho2dat --output older-sky.cat \
    "$data/sky-$stars.dat" > /dev/null
  mkdir older-run && cd older-run
  sed "s|$data/sky-$stars.cat|$work/older-sky.cat|" ../umbracast.config > umbracast.config
  echo "string OutputEventsFilePath ../older.bin" > older.config
  run "whole Earth, $older" "$work/older/build/src/umbracast" older.config
  cd ..
fi
# The place's events: a subset of the whole Earth's, holding every one whose
# central line passes within the distance.
keys() { "$bin" --export csv "$1" "$2.csv" --ephemeris "$root/data/unxp2000.405" "${@:3}" > /dev/null
         /usr/bin/python3 -c 'import csv, sys
for r in csv.DictReader(open(sys.argv[1])): print(r["asteroid_number"], r["star"], r["closest_approach_utc"])' "$2.csv" | sort; }
keys whole.bin whole > whole.keys
keys place.bin place > place.keys
keys whole.bin near --near -1.13 37.99 20 > near.keys
extra=$(comm -13 whole.keys place.keys | wc -l)
missed=$(comm -23 near.keys place.keys | wc -l)
echo "place's events not in the whole Earth's: $extra; whole-Earth events within 20 km of the line missing from the place's: $missed"
[ "$extra" -eq 0 ] && [ "$missed" -eq 0 ]
