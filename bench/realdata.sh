#!/usr/bin/env bash
# Figures of the real-data job (after tools/quickstart.sh, which leaves the events
# of December 2023 in output/quickstart): reading the full star catalog and building
# the tree, the calculation's asteroid-days per second, the report run per site, and
# the size of the events file per event.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$root/build/release/src/umbracast
events=$root/output/quickstart/events-2023-12.bin
[ -x "$bin" ] && [ -s "$events" ] || { echo "run tools/quickstart.sh first" >&2; exit 1; }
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
CFG
measure() {  # seconds and peak resident memory (MB) of a run
  /usr/bin/time -f "%e %M" -o time.txt "$bin" "$1" > "$2"
  awk '{ printf "%.2f s, peak %.0f MB", $1, $2 / 1024 }' time.txt
}
printf 'double MinA 1000\n' > stars.config
echo "star catalog (all stars) read and tree built, no asteroid: $(measure stars.config stars.log)"
printf 'int EndYear 2023\nint EndMonth 12\nint EndDay 31\n' > month.config
result=$(measure month.config month.log)
count=$(sed -n 's/^TotalAsteroids = //p' month.log)
seconds=${result%% s*}
echo "calculation, $count asteroids x 31 days: $result, $(awk -v c="$count" -v s="$seconds" 'BEGIN { printf "%.0f", c * 31 / s }') asteroid-days/s"
cp "$root/examples/quickstart/Sites.txt" .
printf 'int CalculationMode 0\nint EndYear 2023\nint EndMonth 12\nint EndDay 31\nstring InputEventsFilePath %s\nstring SitesFilePath Sites.txt\n' "$events" > report.config
result=$(measure report.config report.log)
n=$(grep -c . "$root/examples/quickstart/Sites.txt" | awk '{ print $1 }')
sites=$(grep -vc '^#' Sites.txt)
events_count=$(sed -n 's/.*Events file has been read. \([0-9]*\) records./\1/p' report.log)
seconds=${result%% s*}
echo "report run, $events_count events x $sites sites: $result, $(awk -v e="$events_count" -v s="$seconds" -v n="$sites" 'BEGIN { printf "%.0f", e * n / s }') event-site pairs/s"
size=$(stat -c %s "$events")
echo "events file: $size bytes for $events_count events, $(awk -v s="$size" -v e="$events_count" 'BEGIN { printf "%.0f", s / e }') bytes per event (a record is 477 bytes plus the name)"
