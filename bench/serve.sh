#!/usr/bin/env bash
# The planner service under a bounded load, on the fastest peer's whole-Earth
# run (bench/peer.sh's catalogs; the events file data/peer/whole-ASTEROIDS.bin,
# made first when missing) with its index: CLIENTS clients at once ask
# QUESTIONS questions of random places (latitudes -45 to 60) within KM of the
# central line, of a server on 127.0.0.1 pinned to CORES cores; the latencies'
# percentiles, then the page's first draw in Chromium (when node and
# tests/web's puppeteer-core are there). The load stops by itself.
#   bench/serve.sh [ASTEROIDS] [CLIENTS] [QUESTIONS] [KM]     (defaults 710000 20 400 20)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
asteroids=${1:-710000}
clients=${2:-20}
questions=${3:-400}
km=${4:-20}
cores=${CORES:-2}
bin=$root/build/release/src/umbracast
load=$root/build/release/bench/umbracast_serve_load
for b in "$bin" "$load"; do [ -x "$b" ] || { echo "build first: cmake --build build/release" >&2; exit 1; }; done
events=$root/data/peer/whole-$asteroids.bin
if [ ! -s "$events" ]; then
  echo "making $events (bench/peer.sh's catalogs, whole Earth, 8 days)" >&2
  [ -s "$root/data/peer/astorb-$asteroids.dat" ] ||
    /usr/bin/python3 bench/make_astorb.py "$asteroids" "$root/data/peer/astorb-$asteroids.dat"
  [ -s "$root/data/peer/sky-32400000.cat" ] || { echo "run bench/peer.sh first for the sky" >&2; exit 1; }
  work=$(mktemp -d)
  printf 'string AstOrbFilePath %s\nstring StarCatalogFilePath %s\nstring JPLEphemFilePath %s\ndouble ET_UT 69.2\nint StartYear 2023\nint StartMonth 12\nint StartDay 1\nint EndYear 2023\nint EndMonth 12\nint EndDay 8\nstring OutputEventsFilePath %s\n' \
    "$root/data/peer/astorb-$asteroids.dat" "$root/data/peer/sky-32400000.cat" "$root/data/unxp2000.405" "$events" > "$work/run.config"
  (cd "$work" && "$bin" run.config > /dev/null) || [ $? -eq 3 ]
  rm -rf "$work"
fi
[ -s "$events.idx" ] || "$bin" --index "$events" --ephemeris "$root/data/unxp2000.405" > /dev/null
log=$(mktemp)
taskset -c "0-$((cores - 1))" "$bin" serve "$events" --ephemeris "$root/data/unxp2000.405" \
  --coastlines "$root/data/coastlines.txt" --port 0 --threads "$clients" > "$log" 2>&1 &
server=$!
trap 'kill $server 2> /dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do grep -q "^Serving" "$log" && break; sleep 0.1; done
port=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$log")
echo "$(grep -c . "$events.idx" > /dev/null; echo "$events"): served on $cores cores, port $port"
"$load" "$port" "$clients" "$questions" 300 "$km"
if command -v node > /dev/null && [ -d tests/web/node_modules/puppeteer-core ]; then
  shots=$(mktemp -d)
  node tests/web/planner.mjs "http://127.0.0.1:$port/" "$shots" -1.13 37.99 "(" | \
    python3 -c 'import json,sys; s=json.load(sys.stdin); print("page: first draw %d ms, %d events listed for Murcia" % (s["first_draw_ms"], s.get("rows", 0)))' || true
  rm -rf "$shots"
fi
