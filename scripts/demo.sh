#!/usr/bin/env bash
# Shows the installer suite doing its real job on this machine, then leaves
# nothing running behind it:
#
#   scripts/demo.sh [--windows] [--build-dir DIR] [--interactive] [--keep] [--real-profile]
#
# It builds the project (or uses the build tree given with --build-dir, without
# building), makes signed releases of the sample connector, serves them over
# HTTPS on 127.0.0.1 and runs the installer, a background update by delta with its
# roll-over and the uninstaller against them, in a throwaway folder.
#
#   --windows         the Windows build under Wine, in a throwaway Wine prefix
#                     (scripts/demo-windows.sh); the release service stays native
#   --build-dir DIR   use this existing build tree; nothing is installed or built
#   --interactive     step 1 shows the installer's window (needs DISPLAY)
#   --keep            keep the throwaway folder for a look afterwards
#   --real-profile    install into your own profile ($XDG_DATA_HOME or
#                     ~/.local/share) instead of the throwaway folder; refused
#                     while a connector is installed there (not with --windows)
#
# Exits 0 only when every step did what it says.
set -euo pipefail

SOURCE_DIR="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/loopback-tls.sh
. "$SOURCE_DIR/scripts/loopback-tls.sh"
readonly SOURCE_DIR
readonly SUBROOT=VESPRAConnector
readonly INSTALLER=vespraconnectorinstaller
readonly UNINSTALLER=vciuninstall
readonly FINISHED_RUN="Log output completed"
readonly WAIT_SECONDS=120
# Versions of the releases made on top of the build's own.
readonly DEMO_TARGETS=(vespraconnectorinstaller vciuninstall vcipurge vci-release-service sampleconnector)
readonly NEWER_VERSION=1.9.0.0
readonly THIRD_VERSION=2.0.0.0

# What the platform of the demo decides; scripts/demo-windows.sh changes them.
PLATFORM=linux64
PROGRAM_SUFFIX=""
# The words before every program the demo runs.
launcher=()

build_dir="" windows=false interactive=false keep=false real_profile=false
work="" service_pid="" log_offset=0 service_log_offset=0 finished_runs=0
declare -a owned_roots=()

usage() {
  sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

bold="" red="" plain=""
if [ -t 1 ]; then bold=$'\033[1m' red=$'\033[1;31m' plain=$'\033[0m'; fi

say() { printf '\n%s== %s%s\n' "$bold" "$*" "$plain"; }
note() { printf '   %s\n' "$*"; }
fail() {
  printf '\n%sFAILED: %s%s\n' "$red" "$*" "$plain" >&2
  exit 1
}

parse_arguments() {
  while [ $# -gt 0 ]; do
    case "$1" in
      --windows) windows=true; shift ;;
      --build-dir) build_dir="${2:-}"; [ -n "$build_dir" ] || usage; shift 2 ;;
      --interactive) interactive=true; shift ;;
      --keep) keep=true; shift ;;
      --real-profile) real_profile=true; shift ;;
      -h|--help) usage ;;
      *) echo "Unknown option: $1" >&2; usage ;;
    esac
  done
}

# ---------------------------------------------------------------------------
# Leaving nothing behind

