#!/usr/bin/env bash
# Splits a calculation project into shards by asteroid record, runs them with GNU
# parallel (Debian `parallel`) on the local cores or on the hosts of an ssh login
# file, and joins their events files with `umbracast --merge` into the project's
# OutputEventsFilePath: the same events as one run of the whole project.
#   tools/shard.sh <project.config> <shards> [GNU parallel options]
#   tools/shard.sh --prepare <project.config> <shards>   only write the shard files
# A split replaces the shard files of an earlier one in the folder (shard-N.config,
# .bin, .log), so that shard-*.bin holds this split's events only.
# Examples: `tools/shard.sh december.config 8 -j 2` on this machine;
# `tools/shard.sh december.config 64 --sshloginfile hosts` across machines, which
# then need umbracast and the data at the same paths and this folder shared
# (parallel runs each shard in it: --workdir .). For Slurm see tools/shard.slurm.
# Run it in the project's working folder (beside umbracast.config). The program
# is build/release/src/umbracast, or $UMBRACAST.
set -euo pipefail
prepare=0
if [ "${1:-}" = --prepare ]; then prepare=1; shift; fi
[ $# -ge 2 ] || { echo "usage: tools/shard.sh [--prepare] <project.config> <shards> [parallel options]" >&2; exit 1; }
project=$1 shards=$2
shift 2
[[ "$shards" =~ ^[1-9][0-9]*$ ]] || { echo "shard: the number of shards must be a whole number above 0" >&2; exit 1; }
[ -f "$project" ] || { echo "shard: no project file $project" >&2; exit 1; }
bin=${UMBRACAST:-$(cd "$(dirname "$0")/.." && pwd)/build/release/src/umbracast}

# A key's value as the program takes it: the project file over umbracast.config
# over the default. Lines may end in CR LF, as the program reads them.
value() {
  local f v
  for f in "$project" umbracast.config; do
    [ -f "$f" ] || continue
    v=$(awk -v key="$1" '{ sub(/\r$/, "") } $1 !~ /^#/ && $2 == key { print $3; exit }' "$f")
    if [ -n "$v" ]; then echo "$v"; return; fi
  done
  echo "$2"
}
astorb=$(value AstOrbFilePath astorb.dat)
output=$(value OutputEventsFilePath results.bin)
input=$(awk '{ sub(/\r$/, "") } $1 !~ /^#/ && $2 == "InputEventsFilePath" { print $3; exit }' "$project" umbracast.config 2>/dev/null || true)
first=$(value StartAsteroidNumber 1)
last=$(value EndAsteroidNumber 2147483647)
[ -f "$astorb" ] || { echo "shard: no asteroid catalog $astorb" >&2; exit 1; }
# Records are lines, the last one with or without its line end.
records=$(awk 'END { print NR }' "$astorb")
[ "$last" -gt "$records" ] && last=$records
[ "$last" -ge "$first" ] || { echo "shard: no asteroid records from $first to $last in $astorb" >&2; exit 1; }

# Each shard: the project's lines less the record range and the events files,
# then its own range and output.
per=$(( (last - first + shards) / shards ))
count=$(( (last - first + per) / per ))
# The shard files are written here, and an earlier split's are removed: a
# project that is itself a shard's file would be lost or overwritten, and its
# sibling shards with it. Re-splitting a slow shard: copy it to another name in
# a folder of its own and split that there.
if [[ "$(basename -- "$project")" =~ ^shard-[0-9]+\.config$ ]] && [ "$(cd "$(dirname -- "$project")" && pwd -P)" = "$(pwd -P)" ]; then
  echo "shard: $project is a shard of an earlier split, whose files this split replaces; copy it to another name in a folder of its own and split that" >&2
  exit 1
fi
# The files of an earlier split go (the project excepted), so that shard-*.bin (the merge of
# tools/shard.slurm) holds this split's events only.
for old in shard-*.config shard-*.bin shard-*.log shard-*.slurm.log; do
  [ -e "$old" ] || continue
  [ "$old" -ef "$project" ] && continue
  [[ "$old" =~ ^shard-[0-9]+\.(config|bin|log|slurm\.log)$ ]] || continue
  rm -f -- "$old"
done
configs=()
for ((k = 1; k <= shards; ++k)); do
  from=$(( first + (k - 1) * per ))
  to=$(( from + per - 1 ))
  [ "$from" -gt "$last" ] && break
  [ "$to" -gt "$last" ] && to=$last
  config=shard-$k.config
  grep -v -E '^[a-z]+[[:space:]]+(StartAsteroidNumber|EndAsteroidNumber|InputEventsFilePath|OutputEventsFilePath)[[:space:]]' "$project" > "$config" || true
  printf 'int StartAsteroidNumber %d\nint EndAsteroidNumber %d\nstring OutputEventsFilePath shard-%d.bin\n' "$from" "$to" "$k" >> "$config"
  configs+=("$config")
done
echo "shard: ${#configs[@]} shards of records $first to $last of $astorb, about $per each"
[ "$prepare" -eq 1 ] && exit 0

# A failed shard stops the others: a merge of an incomplete set would lie.
parallel --halt now,fail=1 --workdir . "$@" "'$bin' {} > {.}.log" ::: "${configs[@]}"
parts=()
[ -n "$input" ] && parts+=("$input")
for config in "${configs[@]}"; do parts+=("${config%.config}.bin"); done
"$bin" --merge "$output" "${parts[@]}" > shard-merge.log
tail -1 shard-merge.log
