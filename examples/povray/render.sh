#!/usr/bin/env bash
# Renders the shadow path of a real occultation with POV-Ray: 38 Leda hides star
# 34096 of the converted catalog on 2023 December 20. Umbracast traces the asteroid
# in its one-asteroid mode: its scene lines (OutputType 1) give the camera and the
# minute labels, its shadow-path lines (OutputType 2) the shadow's edges and the
# 1-sigma limits, drawn as bands of their true width on the globe of
# umbracast.inc (the Earth picture of Debian's kstars-data).
#   examples/povray/render.sh [output.png] [width] [height]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(realpath -m "${1:-leda-2023-12-20.png}")
width=${2:-800}
height=${3:-800}
bin=${UMBRACAST_BIN:-}
if [ -z "$bin" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build/release" --target umbracast >/dev/null
  bin=$root/build/release/src/umbracast
fi
command -v povray >/dev/null || { echo "povray is missing: apt-get install povray povray-includes" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > umbracast.config <<CFG
string AstOrbFilePath $root/tests/data/catalogs/astorb_events.dat
string StarCatalogFilePath $root/tests/data/catalogs/tycho2_events.dat
string JPLEphemFilePath $root/tests/data/ephem/de405_2022_2024.405
double ET_UT 69.2
CFG
cat > leda.config <<CFG
# 38 Leda is record 1 of the fixture catalog.
int AsteroidNumber 1
int OutputType 1
int StartYear 2023
int StartMonth 12
int StartDay 20
CFG
"$bin" leda.config > trace.txt
sed 's/^int OutputType 1$/int OutputType 2/' leda.config > leda-path.config
"$bin" leda-path.config > path.txt

location=$(grep -m1 '^location ' trace.txt) || { echo "no shadow on the Earth in the trace" >&2; exit 1; }
{
  echo "#version 3.7;"
  echo "global_settings { assumed_gamma 1.0 }"
  echo "#include \"umbracast.inc\""
  echo "camera { $location look_at <0, 0, 0> right x * image_width / image_height angle 7 }"
  echo "light_source { ${location#location } color rgb 1 }"
  grep -E '^ ?TextMarker\(' trace.txt
  # Rows of the path: time, then latitude and longitude of the widened edge, the
  # edge, the centre, the other edge, the other widened edge.
  awk -F, '/^[0-9]+\/[0-9]+\/[0-9]+ / && NF == 11 {
      n++; e1[n] = "<" $4 "," $5 ">"; e2[n] = "<" $8 "," $9 ">"; s1[n] = "<" $2 "," $3 ">"; s2[n] = "<" $10 "," $11 ">"
    }
    function band(a, b, tex,   i) {
      printf "#declare L = array[%d] {", n; for (i = 1; i <= n; i++) printf "%s%s", (i > 1 ? "," : ""), a[i]; print "}"
      printf "#declare R = array[%d] {", n; for (i = 1; i <= n; i++) printf "%s%s", (i > 1 ? "," : ""), b[i]; print "}"
      print "PathBand(L, R, " n ", " tex ")"
    }
    END { if (n >= 2) { band(s1, e1, "T_Sigma"); band(e2, s2, "T_Sigma"); band(e1, e2, "T_Shadow") } }' path.txt
} > scene.pov
povray +L"$here" +Iscene.pov +O"$out" +W"$width" +H"$height" +FN -D +A0.1 >povray.log 2>&1 ||
  { tail -20 povray.log >&2; exit 1; }
echo "wrote $out"