# Every process whose program lies in a folder of ours: the sample connectors,
# installers still handing over, the purge helper.
our_processes() {
  local exe pid root
  for exe in /proc/[0-9]*/exe; do
    pid="${exe#/proc/}"; pid="${pid%/exe}"
    [ "$pid" != "$$" ] || continue
    local target
    target="$(readlink "$exe" 2>/dev/null)" || continue
    for root in "${owned_roots[@]}"; do
      case "$target" in "$root"/*) echo "$pid"; break ;; esac
    done
  done
}

stop_service() {
  [ -n "$service_pid" ] || return 0
  kill -TERM "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  service_pid=""
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  stop_service
  stop_platform_processes
  if [ ${#owned_roots[@]} -gt 0 ]; then
    local pids signal
    for signal in TERM KILL; do
      pids="$(our_processes)"
      [ -n "$pids" ] || break
      echo "Stopping what still runs from the demo folder: $(echo "$pids" | xargs)" >&2
      # shellcheck disable=SC2086
      kill -"$signal" $pids 2>/dev/null || true
      sleep 1
    done
  fi
  if [ -n "$work" ]; then
    if $keep; then
      echo "The demo folder stays at $work"
    else
      rm -rf "$work"
    fi
  fi
  exit "$status"
}

# Nothing more to stop on Linux: the demo's processes run programs of its folders.
stop_platform_processes() { :; }

# ---------------------------------------------------------------------------
# The build

# Sets build_dir to a build of what the demo runs, installing what is missing.
build_demo_programs() {
  say "Installing what is missing and building"
  "$SOURCE_DIR/scripts/setup-deps.sh"
  # Only what the demo runs; the test suites are left to scripts/test.sh.
  (cd "$SOURCE_DIR" && cmake --preset default &&
    cmake --build --preset default --target "${DEMO_TARGETS[@]}")
  build_dir="$SOURCE_DIR/build/default"
}

release_service_program() { echo "$build_dir/tools/vci-release-service"; }

prepare_build() {
  if [ -n "$build_dir" ]; then
    build_dir="$(cd "$build_dir" && pwd)" || fail "No build tree at $build_dir"
  else
    build_demo_programs
  fi
  stage="$build_dir/stage"
  connector="$build_dir/sampleconnector"
  service_program="$(release_service_program)"
  local needed
  for needed in "$stage/bin/$PLATFORM/$INSTALLER$PROGRAM_SUFFIX" "$stage/bin/$PLATFORM/$UNINSTALLER$PROGRAM_SUFFIX" \
                "$stage/props/generated.properties" "$connector/bin/$PLATFORM" "$service_program"; do
    [ -e "$needed" ] || fail "The build tree $build_dir lacks $needed"
  done
  for needed in openssl minisign zip unzip; do
    command -v "$needed" >/dev/null || fail "$needed is needed (scripts/setup-deps.sh installs it)"
  done
}

property_of() { sed -n "s/^$2=//p" "$1" | tail -n 1; }

# ---------------------------------------------------------------------------
# The world: installer tree, keys, certificates, releases, service

make_world() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/vci-demo.XXXXXX")"
  owned_roots+=("$work")
  mkdir -p "$work/installer" "$work/home" "$work/tmp" "$work/releases" "$work/keys" "$work/tls"
  # The installer finds its root through its own path, so it runs from a copy;
  # hard links keep it cheap where the file system allows them.
  cp -al "$stage/bin" "$work/installer/" 2>/dev/null || cp -a "$stage/bin" "$work/installer/"
  cp -a "$stage/props" "$work/installer/"
  installer_props="$work/installer/props/generated.properties"
  built_connector="$(property_of "$installer_props" connector.version)"
  built_installer="$(property_of "$installer_props" installer.version)"

  choose_profile
  install_root="$data_home/Quillfern"
  subroot_dir="$install_root/$SUBROOT"
  if $real_profile; then
    # Old versions are removed on the way; never anybody else's.
    [ ! -e "$subroot_dir" ] || fail "A connector is installed at $subroot_dir already; the demo leaves it alone"
    owned_roots+=("$subroot_dir")
  fi
  installer_log="$work/installer.log"
  : >"$installer_log"
  say "Demo folder: $work"
  note "installer tree copied from $stage (installer $built_installer, connector $built_connector)"
  note "installation root: $install_root"
}

# The user's home and data folder the programs see.
choose_profile() {
  if $real_profile; then
    data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
    user_home="$HOME"
  else
    data_home="$work/home/.local/share"
    user_home="$work/home"
  fi
}

make_release_key() {
  say "A release key pair made for the demo (minisign)"
  minisign -G -W -p "$work/keys/release.pub" -s "$work/keys/release.sec" >/dev/null
  local public_key
  public_key="$(sed -n 2p "$work/keys/release.pub")"
  sed -i '/^release\.publickey=/d' "$installer_props"
  printf 'release.publickey=%s\n' "$public_key" >>"$installer_props"
  note "the installer trusts it: release.publickey=$public_key"
}

make_certificates() {
  say "A demo CA and a server certificate for 127.0.0.1 (openssl)"
  make_loopback_certificates "$work/tls" "VCI demo CA"
  trust_demo_ca
}

# On Linux the installer takes its trusted roots from the same setting as OpenSSL.
trust_demo_ca() { note "the installer trusts the CA through SSL_CERT_FILE=$work/tls/ca.pem"; }

# make_release CONNECTOR_VERSION INSTALLER_VERSION [CONNECTOR_TREE [EARLIER_RELEASE]]: the
# built connector unless another tree is given; with delta packages from the
# earlier release folder when one is given.
make_release() {
  local tree="${3:-$connector}" deltas=()
  [ -z "${4:-}" ] || deltas=(--delta-from "$4")
  "$SOURCE_DIR/scripts/make-release.sh" --stage "$work/installer" --connector "$tree" \
    --connector-version "$1" --installer-version "$2" --out "$work/releases" --platform "$PLATFORM" \
    --signing-key "$work/keys/release.sec" "${deltas[@]}" >/dev/null
  note "release $2: connector $1, signed ($(cd "$work/releases/$2" && echo *.minisig))"
}

# The connector of the third release: the built one with a file of its own, so
# that its delta carries a connector file beside the changed properties.
make_changed_connector() {
  changed_connector="$work/connector-$THIRD_VERSION"
  mkdir -p "$changed_connector"
  cp -a "$connector/bin" "$changed_connector/"
  printf 'What is new in %s: this file.\n' "$THIRD_VERSION" >"$changed_connector/bin/$PLATFORM/whatsnew.txt"
}

# sent_bytes VERSION PATTERN: the bytes the service sent, since the last
# look at its log, of the files of a release whose names match the pattern.
sent_bytes() {
  tail -c +"$((service_log_offset + 1))" "$work/service.log" |
    awk -v prefix="/releases/$1/" -v pattern="$2" \
      '$3 == "GET" && index($4, prefix) == 1 && substr($4, length(prefix) + 1) ~ pattern { sum += $6 } END { print sum + 0 }'
}

start_service() {
  say "The release service over HTTPS on 127.0.0.1"
  "$service_program" --root "$work/releases" --port 0 --tls "$work/tls/server.pem" "$work/tls/server.key" \
    >"$work/service.out" 2>"$work/service.log" &
  service_pid=$!
  local port="" i
  for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
    port="$(head -n 1 "$work/service.out" 2>/dev/null)"
    [ -z "$port" ] || break
    kill -0 "$service_pid" 2>/dev/null || fail "The release service did not start: $(cat "$work/service.log")"
    sleep 0.1
  done
  [[ "$port" =~ ^[0-9]+$ ]] || fail "The release service did not say its port"
  service_url="https://127.0.0.1:$port/"
  service_log_offset="$(stat -c %s "$work/service.log")"
  note "QF_VCI_SERVICE=$service_url (process $service_pid)"
}

# ---------------------------------------------------------------------------
# Running the programs and showing what they did

# A path as the programs see it.
native_path() { echo "$1"; }

# run_program PROGRAM ARGUMENT...: runs it as the demo user would, in the demo's
# environment; sets exit_code.
run_program() {
  local program="$1"
  shift
  note "\$ ${program#"$work"/} $*"
  exit_code=0
  env -u QF_VPC_INSTALL_ROOT -u QF_PROXY_HOST -u QF_PROXY_PORT -u QF_PROXY_USERNAME -u QF_PROXY_PASSWORD \
    -u https_proxy -u http_proxy -u HTTPS_PROXY -u HTTP_PROXY -u WS_ENV -u WS_REL -u SSL_CERT_DIR -u VCI_SAMPLE_HOOK_RESULTS \
    HOME="$user_home" XDG_DATA_HOME="$data_home" TMPDIR="$work/tmp" QF_DEBUG_LOG="$(native_path "$installer_log")" \
    QF_VCI_SERVICE="$service_url" SSL_CERT_FILE="$work/tls/ca.pem" \
    "${launcher[@]}" "$(native_path "$program")" "$@" >"$work/run.out" 2>"$work/run.err" </dev/null || exit_code=$?
  sed 's/^/   stdout: /' "$work/run.out"
  sed 's/^/   stderr: /' "$work/run.err"
}

finished_in_log() { grep -c "$FINISHED_RUN" "$installer_log" || true; }

# wait_for_runs N: waits until N more programs have finished their log. Each
# program writes its log when it ends, and a handed-over installer ends later.
wait_for_runs() {
  finished_runs=$((finished_runs + $1))
  wait_until enough_runs_finished || fail "Only $(finished_in_log) of $finished_runs runs finished their log"
}
enough_runs_finished() { [ "$(finished_in_log)" -ge "$finished_runs" ]; }

is_program() { [ -f "$1" ] && [ -x "$1" ] && [[ "${1##*/}" != *.so* ]]; }

