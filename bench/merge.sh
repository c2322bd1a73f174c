#!/usr/bin/env bash
# `umbracast --merge` of two events files of 80 000 events each, half of them
# in both (written from the published record layout by
# tests/data/events/make_events.py's record), timed side by side with an older
# build when one is given; the outputs must be the same bytes.
#   bench/merge.sh [older-umbracast]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$root/build/release/src/umbracast
older=${1:-}
[ -x "$bin" ] || { echo "build first: cmake --build build/release" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - "$root/tests/data/events/make_events.py" <<'PY'
import sys
src = open(sys.argv[1]).read()
src = src[:src.index('events = [')].replace('850 + number', '850')
ns = {'__file__': sys.argv[1]}
exec(src, ns)
record, header, mjd = ns['record'], ns['header'], ns['mjd']
def write(name, numbers):
    records = [record(n, "A%-17d" % n, mjd(2023, 12, 1, (n % 500) * 0.04),
                      mjd(2023, 12, 1, (n % 500) * 0.04 + 0.05)) for n in numbers]
    open(name, 'wb').write(header(len(records)) + b''.join(records))
write('a.bin', range(1, 80001))
write('b.bin', range(40001, 120001))
PY
run() {
  local start end
  start=$(date +%s.%N)
  "$1" --merge "$2" a.bin b.bin > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
now=$(run "$bin" new.bin)
echo "merge of 2 x 80000 events (40000 in both), this build: ${now} s"
if [ -n "$older" ]; then
  then_s=$(run "$older" old.bin)
  echo "the same, $older: ${then_s} s ($(echo "scale=1; $then_s / $now" | bc)x)"
  cmp -s old.bin new.bin && echo "the same output, byte for byte" || { echo "outputs differ" >&2; exit 1; }
fi
