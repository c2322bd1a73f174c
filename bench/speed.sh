#!/usr/bin/env bash
# Side by side, in one run, on the real data (tools/make-data.sh): the December
# 2023 calculation of every converted asteroid with the first settings (the
# integration restarted at every output, one thread) and with the defaults, as
# asteroid-days per second and their ratio; then the peak memory of reading a
# synthetic catalog of 2.5 million stars and building its tree.
#   bench/speed.sh [older-umbracast]   (an older build to add to the comparison)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$root/build/release/src/umbracast
older=${1:-}
[ -x "$bin" ] || { echo "build first: cmake --build build/release" >&2; exit 1; }
for f in unxp2000.405 astorb.dat Tycho2.dat; do
  [ -s "data/$f" ] || { echo "data/$f is missing: run tools/make-data.sh" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > umbracast.config <<CFG
string AstOrbFilePath $root/data/astorb.dat
string StarCatalogFilePath $root/data/Tycho2.dat
string JPLEphemFilePath $root/data/unxp2000.405
double ET_UT 69.2
int StartYear 2023
int StartMonth 12
int EndYear 2023
int EndMonth 12
int EndDay 31
CFG
run() {  # label, program, project text: seconds, asteroid-days/s and peak MB
  printf '%s' "$3" > p.config
  /usr/bin/time -f "%e %M" -o time.txt "$2" p.config > out.txt
  local count seconds
  count=$(sed -n 's/^TotalAsteroids = //p' out.txt)
  seconds=$(cut -d' ' -f1 time.txt)
  awk -v l="$1" -v c="$count" -v s="$seconds" -v m="$(cut -d' ' -f2 time.txt)" -v e="$(grep -c 'Start event' out.txt || true)" \
    'BEGIN { printf "%-44s %6.2f s %8.0f asteroid-days/s  peak %4.0f MB  %d events\n", l, s, c * 31 / s, m / 1024, e }'
  echo "$seconds" >> seconds.txt
}
: > seconds.txt
[ -n "$older" ] && run "older build ($older)" "$older" ""
run "restarted orbits, one thread" "$bin" $'int ContinuousOrbits 0\nint Threads 1\n'
run "continuous orbits, one thread" "$bin" $'int Threads 1\n'
run "the defaults (continuous, every core)" "$bin" ""
awk 'NR == 1 { first = $1 } { last = $1 } END { printf "ratio, the first line to the defaults: %.1fx\n", first / last }' seconds.txt

# 2.5 million synthetic stars (27-byte records), read and put in the tree.
python3 - <<'PY'
import random, struct
random.seed(7)
with open("Tycho2.dat", "wb") as f:
    for i in range(2500000):
        f.write(struct.pack("<ifif", random.randint(-1800000000, 1799999999), 0.01,
                            random.randint(-900000000, 900000000), -0.02)
                + struct.pack("<hhhbi", 50, random.randint(-100, 1250), 1000, 1, i + 1))
PY
printf 'string StarCatalogFilePath Tycho2.dat\ndouble MinA 1000\n' > stars.config
for program in ${older:+"$older"} "$bin"; do
  /usr/bin/time -f "%e %M" -o time.txt "$program" stars.config > stars.log
  awk -v p="$program" '{ printf "2.5 million stars read and tree built (%s): %.2f s, peak %.0f MB\n", p, $1, $2 / 1024 }' time.txt
done
