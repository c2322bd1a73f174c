#!/usr/bin/env bash
# A sky of Gaia's density: synthetic star catalogs (bench/make_sky.py: galactic
# concentration, counts growing like Gaia's to magnitude 16) of N million stars,
# in the 27-byte format and converted to the indexed catalog, and the same
# calculation on each, side by side in one run: conversion time, open time (a
# run of one asteroid over the period), peak resident memory, asteroid-days per
# second, and the events of both (which must be the same).
#   bench/sky.sh [MILLIONS] [ASTEROIDS] [DAYS] [--indexed-only]
#     defaults 10, 500, 1 (ASTEROIDS 0: every asteroid; MILLIONS may be 0.1). The skies are kept in ${UMBRACAST_SKY_DIR:-/tmp/umbracast-sky}
#     (27 + 84 bytes a star; the conversion needs the 84 twice while it sorts).
#   bench/sky.sh 100 0 31 --indexed-only    every asteroid for a month, 10^8 stars
set -euo pipefail
cd "$(dirname "$0")/.."
millions=${1:-10}
asteroids=${2:-500}
days=${3:-1}
indexed_only=${4:-}
root=$(pwd)
bin=$root/build/release/src/umbracast
stars_bin=$root/build/release/src/umbracast-stars
[ -x "$bin" ] && [ -x "$stars_bin" ] || { echo "build first: cmake --build build/release" >&2; exit 1; }
for f in unxp2000.405 astorb.dat; do
  [ -s "data/$f" ] || { echo "data/$f is missing: run tools/make-data.sh" >&2; exit 1; }
done
sky=${UMBRACAST_SKY_DIR:-/tmp/umbracast-sky}
mkdir -p "$sky"
dat=$sky/sky${millions}m.dat
cat=$sky/sky${millions}m.cat
if [ ! -s "$dat" ]; then
  /usr/bin/time -f "%e" -o "$sky/make.t" /usr/bin/python3 bench/make_sky.py \
    "$(awk -v m="$millions" 'BEGIN { printf "%d", m * 1000000 }')" "$dat"
  echo "sky of ${millions} million stars made in $(cat "$sky/make.t") s"
fi
if [ ! -s "$cat" ] || [ "$cat" -ot "$stars_bin" ]; then
  /usr/bin/time -f "%e %M" -o "$sky/convert${millions}.t" "$stars_bin" convert --format tycho2dat --output "$cat" "$dat" > /dev/null
fi
[ -s "$sky/convert${millions}.t" ] && read -r conv_s conv_kb < "$sky/convert${millions}.t" && \
  printf "conversion to the indexed catalog: %.1f s, peak %.0f MB (the file: %s MB)\n" "$conv_s" "$((conv_kb / 1024))" "$(($(stat -c %s "$cat") / 1048576))"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
last=$(date -d "2023-12-01 + $((days - 1)) days" +%Y-%m-%d)
run() {  # run NAME CATALOG ASTEROIDS: prints "seconds peak_kb asteroids"
  local name=$1 catalog=$2 count=$3
  {
    echo "string AstOrbFilePath $root/data/astorb.dat"
    echo "string StarCatalogFilePath $catalog"
    echo "string JPLEphemFilePath $root/data/unxp2000.405"
    echo "string OutputEventsFilePath $name.bin"
    echo "double ET_UT 69.2"
    echo "int StartYear 2023"; echo "int StartMonth 12"; echo "int StartDay 1"
    echo "int EndYear ${last:0:4}"; echo "int EndMonth $((10#${last:5:2}))"; echo "int EndDay $((10#${last:8:2}))"
    [ "$count" -gt 0 ] && echo "int EndAsteroidNumber $count"
  } > "$name.config"
  echo "# the project's settings" > umbracast.config
  /usr/bin/time -f "%e %M" -o "$name.t" "$bin" "$name.config" > "$name.out" 2>&1 ||
    { echo "the $name run failed:" >&2; tail -5 "$name.out" >&2; exit 1; }
  echo "$(cat "$name.t") $(sed -n 's/^TotalAsteroids = //p' "$name.out")"
}
report() {  # report LABEL "seconds kb asteroids" [DAYS]: with DAYS, the rate too
  read -r s kb n <<< "$2"
  awk -v l="$1" -v s="$s" -v kb="$kb" -v n="$n" -v d="${3:-0}" 'BEGIN {
    printf "%-26s %8.2f s  peak %6.0f MB", l, s, kb / 1024
    if (d > 0) printf "  %d asteroids  %8.0f asteroid-days/s", n, n * d / (s > 0.005 ? s : 0.005)
    printf "\n" }'
}
echo "${millions} million stars, $( [ "$asteroids" -gt 0 ] && echo "$asteroids" || echo every) asteroids x $days days, $(nproc) cores"
if [ -z "$indexed_only" ]; then
  report "27-byte: open" "$(run open27 "$dat" 1)"
  report "27-byte: the calculation" "$(run full27 "$dat" "$asteroids")" "$days"
fi
report "indexed: open" "$(run openidx "$cat" 1)"
report "indexed: the calculation" "$(run fullidx "$cat" "$asteroids")" "$days"
"$bin" --list fullidx.bin > idx.list
echo "indexed: $(tail -1 idx.list)"
if [ -z "$indexed_only" ]; then
  "$bin" --list full27.bin > 27.list
  if cmp -s <(sort 27.list) <(sort idx.list); then
    echo "the same events both ways"
  else
    echo "the events differ:" >&2
    diff <(sort 27.list) <(sort idx.list) | head >&2
    exit 1
  fi
fi
