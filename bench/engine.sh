#!/usr/bin/env bash
# Speed of the calculation on the real data (tools/make-data.sh): asteroid-days
# per second for main-belt asteroids against the full converted star catalog,
# and where the time goes, from an instruction count with valgrind's callgrind.
#   bench/engine.sh [asteroids] [days]      (defaults 300 and 10)
set -euo pipefail
cd "$(dirname "$0")/.."
asteroids=${1:-300}
days=${2:-10}
bin=build/release/src/umbracast
[ -x "$bin" ] || { cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; cmake --build build/release --target umbracast; }
for f in unxp2000.405 astorb.dat Tycho2.dat; do
  [ -s "data/$f" ] || { echo "data/$f is missing: run tools/make-data.sh" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$(pwd)/data
cat > "$work/umbracast.config" <<CFG
string AstOrbFilePath $data/astorb.dat
string StarCatalogFilePath $data/Tycho2.dat
string JPLEphemFilePath $data/unxp2000.405
double ET_UT 69.2
double MinA 2.0
double MaxA 3.5
CFG
last=$(date -d "2023-12-01 + $((days - 1)) days" +%d)
printf 'int StartYear 2023\nint StartMonth 12\nint StartDay 1\nint EndYear 2023\nint EndMonth 12\nint EndDay %d\nint EndAsteroidNumber %d\n' \
  "$((10#$last))" "$asteroids" > "$work/p.config"

cd "$work"
start=$(date +%s.%N)
"$OLDPWD/$bin" p.config > out.txt
end=$(date +%s.%N)
count=$(sed -n 's/^TotalAsteroids = //p' out.txt)
events=$(grep -c 'Start event' out.txt || true)
awk -v c="$count" -v d="$days" -v s="$start" -v e="$end" -v ev="$events" 'BEGIN {
  t = e - s; printf "%d main-belt asteroids x %d days in %.2f s: %.0f asteroid-days/s, %d events\n", c, d, t, c * d / t, ev }'

if command -v valgrind >/dev/null; then
  printf 'int StartYear 2023\nint StartMonth 12\nint StartDay 1\nint EndAsteroidNumber 40\n' > small.config
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$OLDPWD/$bin" small.config > /dev/null 2>&1
  echo "Where the time goes (instructions, inclusive, 40 asteroids x 1 day):"
  callgrind_annotate --inclusive=yes cg.out 2>/dev/null | awk '
    /OccultationEngine::RunCalculation/ && !total { total = $1 }
    { gsub(",", "", $1) }
    /ChebFit\(/ && !fit { fit = $1 }
    /ZEDCheb::Value1/ && !value { value = $1 }
    /SelectStarsAlongPath/ && !tree { tree = $1 }
    /CloseApproachSearch::ScanStar\(/ && !scan { scan = $1 }
    /CreateOccultationEvent/ && !fine { fine = $1 }
    /StarKdTree::Build\(/ && !build { build = $1 }
    /OccultationEngine::RunCalculation/ && !all { all = $1 }
    END {
      printf "  tree build          %5.1f%%\n", 100 * build / all
      printf "  daily fits          %5.1f%%\n", 100 * fit / all
      printf "  Chebyshev samples   %5.1f%%  (all Value1 calls)\n", 100 * value / all
      printf "  tree queries        %5.1f%%\n", 100 * tree / all
      printf "  coarse scans        %5.1f%%  (with the fine scans they start)\n", 100 * scan / all
      printf "  fine scans          %5.1f%%\n", 100 * fine / all
    }'
fi
