#!/usr/bin/env bash
# Builds the Windows stage with MinGW-w64 (the mingw preset) into build/mingw:
# the whole build, or only the targets named. The dependencies are built once
# per machine and cached (scripts/setup-mingw-deps.sh).
#
#   scripts/build-windows.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=$PWD

deps=$(scripts/setup-mingw-deps.sh | tail -n 1)
if [ ! -f "$deps/.complete" ]; then
  echo "The Windows dependencies are missing (scripts/setup-mingw-deps.sh gave '$deps')" >&2
  exit 1
fi
export VCI_MINGW_DEPS=$deps

jobs=${VCI_BUILD_JOBS:-$(nproc)}
# Libraries found under another dependency prefix must be looked up again.
fresh=()
cache=build/mingw/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qxF "VCI_MINGW_DEPS:PATH=$deps" "$cache"; then
  fresh=(--fresh)
fi
cmake --preset mingw "${fresh[@]}" -DVCI_MINGW_DEPS:PATH="$deps"
targets=()
if [ $# -gt 0 ]; then
  targets=(--target "$@")
fi
cmake --build --preset mingw -j "$jobs" "${targets[@]}"
