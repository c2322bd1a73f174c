#!/usr/bin/env bash
# The tree's static checks, as CI runs them:
#   the layers: every include of src/ runs down the layers, no two files include
#     each other (tools/check-layers.py),
#   the includes: every include of a project header is used (tools/check-includes.py),
#   the format of every C++ file against .clang-format (clang-format --dry-run),
#   the checks of .clang-tidy over src/ (bug-prone patterns, owning raw pointers),
#     with the compile commands of the build folder given (default build/release).
# Prints each finding and fails if there is any. `tools/lint.sh --fix-format`
# rewrites the files in place instead of checking their format.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
fix=0
for arg in "$@"; do
  case "$arg" in
    --fix-format) fix=1 ;;
    *) build=$arg ;;
  esac
done
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp')
if [ "$fix" -eq 1 ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
echo "== layers"
python3 tools/check-layers.py --self-test
python3 tools/check-layers.py
echo "== includes"
python3 tools/check-includes.py --self-test
python3 tools/check-includes.py
echo "== clang-format: ${#files[@]} files"
clang-format --dry-run --Werror "${files[@]}"
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json (build first)" >&2; exit 2; }
mapfile -t sources < <(git ls-files 'src/*.cpp')
echo "== clang-tidy: ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null
echo "lint: no findings"
