#!/usr/bin/env bash
# Times the installer's unpacking, downloading, signature check and whole first
# installation beside the tools a user would reach for instead (bsdtar, unzip,
# curl, minisign), its peak memory, an update by delta beside the same update by
# the full packages, what updates fetch from third-party releases and from further
# back, and how much a background update slows the user's own work:
#
#   bench/run.sh [--quick] [--only GROUP[,GROUP...]] [--data SET] [--rounds N] [--link MBIT]
#                [--build-dir DIR] [--cache DIR]
#
#   --quick          3 rounds (unless --rounds says), without the 1.5 GB release
#   --only GROUPS    some of: unpack, download, verify, install, delta, realworld,
#                    history, foreground (comma-separated)
#   --data SET       unpacking, signatures and installations of one data set:
#                    sample, medium (300 MB), large (1.5 GB), small, entries
#   --rounds N       rounds per comparison (default 5); each round runs ours, then theirs
#   --link MBIT      every transfer at most MBIT Mbit/s, as over a real link: the whole
#                    run goes into a network namespace of its own whose loopback is
#                    rate-limited (needs root, unshare and tc)
#   --build-dir DIR  use this build tree of the default preset; nothing is built
#   --cache DIR      where the generated releases stay between runs
#                    (default $VCI_BENCH_CACHE, else /var/tmp/vci-bench)
#
# Prints one table of medians, ratio = ours / theirs, the update sections' tables
# after it, and keeps them in <cache>/results/. Everything runs on 127.0.0.1 but
# for realworld's one-time apt-get download of two Debian packages into the cache;
# nothing is asserted about time.
set -euo pipefail

SOURCE_DIR="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/loopback-tls.sh
. "$SOURCE_DIR/scripts/loopback-tls.sh"
readonly SOURCE_DIR
# shellcheck source=bench/updates.sh
. "$SOURCE_DIR/bench/updates.sh"
readonly PLATFORM=linux64
readonly INSTALLER=vespraconnectorinstaller
readonly TARGETS=(vespraconnectorinstaller vciuninstall vcipurge vci-release-service sampleconnector vci-bench)
readonly TOOLS=(bsdtar curl minisign unzip zip openssl python3 /usr/bin/time)
readonly GROUPS_KNOWN="unpack download verify install delta realworld history foreground"
readonly DATA_SETS="sample medium large small entries"
# Free space wanted before the largest release is generated: its tree, its
# archives and two unpacked copies.
readonly LARGE_RELEASE_SPACE_KB=$((8 * 1024 * 1024))
readonly WAIT_TENTHS=600
# The release an installation of the 300 MB release updates to: newer versions,
# every 100th generated file rewritten.
readonly UPDATE_VERSION=99.0.0.0
readonly CHANGE_EVERY=100

rounds="" quick=false only="" data="" link="" build_dir="" cache="${VCI_BENCH_CACHE:-/var/tmp/vci-bench}"
run="" service_pids=() rows=()

usage() {
  sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

fail() {
  echo "bench: $*" >&2
  exit 1
}

note() { echo "-- $*" >&2; }

parse_arguments() {
  while [ $# -gt 0 ]; do
    case "$1" in
      --quick) quick=true; shift ;;
      --only) only="${2:-}"; only_known "$only" || usage; shift 2 ;;
      --data) data="${2:-}"; [[ " $DATA_SETS " == *" $data "* ]] || usage; shift 2 ;;
      --rounds) rounds="${2:-}"; [[ "$rounds" =~ ^[1-9][0-9]*$ ]] || usage; shift 2 ;;
      --link) link="${2:-}"; [[ "$link" =~ ^[1-9][0-9]*$ ]] || usage; shift 2 ;;
      --build-dir) build_dir="${2:-}"; [ -n "$build_dir" ] || usage; shift 2 ;;
      --cache) cache="${2:-}"; [ -n "$cache" ] || usage; shift 2 ;;
      -h|--help) usage ;;
      *) echo "Unknown option: $1" >&2; usage ;;
    esac
  done
  if [ -z "$rounds" ]; then
    if $quick; then rounds=3; else rounds=5; fi
  fi
}

wanted() { [ -z "$only" ] || [[ ",$only," == *",$1,"* ]]; }

