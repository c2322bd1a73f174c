#!/usr/bin/env bash
# Report runs at scale, side by side with the program at OLDER (built from a
# second checkout, git worktree add), on CORES cores (taskset, Threads CORES):
#   1. SITES observers (bench/make_sites.py: a Fibonacci lattice over land and
#      sea, observers' rules, text reports only: no maps, KML files or finder
#      charts, PathFiles 0, which for a million events would be hundreds of
#      thousands of files) over EVENTS, the whole events file of the peer's job
#      (bench/peer.sh); the older program over SAMPLE of those sites only (one
#      site takes it minutes), the new one over the same sample too, and the
#      sample's reports and log compared with cmp;
#   2. 2,000 observers with the quick start's rules over the quick start's 407
#      events, text, LaTeX and HTML reports (its reports.config without maps),
#      both programs, every file compared with cmp; with FULL=1 its maps, KML
#      files, finder charts and calendars too: about 55,000 files, 40 minutes
#      a program here, and several GB of the disk in the temporary folder.
# Prints the time and the peak memory (/usr/bin/time "%e %M") of each run.
#   bench/sites.sh [EVENTS] [SITES] [SAMPLE] [OLDER]
#   (defaults data/peer/whole.bin 1000 3 329a9c6; OLDER "none" skips the older program)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
events=$(realpath "${1:-data/peer/whole.bin}")
sites=${2:-1000}
sample=${3:-3}
older=${4:-329a9c6}
cores=${CORES:-2}
pin=(taskset -c "0-$((cores - 1))")
bin=$root/build/release/src/umbracast
[ -x "$bin" ] || { echo "build first: cmake --build build/release" >&2; exit 1; }
[ -s "$events" ] || { echo "no events file $events (bench/peer.sh writes it)" >&2; exit 1; }
[ -s output/quickstart/events-2023-12.bin ] || { echo "run tools/quickstart.sh first" >&2; exit 1; }
work=$(mktemp -d)
trap 'git -C "$root" worktree remove --force "$work/older" > /dev/null 2>&1 || true; rm -rf "$work"' EXIT
# The program as it is now: a build during the run changes none of its figures.
cp "$bin" "$work/umbracast"
new=$work/umbracast
old=
if [ "$older" != none ]; then
  git -C "$root" worktree add --detach "$work/older" "$older" > /dev/null 2>&1
  cmake -S "$work/older" -B "$work/older/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DUMBRACAST_BENCHMARKS=OFF > /dev/null
  cmake --build "$work/older/build" -j 4 --target umbracast > /dev/null
  old=$work/older/build/src/umbracast
fi
/usr/bin/python3 bench/make_sites.py "$sites" "$work/sites.txt"
# The sample: sites spread through the list (every sites/sample-th).
awk -v n="$sites" -v k="$sample" 'NR == 1 || (NR - 2) % int(n / k) == 0' "$work/sites.txt" |
  head -n $((sample + 1)) > "$work/sample.txt"
big_config() {  # sites-file
  cat <<CFG
int CalculationMode 0
int StartYear 2023
int StartMonth 11
int StartDay 30
int EndYear 2023
int EndMonth 12
int EndDay 9
string InputEventsFilePath $events
string SitesFilePath $1
int PathFiles 0
int Threads $cores
string CoastlineFilePath $root/data/coastlines.txt
string AstOrbFilePath $root/data/astorb.dat
string StarCatalogFilePath $root/data/stars.cat
string JPLEphemFilePath $root/data/unxp2000.405
CFG
}
run() {  # name folder binary project
  mkdir -p "$2"
  (cd "$2" && /usr/bin/time -f "%e %M" -o time.txt "${pin[@]}" "$3" "$4" > run.log)
  read -r s kb < "$2/time.txt"
  printf "%-44s %8.1f s  peak %6.0f MB\n" "$1" "$s" "$((kb / 1024))"
}
same() {  # folder folder
  if diff -r -q -x time.txt "$1" "$2" > /dev/null; then echo "  the same bytes in every file ($(ls "$1" | wc -l) files)"
  else echo "  DIFFERENT:"; diff -r -q -x time.txt "$1" "$2" | head; fi
}
echo "$(basename "$events"), $cores cores"
big_config "$work/sites.txt" > "$work/big.config"
run "new: $sites sites" "$work/new-all" "$new" "$work/big.config"
big_config "$work/sample.txt" > "$work/sample.config"
run "new: $sample of those sites" "$work/new-sample" "$new" "$work/sample.config"
if [ -n "$old" ]; then
  run "older: $sample of those sites" "$work/old-sample" "$old" "$work/sample.config"
  same "$work/new-sample" "$work/old-sample"
fi
# The quick start's run with 2,000 sites of its rules.
qs=$root/output/quickstart
/usr/bin/python3 - "$work/qs-sites.txt" <<'PY'
import math, sys
golden = math.pi * (3.0 - math.sqrt(5.0))
with open(sys.argv[1], "w") as f:
    for i in range(2000):
        lat = math.degrees(math.asin(1.0 - (2.0 * i + 1.0) / 2000))
        lon = math.degrees(math.remainder(golden * i, 2.0 * math.pi))
        f.write(f"Q{i:04d} observer@example.org 7 9 {lon:.4f} {lat:.4f} 500 3.4028235e38 0 -6 0 0 0 10\n")
PY
sed -e "s|^string InputEventsFilePath .*|string InputEventsFilePath $qs/events-2023-12.bin|" \
    -e "s|^string SitesFilePath .*|string SitesFilePath $work/qs-sites.txt|" \
    -e "s|\.\./\.\./data|$root/data|g" examples/quickstart/reports.config > "$work/qs.config"
if [ "${FULL:-0}" != 1 ]; then
  sed -i -e 's|^int ObserverReport .*|int ObserverReport 0|' -e 's|^int PathFiles .*|int PathFiles 0|' "$work/qs.config"
fi
echo "int Threads $cores" >> "$work/qs.config"
# The quick start's default file beside each run, as in output/quickstart.
for d in new-qs old-qs; do
  mkdir -p "$work/$d"
  sed -e "s|\.\./\.\./data|$root/data|g" examples/quickstart/umbracast.config > "$work/$d/umbracast.config"
done
run "new: 2000 sites x the quick start's events" "$work/new-qs" "$new" "$work/qs.config"
if [ -n "$old" ]; then
  run "older: 2000 sites x the quick start's events" "$work/old-qs" "$old" "$work/qs.config"
  same "$work/new-qs" "$work/old-qs"
fi
