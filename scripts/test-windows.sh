#!/usr/bin/env bash
# Builds the Windows stage with MinGW-w64 (the mingw preset) and runs its tests
# under Wine; then the end-to-end tests run the Windows programs under Wine
# against the release service, both driven from the Linux build (build/asan).
# The dependencies are built once per machine and cached
# (scripts/setup-mingw-deps.sh); the build goes to build/mingw.
#
#   scripts/test-windows.sh [ctest arguments for the Windows tests...]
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
cmake --build --preset mingw -j "$jobs"
# The Wine prefix is made before the tests, so that no test's discovery pays for it.
scripts/wine-run.sh --build-dir build/mingw -- cmd.exe /c exit
ctest --preset mingw "$@"

# The release service, the signing tool and the test driver are Linux programs.
scripts/setup-deps.sh
cmake --preset asan
cmake --build --preset asan -j "$jobs" --target endtoend_tests vci-release-service uniquemachineid_tests
# One at a time: the worlds share the Wine prefix and its user's data folder.
VCI_WINDOWS_BUILD_DIR="$PWD/build/mingw" ctest --preset asan -j 1 --no-tests=error \
  -R '^(WindowsProgramsTest\.|AdapterNamespaceTest\.WindowsProgram)'
