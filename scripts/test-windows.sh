#!/usr/bin/env bash
# Builds the Windows stage with MinGW-w64 (the mingw preset) and runs its tests
# under Wine; then the end-to-end tests run the Windows programs under Wine
# against the release service, both driven from the Linux build (build/asan).
# The build (scripts/build-windows.sh) goes to build/mingw.
#
#   scripts/test-windows.sh [ctest arguments for the Windows tests...]
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=$PWD

scripts/build-windows.sh
# The Wine prefix is made before the tests, so that no test's discovery pays for it.
scripts/wine-run.sh --build-dir build/mingw -- cmd.exe /c exit
ctest --preset mingw "$@"

# The release service, the signing tool and the test driver are Linux programs.
scripts/setup-deps.sh
cmake --preset asan
cmake --build --preset asan -j "${VCI_BUILD_JOBS:-$(nproc)}" \
  --target endtoend_tests vci-release-service uniquemachineid_tests vespraconnectorinstaller_tests
# One at a time: the worlds share the Wine prefix and its user's data folder,
# and a window test gives Wine's desktop its own display.
VCI_WINDOWS_BUILD_DIR="$PWD/build/mingw" ctest --preset asan -j 1 --no-tests=error \
  -R '^(WindowsProgramsTest\.|AdapterNamespaceTest\.WindowsProgram|WindowsInstallerWindow)'

# The README's Windows demo, as a user runs it.
scripts/demo.sh --windows
