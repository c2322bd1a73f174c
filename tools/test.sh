#!/usr/bin/env bash
# Fuzzes the readers of outside files for a short fixed time, then builds
# Umbracast (warnings are errors), checks the tree's format and static checks
# (tools/lint.sh), and runs every test twice: a normal build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer. The validation tests also use the full
# data files, generated first into data/ from Debian's packages.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build fuzz tex povray
tools/make-data.sh
# puppeteer-core drives Chromium through the planner's page in the tests (the
# npm registry; the test is skipped where Node.js is missing).
if command -v npm > /dev/null; then npm ci --prefix tests/web --no-audit --no-fund > /dev/null; fi
tools/fuzz.sh 15

jobs=$(nproc 2>/dev/null || echo 2)
for kind in release sanitize; do
  dir=build/$kind
  if [ "$kind" = release ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  else
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUMBRACAST_SANITIZE=ON \
      -DUMBRACAST_BENCHMARKS=OFF >/dev/null
  fi
  echo "== $kind build"
  cmake --build "$dir" -j "$jobs"
  if [ "$kind" = release ]; then tools/lint.sh "$dir"; fi
  echo "== $kind tests"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
done
