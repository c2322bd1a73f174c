#!/usr/bin/env bash
# Installs the Debian packages a job needs when they are missing.
#   tools/install-deps.sh build   compilers, CMake, Ninja, GoogleTest, Google Benchmark,
#                                 ERFA (an independent reference of the tests), cairo
#                                 (the path maps), SQLite (the events database), tzdata
#                                 (local times), Python's icalendar (reads the calendars
#                                 back in the tests), Chromium (shows the exported page in
#                                 the tests), GDAL (reads the
#                                 KML files back in the tests),
#                                 clang-format and clang-tidy (tools/lint.sh), GNU parallel
#                                 (tools/shard.sh), python3-jplephem (reads SPK kernels
#                                 back in the tests), cpp-httplib and Leaflet (the planner
#                                 service, `umbracast serve`)
#   tools/install-deps.sh fuzz    clang with libFuzzer
#   tools/install-deps.sh slurm   Slurm and munge, for tools/test-slurm.sh
#   tools/install-deps.sh tex     pdflatex with the packages the LaTeX reports use, and
#                                 poppler-utils (pdftotext reads the PDFs back in the tests)
#   tools/install-deps.sh povray  POV-Ray and its include files, for the picture example
#   tools/install-deps.sh data    the public data packages (stellarium-data: the quick
#                                 start's stars), the converters' Python and GMT
#                                 (reads the GSHHG coastlines)
# As root it runs apt-get; otherwise it prints the apt-get line to run and fails.
set -euo pipefail

packages=()
for set in "$@"; do
  case "$set" in
    build) packages+=(g++ cmake ninja-build libgtest-dev libbenchmark-dev liberfa-dev libcairo2-dev libsqlite3-dev zlib1g-dev python3-icalendar chromium
                      tzdata gdal-bin clang-format clang-tidy parallel python3-jplephem nlohmann-json3-dev libxml2-dev
                      libcpp-httplib-dev libjs-leaflet) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    slurm) packages+=(slurm-wlm munge) ;;
    tex) packages+=(texlive-latex-base texlive-latex-recommended texlive-science poppler-utils) ;;
    povray) packages+=(povray povray-includes) ;;
    data) packages+=(python3 python3-numpy python3-casacore casacore-data-jpl-de405 kstars-data stellarium-data gmt
                     gmt-gshhg-low) ;;
    *) echo "install-deps: unknown set '$set' (build, fuzz, slurm, tex, povray, data)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
