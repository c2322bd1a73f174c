#!/usr/bin/env bash
# The commands downstream of a run on a large events file, timed on 2 cores
# (taskset) with their peak memory, this build and (when given) an older one
# side by side; every output of the two must be the same bytes.
#   bench/downstream.sh <events.bin> [older-umbracast]
# The ephemeris is data/unxp2000.405; the merge is of the file split into 16
# shards (tools/split-events.py). SOURCE_DATE_EPOCH fixes the XML's day.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$root/build/release/src/umbracast
events=$(readlink -f "$1")
older=${2:-}
cores=${CORES:-0,1}
[ -x "$bin" ] || { echo "build first: cmake --build build/release" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$bin" new-umbracast  # a rebuild during the run does not touch the one timed
ln -s "$root/data/unxp2000.405" unxp2000.405
ln -s "$root/data/coastlines.txt" coastlines.txt
export SOURCE_DATE_EPOCH=1700000000
count=$(python3 -c "import struct,sys;d=open(sys.argv[1],'rb').read(4096);l=struct.unpack_from('<i',d,4)[0];print(struct.unpack_from('<i',d,12+l)[0])" "$events")
echo "$events: $count events; cores $cores"
python3 "$root/tools/split-events.py" "$events" 16 shard
# time(1)'s seconds and peak KB of one command; its output kept as out.<tag>.
measure() {
  local tag=$1 who=$2
  shift 2
  /usr/bin/time -f "%e %M" -o time.txt taskset -c "$cores" "$@" > "log.$who.$tag" 2>&1
  read -r seconds kb < time.txt
  printf '%-8s %-6s %8.1f s %9.0f events/s %7.0f MB\n' "$tag" "$who" "$seconds" \
    "$(echo "$count / $seconds" | bc -l)" "$(echo "$kb / 1024" | bc -l)"
}
run_all() {
  local who=$1 b=$2
  for format in csv json xml sqlite html; do
    measure "$format" "$who" "$b" --export "$format" "$events" "$who.$format" --ephemeris unxp2000.405
  done
  measure list "$who" "$b" --list "$events" --ephemeris unxp2000.405
  mv "log.$who.list" "$who.list"
  measure merge16 "$who" "$b" --merge "$who.merged.bin" shard-{1..16}.bin
}
run_all new ./new-umbracast
if [ -n "$older" ]; then
  run_all old "$older"
  for out in csv json xml sqlite list merged.bin; do
    cmp "old.$out" "new.$out" && echo "$out: the same bytes"
  done
  # The overview page of more than 500 events shows the brightest only.
  cmp old.html new.html > /dev/null 2>&1 && echo "html: the same bytes" ||
    echo "html: $(stat -c %s old.html) bytes before, $(stat -c %s new.html) now"
fi
