#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time
# (default 15 s, or the first argument) on a copy of the seeds from tests/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
dir=build/fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DUMBRACAST_FUZZ=ON -DUMBRACAST_TESTS=OFF -DUMBRACAST_BENCHMARKS=OFF >/dev/null
cmake --build "$dir"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$corpus"/{events,sites,updates,config}
cp tests/data/events/*.bin "$corpus/events/"
i=0
for f in tests/e2e/cases/*/input/*; do
  i=$((i + 1))
  case "$f" in
    *Sites.txt) cp "$f" "$corpus/sites/$i" ;;
    *Updates.txt) cp "$f" "$corpus/updates/$i" ;;
    *.config) cp "$f" "$corpus/config/$i" ;;
  esac
done
for reader in events sites updates config; do
  echo "== fuzzing the $reader reader for $seconds s"
  "$dir/tests/fuzz/fuzz_$reader" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    "$corpus/$reader" 2>"$corpus/$reader.log" || { tail -40 "$corpus/$reader.log"; exit 1; }
  tail -1 "$corpus/$reader.log"
done
