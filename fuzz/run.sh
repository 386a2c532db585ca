#!/usr/bin/env bash
# Runs one fuzz target for a bounded time on a copy of its seed corpus, in a fresh
# temporary folder; the corpus in the repository is never written.
#
#   fuzz/run.sh <target> [--seconds N] [--seed N] [--build-dir DIR] [-- libFuzzer options...]
#
# Targets: properties_file, command_line, release_data, pending_record, extraction.
# The build directory (default build/fuzz) comes from `cmake --preset fuzz &&
# cmake --build --preset fuzz`. A finding ends with a non-zero code; the input
# that caused it is copied to <build-dir>/fuzz-findings/<target>/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

usage() { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

[ $# -ge 1 ] || usage
target="$1"; shift
seconds=60
seed=1
build_dir="$here/../build/fuzz"
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    *) usage ;;
  esac
done

program="$build_dir/fuzzroot/bin/linux64/fuzz_$target"
corpus="$here/corpus/$target"
[ -x "$program" ] || { echo "no fuzz target $program (build the fuzz preset first)" >&2; exit 2; }
[ -d "$corpus" ] || { echo "no seed corpus $corpus" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$corpus" "$work/corpus"
mkdir "$work/artifacts" "$work/tmp"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
# The targets' own scratch folders go below the work folder, so they go with it.
TMPDIR="$work/tmp" "$program" "$work/corpus" \
  -seed="$seed" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${extra[@]}" || status=$?

if [ "$status" -ne 0 ]; then
  findings="$build_dir/fuzz-findings/$target"
  mkdir -p "$findings"
  cp "$work"/artifacts/* "$findings"/ 2>/dev/null || true
  echo "fuzz target $target failed ($status); inputs kept in $findings" >&2
fi
exit "$status"
