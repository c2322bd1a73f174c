#!/usr/bin/env bash
# Writes the coastlines and country borders of the path maps, from the GSHHG
# shorelines and WDBII borders (Wessel and Smith) that Debian's gmt-gshhg-low
# ships, read with GMT (package gmt).
#   tools/make-coastlines.sh OUTPUT [WEST/EAST/SOUTH/NORTH]   (degrees; default the world)
# Format: segments, each a header line "> coast" or "> border" followed by
# "longitude latitude" lines in degrees (east and north positive).
# Low resolution (about 1 km) without features under 100 km^2: some 1.8 MB.
set -euo pipefail
out=${1:?usage: tools/make-coastlines.sh OUTPUT [WEST/EAST/SOUTH/NORTH]}
region=${2:--180/180/-90/90}
tmp="$out.tmp"
# GMT keeps a history file in GMT_TMPDIR (else in the working folder).
GMT_TMPDIR=$(mktemp -d)
export GMT_TMPDIR
trap 'rm -rf "$GMT_TMPDIR"' EXIT
{
  echo "# Coastlines (GSHHG shorelines, level 1) and country borders (WDBII), low resolution,"
  echo "# written by tools/make-coastlines.sh with GMT from Debian's gmt-gshhg-low."
  gmt coast -R"$region" -Dl -A100 -W -M | sed 's/^>.*/> coast/'
  gmt coast -R"$region" -Dl -N1 -M | sed 's/^>.*/> border/'
} > "$tmp"
mv "$tmp" "$out"
echo "make-coastlines: wrote $out ($(grep -c '^>' "$out") segments)"