only_known() {
  local group
  [ -n "$1" ] || return 1
  for group in ${1//,/ }; do
    [[ " $GROUPS_KNOWN " == *" $group "* ]] || return 1
  done
}

# ---------------------------------------------------------------------------
# Build, tools, processes

prepare_build() {
  if [ -z "$build_dir" ]; then
    "$SOURCE_DIR/scripts/setup-deps.sh"
    (cd "$SOURCE_DIR" && cmake --preset default >/dev/null &&
      cmake --build --preset default --target "${TARGETS[@]}")
    build_dir="$SOURCE_DIR/build/default"
  fi
  build_dir="$(cd "$build_dir" && pwd)" || fail "No build tree at $build_dir"
  stage="$build_dir/stage"
  bench="$build_dir/tools/vci-bench"
  service="$build_dir/tools/vci-release-service"
  local needed
  for needed in "$stage/bin/$PLATFORM/$INSTALLER" "$build_dir/sampleconnector/bin/$PLATFORM" "$bench" "$service"; do
    [ -e "$needed" ] || fail "The build tree $build_dir lacks $needed (a default preset build)"
  done
  for needed in "${TOOLS[@]}"; do
    command -v "$needed" >/dev/null || fail "$needed is needed (scripts/setup-deps.sh installs it)"
  done
  installer_version="$(property_of "$stage/props/generated.properties" installer.version)"
  connector_version="$(property_of "$stage/props/generated.properties" connector.version)"
}

property_of() { sed -n "s/^$2=//p" "$1" | tail -n 1; }

# Every process whose program lies in the run folder: the connectors installed.
stop_our_processes() {
  [ -n "$run" ] || return 0
  local exe pid target signal found
  for signal in TERM KILL; do
    found=false
    for exe in /proc/[0-9]*/exe; do
      target="$(readlink "$exe" 2>/dev/null)" || continue
      case "$target" in
        "$run"/*) pid="${exe#/proc/}"; kill -"$signal" "${pid%/exe}" 2>/dev/null && found=true ;;
      esac
    done
    $found || return 0
    sleep 0.5
  done
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  local pid
  for pid in "${service_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  stop_our_processes
  [ -z "$run" ] || rm -rf "$run"
  exit "$status"
}

# start_server VARIABLE COMMAND...: starts a server that tells its port in its
# first line of output and sets VARIABLE (not "said" or "i") to that port.
start_server() {
  local variable="$1" out="$run/server.$RANDOM.out"
  shift
  "$@" >"$out" 2>>"$run/servers.log" &
  service_pids+=($!)
  local said="" i
  for ((i = 0; i < WAIT_TENTHS; i++)); do
    said="$(head -n 1 "$out" | grep -o '[0-9]\{2,5\}' | tail -n 1 || true)"
    [ -z "$said" ] || break
    sleep 0.1
  done
  [ -n "$said" ] || fail "$1 did not say its port: $(cat "$run/servers.log")"
  printf -v "$variable" '%s' "$said"
}

# start_release_service NAME [--tls CERT KEY]: the release service over the
# release NAME; sets service_url.
start_release_service() {
  local name="$1" port scheme=http
  shift
  [ $# -eq 0 ] || scheme=https
  start_server port "$service" --root "$cache/releases/$name" --port 0 "$@"
  service_url="$scheme://127.0.0.1:$port/"
}

stop_servers() {
  local pid
  for pid in "${service_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  service_pids=()
}

# ---------------------------------------------------------------------------
# The releases: generated once, kept in the cache

# Made once per cache: the key that signs the releases, trusted by the copy of
# the installer the bench runs.
make_key() {
  mkdir -p "$cache/key"
  [ -f "$cache/key/release.sec" ] || minisign -G -W -p "$cache/key/release.pub" -s "$cache/key/release.sec" >/dev/null
  public_key="$(sed -n 2p "$cache/key/release.pub")"
}

# The staged installer, trusting the bench's key; it runs from here.
make_installer_tree() {
  mkdir -p "$run/installer"
  cp -al "$stage/bin" "$run/installer/" 2>/dev/null || cp -a "$stage/bin" "$run/installer/"
  cp -a "$stage/props" "$run/installer/"
  sed -i '/^release\.publickey=/d' "$run/installer/props/generated.properties"
  printf 'release.publickey=%s\n' "$public_key" >>"$run/installer/props/generated.properties"
}

make_certificates() { make_loopback_certificates "$run/tls" "VCI bench CA"; }

# make_release NAME [GENERATOR ARGUMENTS...]: the sample connector with the
# generated files in bin/<platform>/data, released with the build's versions.
# A release made by the same generator, packaging and key is reused.
make_release() {
  local name="$1"
  shift
  local root="$cache/releases/$name" fingerprint
  fingerprint="$(cat "$SOURCE_DIR/bench/generate.py" "$SOURCE_DIR/scripts/make-release.sh" |
    { cat; echo "$* $installer_version $connector_version $public_key"; } | sha256sum | cut -c1-16)"
  release="$root/$installer_version"
  release_fingerprint="$fingerprint"
  [ ! -f "$root/complete.$fingerprint" ] || return 0
  note "generating the release '$name' into $root"
  if [ "$name" = large ]; then
    local free
    free="$(df --output=avail -k "$cache" | tail -n 1)"
    [ "$free" -ge "$LARGE_RELEASE_SPACE_KB" ] || fail "$cache has $((free / 1024)) MB free; the 1.5 GB release needs 8 GB"
  fi
  local tree="$cache/trees/$name"
  rm -rf "$root" "$tree"
  mkdir -p "$tree" "$root"
  cp -a "$build_dir/sampleconnector/bin" "$tree/"
  [ $# -eq 0 ] || python3 "$SOURCE_DIR/bench/generate.py" --out "$tree/bin/$PLATFORM/data" "$@"
  "$SOURCE_DIR/scripts/make-release.sh" --stage "$run/installer" --connector "$tree" \
    --connector-version "$connector_version" --installer-version "$installer_version" \
    --out "$root" --platform "$PLATFORM" --signing-key "$cache/key/release.sec" >/dev/null
  rm -rf "$tree"
  touch "$root/complete.$fingerprint"
}

use_release() { release="$cache/releases/$1/$installer_version"; }

# make_update_release: the 300 MB release's payload with every CHANGE_EVERY-th
# file rewritten, released at UPDATE_VERSION with delta packages from the 300 MB
# release ("medium-update"), and the same release without its delta files
# ("medium-update-full", hard links), whose service offers no delta. Remade with
# the 300 MB release and with every change of the staged programs: the update is
# made by the installer this release carries.
make_update_release() {
  make_release medium --files 4000 --total 300000000
  local base="$release" root="$cache/releases/medium-update" full="$cache/releases/medium-update-full"
  local fingerprint
  fingerprint="$release_fingerprint-$CHANGE_EVERY-$(find "$stage/bin" -type f | sort | xargs cat | sha256sum | cut -c1-16)"
  [ ! -f "$root/complete.$fingerprint" ] || return 0
  note "generating the release 'medium-update' into $root"
  local tree="$cache/trees/medium-update"
  rm -rf "$root" "$full" "$tree"
  mkdir -p "$tree" "$root" "$full/$UPDATE_VERSION"
  cp -a "$build_dir/sampleconnector/bin" "$tree/"
  python3 "$SOURCE_DIR/bench/generate.py" --out "$tree/bin/$PLATFORM/data" --files 4000 --total 300000000 \
    --change-every "$CHANGE_EVERY"
  "$SOURCE_DIR/scripts/make-release.sh" --stage "$run/installer" --connector "$tree" \
    --connector-version "$UPDATE_VERSION" --installer-version "$UPDATE_VERSION" --delta-from "$base" \
    --out "$root" --platform "$PLATFORM" --signing-key "$cache/key/release.sec" >/dev/null
  rm -rf "$tree"
  local file
  for file in "$root/$UPDATE_VERSION"/*; do
    case "${file##*/}" in delta-*) ;; *) ln "$file" "$full/$UPDATE_VERSION/" ;; esac
  done
  touch "$root/complete.$fingerprint"
}

