#!/usr/bin/env bash
# The index of a big events file: its build (every core) and size, then
# `--list --near` of a few places on two cores (taskset) with the index and,
# unless NO_SCAN=1, without it; the outputs must be the same bytes.
#   bench/index.sh [EVENTS] [EPHEMERIS]
# EVENTS defaults to the peer's 1.2 million events (bench/peer.sh makes them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$root/build/release/src/umbracast
events=${1:-/work/main/data/peer/whole-710000.bin}
ephemeris=${2:-$root/data/unxp2000.405}
[ -x "$bin" ] || { echo "build first: cmake --build build/release" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The index is written beside the events: a link to them in a folder of our own.
ln -s "$(readlink -f "$events")" "$work/events.bin"
cd "$work"
echo "== building the index of $events ($(stat -L -c %s events.bin) bytes)"
/usr/bin/time -f "%e s wall, %U s user, %M KB peak" "$bin" --index events.bin --ephemeris "$ephemeris"
ls -l events.bin.idx
cores=0,1
for place in "-1.13 37.99 20" "139.7 35.7 20" "180 0 20" "0 90 50" "-1.13 37.99 0"; do
  echo "== --list --near $place with the index (cores $cores)"
  # shellcheck disable=SC2086
  /usr/bin/time -f "%e s wall, %M KB peak" taskset -c $cores "$bin" --list events.bin --near $place \
    --ephemeris "$ephemeris" >with.txt
  tail -1 with.txt
done
if [ "${NO_SCAN:-0}" != 1 ]; then
  mv events.bin.idx kept.idx
  place="-1.13 37.99 20"
  echo "== --list --near $place without it (cores $cores)"
  # shellcheck disable=SC2086
  /usr/bin/time -f "%e s wall, %M KB peak" taskset -c $cores "$bin" --list events.bin --near $place \
    --ephemeris "$ephemeris" >without.txt
  mv kept.idx events.bin.idx
  # shellcheck disable=SC2086
  taskset -c $cores "$bin" --list events.bin --near $place --ephemeris "$ephemeris" >with.txt
  grep -v '^NOTE: no index' without.txt | cmp - with.txt && echo "the same bytes ($(wc -l <with.txt) lines)"
fi