# print_tree DIR INDENT: folders and files; the program folders only in short.
print_tree() {
  local dir="$1" indent="$2" entry name
  for entry in "$dir"/* "$dir"/.[!.]*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    name="${entry##*/}"
    if [ -d "$entry" ] && [ ! -L "$entry" ] && [ "$name" = "$PLATFORM" ]; then
      local programs=() others=0 file
      for file in "$entry"/*; do
        if is_program "$file"; then
          programs+=("${file##*/}")
        else
          others=$((others + 1))
        fi
      done
      echo "$indent$name/  ${programs[*]:-} (+$others libraries and bundles)"
    elif [ -d "$entry" ] && [ ! -L "$entry" ]; then
      echo "$indent$name/"
      print_tree "$entry" "$indent    "
    else
      echo "$indent$name"
    fi
  done
}

show_result() {
  echo
  echo "   exit code: $exit_code"
  echo "   installation tree:"
  if [ -d "$install_root" ]; then
    echo "     ${install_root}/"
    print_tree "$install_root" "         "
  else
    echo "     (no $install_root)"
  fi
  echo "   requests to the release service:"
  tail -c +"$((service_log_offset + 1))" "$work/service.log" | sed 's/^\[[^]]*\] [0-9.:]* /     > /'
  service_log_offset="$(stat -c %s "$work/service.log")"
  # Each program writes its lines when it ends, so a handed-over installer's
  # lines can come before those of the installer that started it.
  echo "   new log lines (each program's lines as it ended):"
  # The Windows programs end the lines of their text files in CR LF.
  tail -c +"$((log_offset + 1))" "$installer_log" | sed 's/\r$//; s/^/     | /'
  log_offset="$(stat -c %s "$installer_log")"
}