# ---------------------------------------------------------------------------
# Timing

# timed COMMAND...: runs it with its output into the run's log; prints the
# elapsed microseconds.
timed() {
  local start end
  start="${EPOCHREALTIME/./}"
  "$@" >>"$run/commands.log" 2>&1 || fail "$* failed; see the end of this log:$(echo; tail -n 20 "$run/commands.log")"
  end="${EPOCHREALTIME/./}"
  echo $((end - start))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare WHAT PREPARE OURS THEIRS [THEIRS...]: rounds of ours, then each of
# theirs, PREPARE (not timed) before each; adds a row of the medians for each of
# theirs. A command's words after "--" name it in the row ("vs ...").
compare() {
  local what="$1" prepare="$2" ours="$3" round i
  shift 3
  local theirs=("$@") ours_times=() theirs_times=()
  note "$what: $rounds rounds"
  for ((round = 1; round <= rounds; round++)); do
    "$prepare"
    ours_times+=("$(timed "$ours")")
    for i in "${!theirs[@]}"; do
      "$prepare"
      theirs_times[i]+="$(timed "${theirs[i]}") "
    done
  done
  local ours_median theirs_median
  ours_median="$(median "${ours_times[@]}")"
  for i in "${!theirs[@]}"; do
    # shellcheck disable=SC2086 # the times of one command, split on purpose
    theirs_median="$(median ${theirs_times[i]})"
    rows+=("$(awk -v what="$what, vs $(describe "${theirs[i]}")" -v o="$ours_median" -v t="$theirs_median" \
      'BEGIN { printf "%-88s %8.3f %8.3f %6.2f", what, o / 1e6, t / 1e6, o / t }')")
    note "${rows[-1]}"
  done
}

# What one of theirs is called in the table.
describe() {
  case "$1" in
    unpack_bsdtar) echo "bsdtar -xf" ;;
    unpack_unzip) echo "unzip" ;;
    download_curl) echo "curl -o" ;;
    verify_minisign) echo "minisign -V" ;;
    install_pipeline) echo "curl + minisign -V + bsdtar" ;;
    install_pipeline_synced) echo "the same + fsync of each file" ;;
    update_full) echo "by the full packages" ;;
    *) echo "$1" ;;
  esac
}

