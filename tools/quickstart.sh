#!/usr/bin/env bash
# Sets up and runs the example project: installs what is missing, builds
# umbracast, and runs it in examples/quickstart.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUMBRACAST_TESTS=OFF >/dev/null
cmake --build build/release --target umbracast
cd examples/quickstart
../../build/release/src/umbracast project.config