location() { echo "$subroot_dir/v$1"; }

# The process id of the connector running from an installation, or nothing.
connector_pid() {
  local pid
  pid="$(cat "$(location "$1")/run/connector.pid" 2>/dev/null)" || return 0
  [ -n "$pid" ] && [ -r "/proc/$pid/exe" ] || return 0
  [ "$(readlink "/proc/$pid/exe")" = "$(location "$1")/bin/$PLATFORM/vespraconnector" ] && echo "$pid"
  return 0
}

wait_for_connector() {
  local i pid
  for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
    pid="$(connector_pid "$1")"
    [ -z "$pid" ] || { echo "$pid"; return 0; }
    sleep 0.1
  done
}

# wait_until CONDITION...: polls a command until it succeeds; false on time-out.
wait_until() {
  local i
  for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# An ended process may linger as a zombie until whoever adopted it reaps it.
process_ended() {
  kill -0 "$1" 2>/dev/null || return 0
  local state
  state="$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" || return 0
  [ -z "$state" ] || [ "$state" = Z ]
}
gone() { [ ! -e "$1" ]; }

expect_code() { [ "$exit_code" -eq "$1" ] || fail "$2: exit code $exit_code, expected $1"; }

# The version folders under the subroot, one a line.
installed_versions() { (cd "$subroot_dir" 2>/dev/null && ls -d v* 2>/dev/null) || true; }

# ---------------------------------------------------------------------------
# The steps

step_first_installation() {
  say "Step 1: the installer $built_installer finds installer $NEWER_VERSION on the service and hands over"
  local arguments=(-mode silent)
  if $interactive; then
    if [ -n "${DISPLAY:-}" ]; then
      arguments=()
      note "with the window (DISPLAY=$DISPLAY)"
    else
      note "no DISPLAY: running silently"
    fi
  fi
  run_program "$work/installer/bin/$PLATFORM/$INSTALLER$PROGRAM_SUFFIX" "${arguments[@]}"
  # 66: handed over without waiting; the new installer finishes on its own.
  expect_code 66 "The first installer"
  wait_for_runs 2
  first_connector="$(wait_for_connector "$NEWER_VERSION")"
  show_result
  [ -n "$first_connector" ] || fail "No connector of $NEWER_VERSION runs"
  [ "$(installed_versions)" = "v$NEWER_VERSION" ] || fail "Installed: $(installed_versions | xargs)"
  [ "$(property_of "$(location "$NEWER_VERSION")/vci/props/generated.properties" installer.version)" = \
    "$NEWER_VERSION" ] || fail "The installation does not carry installer $NEWER_VERSION"
  note "OK: connector $NEWER_VERSION installed and running (process $first_connector)"
}

step_background_update() {
  say "Step 2: release $THIRD_VERSION is published, with a delta from $NEWER_VERSION; the installed installer updates in the background"
  make_changed_connector
  make_release "$THIRD_VERSION" "$THIRD_VERSION" "$changed_connector" "$work/releases/$NEWER_VERSION"
  local installed_installer
  installed_installer="$(location "$NEWER_VERSION")/vci/bin/$PLATFORM/$INSTALLER$PROGRAM_SUFFIX"
  run_program "$installed_installer" -updateinbackground true
  # The background hand-over waits for the new installer and ends with its code.
  expect_code 0 "The background update"
  wait_for_runs 2
  local delta_bytes full_bytes full_size
  delta_bytes="$(sent_bytes "$THIRD_VERSION" '^delta-')"
  full_bytes="$(sent_bytes "$THIRD_VERSION" "^($PLATFORM|common)\\.zip(\\.minisig)?\$")"
  full_size="$(cat "$work/releases/$THIRD_VERSION/"{"$PLATFORM",common}.zip{,.minisig} | wc -c)"
  show_result
  note "the update downloaded $delta_bytes bytes of delta packages, manifest and signatures" \
    "against $full_size bytes of the full packages and signatures ($full_bytes of them fetched)"
  if grep -q "Delta update from $NEWER_VERSION" "$installer_log"; then
    note "OK: the update went by delta from $NEWER_VERSION"
  elif $windows; then
    note "the update did not go by delta"
  else
    fail "The update did not go by delta from $NEWER_VERSION"
  fi
  $windows || [ "$full_bytes" -eq 0 ] || fail "The update fetched the full packages as well"
  local pending="$subroot_dir/UpdatePending.json"
  [ -d "$(location "$THIRD_VERSION")" ] || fail "$THIRD_VERSION is not installed beside $NEWER_VERSION"
  grep -q "\"Connector_Version\" : \"$THIRD_VERSION\"" "$pending" 2>/dev/null ||
    fail "$THIRD_VERSION is not recorded as pending"
  [ "$(connector_pid "$NEWER_VERSION")" = "$first_connector" ] || fail "The running connector was disturbed"
  [ -z "$(connector_pid "$THIRD_VERSION")" ] || fail "The pending version runs already"
  note "OK: $THIRD_VERSION installed beside the running $NEWER_VERSION and recorded as pending:"
  sed 's/\r$//; s/^/     | /' "$pending"

  say "Step 2, later: the next run of the installer rolls the pending version over"
  run_program "$installed_installer" -mode silent
  # 66: handed over to the pending installer without waiting.
  expect_code 66 "The roll-over"
  wait_for_runs 2
  second_connector="$(wait_for_connector "$THIRD_VERSION")"
  wait_until gone "$(location "$NEWER_VERSION")" || true
  wait_until process_ended "$first_connector" || true
  show_result
  [ -n "$second_connector" ] || fail "No connector of $THIRD_VERSION runs"
  gone "$pending" || fail "The pending record is still there"
  [ "$(installed_versions)" = "v$THIRD_VERSION" ] || fail "Installed: $(installed_versions | xargs)"
  process_ended "$first_connector" || fail "The connector of $NEWER_VERSION still runs"
  note "OK: $THIRD_VERSION runs (process $second_connector); the pending record and v$NEWER_VERSION are gone"
}

step_statement() {
  say "Step 2, a day later: the pipeline re-signs the statement of $THIRD_VERSION; a replayed old one is refused"
  local release="$work/releases/$THIRD_VERSION" old="$work/old-statement" serial
  mkdir -p "$old"
  cp "$release/release-statement.json" "$release/release-statement.json.minisig" "$old/"
  # Serials are the signing time: the re-signed one must come at least a second later.
  sleep 1
  note "\$ scripts/resign-statement.sh --releases releases --signing-key keys/release.sec --expiry 7d"
  "$SOURCE_DIR/scripts/resign-statement.sh" --releases "$work/releases" --signing-key "$work/keys/release.sec" \
    --expiry 7d | sed "s|$work/||; s/^/     /"
  serial="$(sed -n 's/^  "serial": \([0-9]*\),$/\1/p' "$release/release-statement.json")"
  local installed_installer
  installed_installer="$(location "$THIRD_VERSION")/vci/bin/$PLATFORM/$INSTALLER$PROGRAM_SUFFIX"
  run_program "$installed_installer" -mode silent -triggeredby tray
  expect_code 0 "The run after the re-signing"
  wait_for_runs 1
  show_result
  grep -q "Release statement accepted, serial $serial" "$installer_log" ||
    fail "The re-signed statement (serial $serial) was not accepted"
  note "OK: the re-signed statement, serial $serial, was accepted"

  note "a network replays the statement of before (copied back over the new one)"
  cp "$old/release-statement.json" "$old/release-statement.json.minisig" "$release/"
  run_program "$installed_installer" -mode silent -triggeredby tray
  expect_code 99 "The run with the replayed statement"
  wait_for_runs 1
  local refusal
  refusal="$(tail -c +"$((log_offset + 1))" "$installer_log" | grep -a "Release statement refused" | head -n 1 | sed 's/\r$//')"
  show_result
  [ -n "$refusal" ] || fail "The replayed statement was not refused"
  note "OK: refused: $refusal"
  [ "$(connector_pid "$THIRD_VERSION")" = "$second_connector" ] || fail "The running connector was disturbed"
  # The service serves the current statement again for what follows.
  "$SOURCE_DIR/scripts/resign-statement.sh" --releases "$work/releases" --signing-key "$work/keys/release.sec" >/dev/null
}

step_uninstall() {
  say "Step 3: the uninstaller of the installation removes it"
  run_program "$(location "$THIRD_VERSION")/vci/bin/$PLATFORM/$UNINSTALLER$PROGRAM_SUFFIX"
  expect_code 0 "The uninstaller"
  wait_for_runs 1
  # The purge helper waits for the uninstaller to end, then deletes.
  wait_until gone "$(location "$THIRD_VERSION")" || true
  show_result
  process_ended "$second_connector" || fail "The connector of $THIRD_VERSION still runs"
  gone "$(location "$THIRD_VERSION")" || fail "The purge helper left $(location "$THIRD_VERSION")"
  note "OK: the connector stopped and v$THIRD_VERSION is gone"
}

main() {
  parse_arguments "$@"
  if $windows; then
    # shellcheck source=scripts/demo-windows.sh
    source "$SOURCE_DIR/scripts/demo-windows.sh"
  fi
  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  prepare_build
  make_world
  make_release_key
  make_certificates
  say "Two releases of the sample connector"
  make_release "$built_connector" "$built_installer"
  make_release "$NEWER_VERSION" "$NEWER_VERSION"
  start_service
  step_first_installation
  step_background_update
  step_statement
  step_uninstall
  say "Every step did what it says."
}

main "$@"
