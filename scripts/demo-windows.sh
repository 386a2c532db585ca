# The Windows half of scripts/demo.sh (--windows), sourced by it: the same steps
# (the release statement's re-signing and replay included) with the Windows
# build under Wine, for a demo user of a Wine prefix of its
# own. The release service, the signing tool and the checks stay native.
# shellcheck shell=bash

PLATFORM=win64
PROGRAM_SUFFIX=.exe
readonly WINDOWS_DEMO_TARGETS=(vespraconnectorinstaller vciuninstall vcipurge sampleconnector)
wine_prefix=""

build_demo_programs() {
  say "Installing what is missing and building (the Windows build with MinGW-w64, the release service natively)"
  "$SOURCE_DIR/scripts/setup-deps.sh"
  "$SOURCE_DIR/scripts/build-windows.sh" "${WINDOWS_DEMO_TARGETS[@]}"
  (cd "$SOURCE_DIR" && cmake --preset default && cmake --build --preset default --target vci-release-service)
  build_dir="$SOURCE_DIR/build/mingw"
}

# The release service is a Linux program, from the native build beside.
release_service_program() { echo "$SOURCE_DIR/build/default/tools/vci-release-service"; }

# The demo user is the user of a fresh Wine prefix in the demo folder: the
# installation goes where Windows puts it, under the user's local application data.
choose_profile() {
  $real_profile && fail "--real-profile is not for --windows: the demo's Wine prefix is the profile"
  wine_prefix="$work/wine-prefix"
  # Wine finds the server of a prefix through the temporary folder: one for
  # every program of the demo, so that one server holds the prefix's registry.
  launcher=(env TMPDIR="$work/tmp" "$SOURCE_DIR/scripts/wine-run.sh" --build-dir "$build_dir" --prefix "$wine_prefix" --)
  "${launcher[@]}" cmd.exe /c exit || fail "Wine could not make the prefix $wine_prefix"
  local folder user=""
  for folder in "$wine_prefix/drive_c/users/"*; do
    [ "${folder##*/}" = Public ] || user="${folder##*/}"
  done
  [ -n "$user" ] || fail "No user in the Wine prefix $wine_prefix"
  user_home="$work/home"
  data_home="$wine_prefix/drive_c/users/$user/AppData/Local"
}

# The Windows installer trusts the system's root store. Wine makes the machine's
# part of that store from the host's certificate files and nothing else, so the
# demo CA goes where a Windows user adds a root for themself: the user's root
# store, in the prefix's registry, imported with `reg import`.
trust_demo_ca() {
  local tls="$work/tls" thumbprint size blob
  openssl x509 -in "$tls/ca.pem" -outform der -out "$tls/ca.cer"
  thumbprint="$(openssl x509 -in "$tls/ca.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')"
  size="$(stat -c %s "$tls/ca.cer")"
  # A stored certificate: the certificate property (32), a 1 and its size as
  # little-endian 32-bit numbers, then the certificate itself.
  {
    printf '\x20\x00\x00\x00\x01\x00\x00\x00'
    # shellcheck disable=SC2059
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((size & 255)) $((size >> 8 & 255)) \
      $((size >> 16 & 255)) $((size >> 24 & 255)))"
    cat "$tls/ca.cer"
  } >"$tls/ca.blob"
  blob="$(od -An -v -tx1 "$tls/ca.blob" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/ /,/g')"
  {
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\%s]\n' \
      "$thumbprint"
    # 24 bytes a line, each line but the last ending in a backslash.
    printf '"Blob"=hex:%s\n' "$blob" | sed -E 's/(([0-9a-f]{2},){24})/\1\\\n  /g'
  } >"$tls/ca.reg"
  "${launcher[@]}" reg import "$(native_path "$tls/ca.reg")" >/dev/null 2>&1 ||
    fail "The demo CA could not be added to the root store of $wine_prefix"
  note "the installer trusts the CA through the user's root store of the Wine prefix"
  note "(HKCU\\Software\\Microsoft\\SystemCertificates\\Root, certificate $thumbprint, with reg import)"
}

# A path as the Windows programs see it: the prefix's drive C:, the rest on Z:.
native_path() {
  local path="$1" rest
  case "$path" in
    "$wine_prefix/drive_c/"*)
      rest="${path#"$wine_prefix/drive_c/"}"
      printf 'C:\\%s\n' "${rest//\//\\}" ;;
    *) printf 'Z:%s\n' "${path//\//\\}" ;;
  esac
}

is_program() { [[ "$1" == *.exe ]]; }

lowered() { tr '[:upper:]' '[:lower:]'; }

# Wine shows a Windows process's command line in place of its Unix one; the
# connector of an installation is the one started from its folder.
connector_pid() {
  local folder program cmdline pid
  folder="$(native_path "$(location "$1")" | lowered)"
  program="$(native_path "$(location "$1")/bin/$PLATFORM/vespraconnector.exe" | lowered)"
  for cmdline in /proc/[0-9]*/cmdline; do
    pid="${cmdline#/proc/}"; pid="${pid%/cmdline}"
    local line
    line="$(tr '\0' '\n' <"$cmdline" 2>/dev/null | head -n 1 | lowered)" || continue
    line="${line#\"}"; line="${line%%\"*}"
    if [ "$line" = "$program" ] || [[ "$line" == "$folder\\"*"\\vespraconnector.exe" ]]; then
      echo "$pid"
      return 0
    fi
  done
  return 0
}

# The demo's Windows programs, the connectors among them, all belong to its
# prefix's Wine server.
stop_platform_processes() {
  [ -n "$wine_prefix" ] && [ -d "$wine_prefix" ] || return 0
  TMPDIR="$work/tmp" WINEPREFIX="$wine_prefix" wineserver -k 2>/dev/null || true
  TMPDIR="$work/tmp" WINEPREFIX="$wine_prefix" wineserver -w 2>/dev/null || true
}
