#!/usr/bin/env bash
# Answers per second and latency (p50, p99) of the release-data request under
# many concurrent clients, from the release service straight and through nginx
# in front of it (releaseservice/nginx), beside nginx serving a static file of
# the reply's size as the yardstick:
#
#   bench/release-data.sh [--build-dir DIR] [--seconds N] [--connections "1 16 64 256"]
#                         [--versions N] [--nginx-workers N]
#
#   --build-dir DIR      a default preset build tree; without it, vci-release-service
#                        of build/default is built
#   --seconds N          how long wrk runs each row (default 10)
#   --connections LIST   the numbers of concurrent connections (default "1 16 64 256")
#   --versions N         version folders in the generated release folder (default 30)
#   --nginx-workers N    nginx worker processes (default 4)
#
# Prints one table; everything runs on 127.0.0.1 and nothing is asserted.
set -euo pipefail

SOURCE_DIR="$(cd "$(dirname "$0")/.." && pwd)"
readonly SOURCE_DIR
readonly WAIT_TENTHS=100

build_dir="" seconds=10 connections="1 16 64 256" versions=30 workers=4
run="" pids=()

usage() {
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

fail() {
  echo "bench: $*" >&2
  exit 1
}

while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="${2:-}"; [ -n "$build_dir" ] || usage; shift 2 ;;
    --seconds) seconds="${2:-}"; [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage; shift 2 ;;
    --connections) connections="${2:-}"; [[ "$connections" =~ ^[0-9\ ]+$ ]] || usage; shift 2 ;;
    --versions) versions="${2:-}"; [[ "$versions" =~ ^[1-9][0-9]*$ ]] || usage; shift 2 ;;
    --nginx-workers) workers="${2:-}"; [[ "$workers" =~ ^[1-9][0-9]*$ ]] || usage; shift 2 ;;
    -h|--help) usage ;;
    *) echo "Unknown option: $1" >&2; usage ;;
  esac
done

cleanup() {
  local status=$? pid
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -z "$run" ] || rm -rf "$run"
  exit "$status"
}

prepare_build() {
  if [ -z "$build_dir" ]; then
    "$SOURCE_DIR/scripts/setup-deps.sh"
    (cd "$SOURCE_DIR" && cmake --preset default >/dev/null && cmake --build --preset default --target vci-release-service)
    build_dir="$SOURCE_DIR/build/default"
  fi
  service="$(cd "$build_dir" && pwd)/tools/vci-release-service"
  [ -x "$service" ] || fail "no $service (a default preset build)"
  local tool
  for tool in wrk nginx; do
    command -v "$tool" >/dev/null || fail "$tool is needed (scripts/setup-deps.sh installs it)"
  done
}

# A release folder as a publisher's grows: many versions, each with its files,
# signatures and deltas from a few earlier ones; the service lists it anew for
# every request. The bytes do not matter to the request measured.
make_releases() {
  local root="$run/releases" i version from file
  for ((i = 1; i <= versions; i++)); do
    version="1.$i.0.0"
    mkdir -p "$root/$version"
    for file in vespraconnectorinstaller.zip linux64.zip win64.zip common.zip; do
      echo "$file of $version" >"$root/$version/$file"
      echo signature >"$root/$version/$file.minisig"
    done
    for from in $((i - 1)) $((i - 2)) $((i - 3)); do
      [ "$from" -ge 1 ] || continue
      for file in "delta-1.$from.0.0-common.zip" "delta-1.$from.0.0-linux64.zip" "delta-1.$from.0.0-linux64-manifest.json"; do
        echo "$file" >"$root/$version/$file"
        echo signature >"$root/$version/$file.minisig"
      done
    done
  done
  newest="1.$versions.0.0"
}

# A free port for nginx, which cannot be told to take any; below the range the
# kernel gives outgoing connections.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 12000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
}

start_service() {
  local out="$run/service.out"
  "$service" --root "$run/releases" --port 0 --behind-proxy >"$out" 2>/dev/null &
  pids+=($!)
  local i
  for ((i = 0; i < WAIT_TENTHS; i++)); do
    service_port="$(head -n 1 "$out" 2>/dev/null | grep -o '^[0-9]*' || true)"
    [ -z "$service_port" ] || return 0
    sleep 0.1
  done
  fail "the release service did not start"
}

