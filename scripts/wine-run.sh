#!/usr/bin/env bash
# Runs a Windows program of a MinGW build under Wine: CTest's emulator for the
# test programs (and their test discovery) of the mingw preset.
#
#   scripts/wine-run.sh --build-dir DIR [--prefix DIR] [--dll-dir DIR]... [--time-limit SECONDS] -- PROGRAM [ARGUMENT...]
#
# Every build folder gets one Wine prefix (DIR/wine-prefix, or the one --prefix
# names), made on first use:
# the fonts Wine needs to draw text, no crash dialog (it would wait forever), and
# windows that draw their own captions, as there is no window manager. Libraries
# are found in the build's stage and in each --dll-dir. The program ends after
# the time limit (VCI_WINE_TIME_LIMIT, default 600 seconds) at the latest; the
# exit status is the program's, or timeout's 124 when it was stopped.
set -euo pipefail

build_dir=
prefix=
dll_dirs=()
time_limit=${VCI_WINE_TIME_LIMIT:-600}
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    --dll-dir) dll_dirs+=("$2"); shift 2 ;;
    --time-limit) time_limit=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "wine-run: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -z "$build_dir" ] || [ $# -eq 0 ]; then
  echo "usage: wine-run.sh --build-dir DIR [--prefix DIR] [--dll-dir DIR]... [--time-limit SECONDS] -- PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
build_dir=$(cd "$build_dir" && pwd)

# Debian's wine wrapper warns on every start when 32-bit Wine is missing.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
if [ -z "$wine" ]; then
  echo "wine-run: Wine is not installed (scripts/setup-mingw-deps.sh installs it)" >&2
  exit 2
fi

export WINEPREFIX="${prefix:-$build_dir/wine-prefix}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: their installers would ask for a download.
export WINEDLLOVERRIDES="mscoree,mshtml="

# A Unix folder as Wine sees it: its Z: drive is the Unix root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

make_prefix() {
  local ready="$WINEPREFIX/.vci-ready"
  [ -f "$ready" ] && return 0
  # Test programs run in parallel: one of them makes the prefix, the others wait.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$ready" ]; then
    rm -rf "$WINEPREFIX"
    timeout 300 "$wine" wineboot -i </dev/null >/dev/null 2>&1
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    if [ -d /usr/share/wine/fonts ]; then
      cp /usr/share/wine/fonts/* "$fonts/"
    fi
    timeout 120 "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      </dev/null >/dev/null 2>&1
    timeout 120 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f \
      </dev/null >/dev/null 2>&1
    timeout 120 wineserver -w </dev/null >/dev/null 2>&1 || true
    touch "$ready"
  fi
  flock -u 9
  exec 9>&-
}
make_prefix

path_list=$(windows_path "$build_dir/stage/bin/win64")
for dir in "${dll_dirs[@]}"; do
  path_list="$path_list;$(windows_path "$dir")"
done
export WINEPATH="$path_list${WINEPATH:+;$WINEPATH}"

# Wine's own services start with the first program and live as long as the
# server; started here by a program with its output closed, they cannot hold
# open the pipes CTest reads the test program through. The server stays a minute
# after the last program, so the next one starts fast.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
timeout 120 "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true

status=0
timeout --kill-after=10 "$time_limit" "$wine" "$@" || status=$?
exit $status