add_bytes_row() {
  rows+=("$(awk -v what="$1" -v o="$2" -v t="$3" 'BEGIN { printf "%-88s %8.1f %8.1f %6.3f", what, o / 1e6, t / 1e6, o / t }')")
  note "${rows[-1]}"
}

add_memory_row() {
  rows+=("$(awk -v what="$1" -v kb="$2" 'BEGIN { printf "%-88s %8.1f MB", what, kb / 1024 }')")
}

print_table() {
  local cpu
  cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
  echo
  local over="loopback"
  [ -z "$link" ] || over="loopback limited to $link Mbit/s"
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $cpu, $over, $rounds rounds, medians in seconds"
  printf '%-88s %8s %8s %6s\n' "What" "ours" "theirs" "ratio"
  printf '%s\n' "${rows[@]}"
}

# A fresh, empty output folder, with nothing of the last command left to write back.
fresh_output() {
  stop_our_processes
  rm -rf "$run/out"
  mkdir -p "$run/out"
  sync
}

# ---------------------------------------------------------------------------
# Unpacking both packages

unpack_ours() { "$bench" unpack "$run/out" "$release/$PLATFORM.zip" "$release/common.zip"; }

# unpack_with TOOL...: the same two steps with another tool: the packages, then
# the connector archives they hold.
unpack_with() {
  mkdir -p "$run/out/packages" "$run/out/connector"
  local archive
  for archive in "$release/$PLATFORM.zip" "$release/common.zip"; do
    "$@" "$archive" "$run/out/packages"
  done
  for archive in "$run/out/packages"/*/*.zip; do
    "$@" "$archive" "$run/out/connector"
  done
}
bsdtar_into() { bsdtar -xf "$1" -C "$2"; }
unzip_into() { unzip -q -o "$1" -d "$2"; }
unpack_bsdtar() { unpack_with bsdtar_into; }
unpack_unzip() { unpack_with unzip_into; }

bench_unpack() {
  local name label
  for name in medium large small; do
    dataset_wanted "$name" || continue
    use_release "$name"
    label="$(dataset_label "$name")"
    if [ "$name" = small ]; then
      compare "Unpack both packages, $label" fresh_output unpack_ours unpack_bsdtar unpack_unzip
    else
      compare "Unpack both packages, $label" fresh_output unpack_ours unpack_bsdtar
    fi
  done
}

# ---------------------------------------------------------------------------
# Downloading and checking signatures

download_ours() { "$bench" download "$download_url" "$run/out/archive.zip"; }
download_curl() { curl -sS --fail --cacert "$run/tls/ca.pem" -o "$run/out/archive.zip" "$download_url"; }

bench_download() {
  use_release medium
  local size port
  size="$(($(stat -c %s "$release/$PLATFORM.zip") / 1000000)) MB"
  start_release_service medium
  download_url="${service_url}releases/$installer_version/$PLATFORM.zip"
  compare "Download $size, HTTP, release service" fresh_output download_ours download_curl
  start_server port python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$cache/releases/medium"
  download_url="http://127.0.0.1:$port/$installer_version/$PLATFORM.zip"
  compare "Download $size, HTTP, python3 -m http.server" fresh_output download_ours download_curl
  start_release_service medium --tls "$run/tls/server.pem" "$run/tls/server.key"
  download_url="${service_url}releases/$installer_version/$PLATFORM.zip"
  SSL_CERT_FILE="$run/tls/ca.pem" compare "Download $size, HTTPS, release service" \
    fresh_output download_ours download_curl
  stop_servers
}

verify_ours() {
  "$bench" verify "$public_key" "$release/$PLATFORM.zip" "$release/$PLATFORM.zip.minisig" "$PLATFORM.zip" \
    "$connector_version"
}
verify_minisign() { minisign -V -q -p "$cache/key/release.pub" -m "$release/$PLATFORM.zip"; }
nothing() { :; }

bench_verify() {
  local name size
  for name in medium large; do
    dataset_wanted "$name" || continue
    use_release "$name"
    size="$(($(stat -c %s "$release/$PLATFORM.zip") / 1000000)) MB"
    compare "Signature check, $size" nothing verify_ours verify_minisign
  done
}

# ---------------------------------------------------------------------------
# Whole first installation

# The installer as a user runs it, silently, in a throwaway home, trusting the
# bench's CA; its peak memory goes into memory.kb.
install_ours() {
  in_user_home /usr/bin/time -f %M -o "$run/memory.kb" "$run/installer/bin/$PLATFORM/$INSTALLER" -mode silent
  cat "$run/memory.kb" >>"$run/memory.all"
}

# Runs COMMAND... (the installer, or a wrapper around it) as a user would: in the
# throwaway home under the output folder, against the service at service_url,
# trusting the bench's CA and nothing from the caller's environment.
in_user_home() {
  mkdir -p "$run/out/home/.local/share" "$run/out/tmp"
  env -u QF_VPC_INSTALL_ROOT -u QF_PROXY_HOST -u QF_PROXY_PORT -u QF_PROXY_USERNAME -u QF_PROXY_PASSWORD \
    -u https_proxy -u http_proxy -u HTTPS_PROXY -u HTTP_PROXY -u WS_ENV -u WS_REL -u SSL_CERT_DIR \
    HOME="$run/out/home" XDG_DATA_HOME="$run/out/home/.local/share" TMPDIR="$run/out/tmp" \
    QF_DEBUG_LOG="$run/out/installer.log" QF_VCI_SERVICE="$service_url" SSL_CERT_FILE="$run/tls/ca.pem" \
    "$@" </dev/null
}

# The same archives fetched over one connection, checked and unpacked by hand.
install_pipeline() {
  local out="$run/out" base="${service_url}releases/$installer_version" file fetch=()
  mkdir -p "$out/download" "$out/packages" "$out/connector" "$out/vci"
  for file in "$PLATFORM.zip" common.zip "$INSTALLER.zip"; do
    fetch+=(-o "$out/download/$file" "$base/$file" -o "$out/download/$file.minisig" "$base/$file.minisig")
  done
  curl -sS --fail --cacert "$run/tls/ca.pem" "${fetch[@]}"
  for file in "$PLATFORM.zip" common.zip "$INSTALLER.zip"; do
    minisign -V -q -p "$cache/key/release.pub" -m "$out/download/$file"
  done
  bsdtar -xf "$out/download/$PLATFORM.zip" -C "$out/packages"
  bsdtar -xf "$out/download/common.zip" -C "$out/packages"
  for file in "$out/packages"/*/*.zip; do
    bsdtar -xf "$file" -C "$out/connector"
  done
  bsdtar -xf "$out/download/$INSTALLER.zip" -C "$out/vci"
}

