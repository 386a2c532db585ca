#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test; then,
# once those pass, builds the fuzz targets and runs each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
cmake --preset asan
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan "$@"

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"
ctest --preset fuzz
