#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time
# (default 15 s, or the first argument) on a copy of its corpus
# (tests/fuzz/corpus/<reader>) and seeds (tests/fuzz/Readers.cmake). An input
# that crashes is kept in build/fuzz/crashes: add it to the corpus with its fix.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
dir=build/fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DUMBRACAST_FUZZ=ON -DUMBRACAST_TESTS=OFF -DUMBRACAST_BENCHMARKS=OFF >/dev/null
cmake --build "$dir"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir/crashes"
readers=$(sed -n 's/^set(UMBRACAST_FUZZ_READERS \(.*\))$/\1/p' tests/fuzz/Readers.cmake)
for reader in $readers; do
  corpus=$work/$reader
  mkdir -p "$corpus"
  cp -r tests/fuzz/corpus/"$reader"/. "$corpus/"
  for seed in $(sed -n "s/^set(UMBRACAST_FUZZ_SEEDS_$reader \(.*\))$/\1/p" tests/fuzz/Readers.cmake); do
    if [ -d "tests/$seed" ]; then cp tests/"$seed"/* "$corpus/"; else cp "tests/$seed" "$corpus/"; fi
  done
  echo "== fuzzing the $reader reader for $seconds s"
  "$dir/tests/fuzz/fuzz_$reader" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/crashes/$reader-" "$corpus" 2>"$work/$reader.log" ||
    { tail -40 "$work/$reader.log"; exit 1; }
  tail -1 "$work/$reader.log"
done