# The installer makes its version folder durable before it renames it into
# place, one fsync per file; the pipeline's numbers are shown without and with that.
install_pipeline_synced() {
  install_pipeline
  find "$run/out/connector" "$run/out/vci" -type f -exec sync {} +
}

# peak_memory LABEL: the median peak of the installer runs since the last call.
peak_memory() {
  local peaks
  mapfile -t peaks <"$run/memory.all"
  memory_rows+=("Peak memory of the installer, $1|$(median "${peaks[@]}")")
  : >"$run/memory.all"
}

bench_install() {
  local name label
  : >"$run/memory.all"
  for name in sample medium large small entries; do
    dataset_wanted "$name" || continue
    use_release "$name"
    label="$(dataset_label "$name")"
    start_release_service "$name" --tls "$run/tls/server.pem" "$run/tls/server.key"
    if [ "$name" = entries ]; then
      # Only for its memory: one run (its time is the fsync of 100,000 files).
      note "Peak memory, $label: 1 run"
      fresh_output
      timed install_ours >/dev/null
    else
      compare "Whole first install, HTTPS, $label" fresh_output install_ours install_pipeline install_pipeline_synced
    fi
    peak_memory "$label"
    stop_servers
  done
}

# ---------------------------------------------------------------------------
# Update by delta against update by the full packages