start_nginx() {
  local attempt prefix="$run/nginx" i
  for ((attempt = 0; attempt < 5; attempt++)); do
    nginx_port="$(free_port)"
    "$SOURCE_DIR/releaseservice/nginx/make-config.sh" --prefix "$prefix" --listen "127.0.0.1:$nginx_port" \
      --releases "$run/releases" --service "127.0.0.1:$service_port" --workers "$workers"
    # Measured: the answers, not the writing of an access log line for each.
    sed -i 's|access_log .*;|access_log off;|' "$prefix/nginx.conf"
    rm -f "$prefix/nginx.pid"
    nginx -p "$prefix" -e "$prefix/error.log" -c "$prefix/nginx.conf" 2>/dev/null &
    pids+=($!)
    for ((i = 0; i < WAIT_TENTHS; i++)); do
      if [ -s "$prefix/nginx.pid" ]; then return 0; fi
      kill -0 "${pids[-1]}" 2>/dev/null || break
      sleep 0.1
    done
    grep -q "Address already in use" "$prefix/error.log" || fail "nginx did not start: $(cat "$prefix/error.log")"
  done
  fail "nginx found no free port"
}

# measure WHAT URL [SCRIPT]: one row per number of connections.
measure() {
  local what="$1" url="$2" script="${3:-}" count threads out
  for count in $connections; do
    threads=$((count < 4 ? count : 4))
    out="$run/wrk.out"
    wrk -t "$threads" -c "$count" -d "${seconds}s" --latency ${script:+-s "$script"} "$url" >"$out" 2>&1 ||
      fail "wrk failed: $(cat "$out")"
    awk -v what="$what" -v count="$count" '
      function ms(value) {
        if (value ~ /us$/) return value / 1000
        if (value ~ /ms$/) return value + 0
        if (value ~ /s$/) return value * 1000
        return value
      }
      $1 == "50%" { p50 = ms($2) }
      $1 == "99%" { p99 = ms($2) }
      /^Requests\/sec:/ { rate = $2 }
      /Non-2xx or 3xx responses:/ { bad += $NF }
      /Socket errors:/ { gsub(",", ""); bad += $4 + $6 + $8 + $10 }
      END { printf "%-44s %6d %10.0f %9.2f %9.2f %8d\n", what, count, rate, p50, p99, bad }' "$out"
  done
}

main() {
  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  prepare_build
  run="$(mktemp -d /tmp/vci-bench-release-data.XXXXXX)"
  make_releases
  start_service
  start_nginx
  local body_size
  # The yardstick: a static file as large as the reply.
  body_size="$(curl -s -X POST -H 'Content-Type: application/xml' -H 'x-qf-clientstring: VCI' \
    --data-binary "$(sed -n "s/^wrk.body = '\(.*\)'$/\1/p" "$SOURCE_DIR/bench/release-data.lua")" \
    "http://127.0.0.1:$nginx_port/releasedata/VCI/latest" | wc -c)"
  head -c "$body_size" /dev/zero | tr '\0' x >"$run/releases/$newest/release-statement.json"

  local cpu
  cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(git -C "$SOURCE_DIR" rev-parse --short HEAD 2>/dev/null || echo '?'), $(nproc) cores, $cpu"
  echo "$versions versions in the folder, $seconds s per row, nginx with $workers workers, reply $body_size bytes"
  printf '%-44s %6s %10s %9s %9s %8s\n' "What" "conns" "answers/s" "p50 ms" "p99 ms" "errors"
  measure "release data, release service" "http://127.0.0.1:$service_port/releasedata/VCI/latest" \
    "$SOURCE_DIR/bench/release-data.lua"
  measure "release data, through nginx" "http://127.0.0.1:$nginx_port/releasedata/VCI/latest" \
    "$SOURCE_DIR/bench/release-data.lua"
  measure "static file of that size, nginx" "http://127.0.0.1:$nginx_port/releases/$newest/release-statement.json"
}

main
