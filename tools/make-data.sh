#!/usr/bin/env bash
# Generates the full input files from Debian's public data packages into data/
# (or the folder given), skipping what is already there:
#   unxp2000.405   JPL DE405, 1960 to 2059, from casacore-data-jpl-de405
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-data}
mkdir -p "$out"
tools/install-deps.sh data

if [ ! -s "$out/unxp2000.405" ]; then
  echo "Generating $out/unxp2000.405 from the casacore DE405 table"
  tools/de405_to_jpl.py "$out/unxp2000.405.tmp"
  mv "$out/unxp2000.405.tmp" "$out/unxp2000.405"
fi