# The installer, with ARGUMENTS..., in the throwaway home.
run_installer() { in_user_home "$run/installer/bin/$PLATFORM/$INSTALLER" "$@"; }

# The bytes the services sent for files of the update release since the mark:
# all of them, and those of the connector's files (all but the installer archive
# and its signature).
sent_since_mark() {
  tail -c +"$((log_mark + 1))" "$run/servers.log" |
    awk -v prefix="/releases/$UPDATE_VERSION/" -v installer="$INSTALLER.zip" '
      $3 == "GET" && index($4, prefix) == 1 {
        all += $6
        if (index($4, prefix installer) != 1) connector += $6
      }
      END { print all + 0, connector + 0 }'
}

# The same starting installation for every update: the 300 MB release installed
# once, copied back into place (not timed) before each update.
installed_start() {
  fresh_output
  cp -a "$run/start/." "$run/out/"
  sync
  log_mark="$(stat -c %s "$run/servers.log")"
}

# A background update: the installer hands over to the new one, waits for it
# and ends with its code once the new version is installed beside the old one.
update_with() {
  local url="$1" kind="$2"
  service_url="$url" in_user_home /usr/bin/time -a -f %M -o "$run/memory.update.$kind" \
    "$run/installer/bin/$PLATFORM/$INSTALLER" -updateinbackground true
  [ -d "$run/out/home/.local/share/Quillfern/VESPRAConnector/v$UPDATE_VERSION/vci" ] ||
    fail "the $kind update did not install $UPDATE_VERSION"
  if [ "$kind" = delta ]; then
    grep -q "Delta update from $connector_version" "$run/out/installer.log" || fail "the update did not go by delta"
  fi
  sent_since_mark >>"$run/bytes.$kind"
}
update_delta() { update_with "$delta_url" delta; }
update_full() { update_with "$full_url" full; }

bench_delta() {
  use_release medium
  local label="300 MB / 4,000 files, 1 % of them changed"
  start_release_service medium --tls "$run/tls/server.pem" "$run/tls/server.key"
  fresh_output
  note "the starting installation: the 300 MB release"
  timed install_ours >/dev/null
  stop_our_processes
  rm -rf "$run/start"
  mv "$run/out" "$run/start"
  mkdir -p "$run/out"
  stop_servers
  start_release_service medium-update --tls "$run/tls/server.pem" "$run/tls/server.key"
  delta_url="$service_url"
  start_release_service medium-update-full --tls "$run/tls/server.pem" "$run/tls/server.key"
  full_url="$service_url"
  : >"$run/bytes.delta"
  : >"$run/bytes.full"
  : >"$run/memory.update.delta"
  : >"$run/memory.update.full"
  compare "Background update, HTTPS, $label: by delta" installed_start update_delta update_full
  # The same every round; the last round's figures.
  local delta_bytes full_bytes
  read -r -a delta_bytes < <(tail -n 1 "$run/bytes.delta")
  read -r -a full_bytes < <(tail -n 1 "$run/bytes.full")
  add_bytes_row "MB fetched by that update (installer archive included), vs by the full update" \
    "${delta_bytes[0]}" "${full_bytes[0]}"
  add_bytes_row "MB of the connector's files fetched: delta packages and manifest, vs the full packages" \
    "${delta_bytes[1]}" "${full_bytes[1]}"
  # GNU time's peak of the installer it ran counts the installer it handed over
  # to and waited for: the larger of the two.
  local kind peaks
  for kind in delta full; do
    mapfile -t peaks < <(grep -E '^[0-9]+$' "$run/memory.update.$kind")
    memory_rows+=("Peak memory of the background update by $kind, 300 MB, 1 % changed (both installers)|$(median "${peaks[@]}")")
  done
  stop_servers
}

# ---------------------------------------------------------------------------
# The data sets

dataset_label() {
  case "$1" in
    sample) echo "sample connector" ;;
    medium) echo "300 MB / 4,000 files" ;;
    large) echo "1.5 GB / 20,000 files" ;;
    small) echo "20,000 files of 1-8 KB" ;;
    entries) echo "100,000 entries" ;;
  esac
}

dataset_wanted() {
  if [ -n "$data" ]; then [ "$1" = "$data" ]; else [ "$1" != large ] || ! $quick; fi
}

make_releases() {
  # The update sections make their own releases; the delta and foreground
  # sections need the 300 MB release and its update.
  if [ -n "$only" ] && ! wanted unpack && ! wanted download && ! wanted verify && ! wanted install; then
    if (wanted delta || wanted foreground) && dataset_wanted medium; then make_update_release; fi
    return
  fi
  make_release sample
  make_release medium --files 4000 --total 300000000
  make_release small --files 20000 --sizes 1024 8192
  make_release entries --files 100000 --sizes 64 512
  if dataset_wanted large; then make_release large --files 20000 --total 1500000000; fi
  if (wanted delta || wanted foreground) && dataset_wanted medium; then make_update_release; fi
}

# Runs the whole benchmark again in a network namespace of its own, where the
# loopback is the only interface; limit_link then slows it to the link's rate.
enter_own_network() {
  [ "$(id -u)" = 0 ] || fail "--link needs root, for its network namespace"
  command -v unshare >/dev/null && command -v tc >/dev/null || fail "--link needs unshare and tc (iproute2)"
  exec unshare --net env VCI_BENCH_OWN_NETWORK=1 "$0" "$@"
}

# Both directions of every connection leave through the loopback, so one
# token bucket there limits each of them to the link's rate.
limit_link() {
  ip link set lo up
  tc qdisc add dev lo root tbf rate "${link}mbit" burst 256kb latency 100ms
}

main() {
  parse_arguments "$@"
  if [ -n "$link" ]; then
    if [ -z "${VCI_BENCH_OWN_NETWORK:-}" ]; then enter_own_network "$@"; fi
    limit_link
  fi
  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  prepare_build
  mkdir -p "$cache/results"
  run="$(mktemp -d "$cache/run.XXXXXX")"
  make_key
  make_installer_tree
  make_certificates
  make_releases
  memory_rows=()
  if wanted unpack; then bench_unpack; fi
  if wanted download; then bench_download; fi
  if wanted verify; then bench_verify; fi
  if wanted install; then bench_install; fi
  if wanted delta && dataset_wanted medium; then bench_delta; fi
  if wanted realworld; then bench_realworld; fi
  if wanted history; then bench_history; fi
  if wanted foreground && dataset_wanted medium; then bench_foreground; fi
  local row
  for row in "${memory_rows[@]}"; do
    add_memory_row "${row%|*}" "${row##*|}"
  done
  { print_table; printf '%s\n' "${section_lines[@]}"; } | tee "$cache/results/$(date -u +%Y%m%d-%H%M%S).txt"
}

main "$@"
