# shellcheck shell=bash
# The update sections of bench/run.sh, sourced by it: what an update fetches from
# releases nobody here wrote and from a version-bump rebuild (realworld), from one,
# two and five releases back (history), and how much a background update slows
# the user's own work (foreground). Each prints a table of its own after the main
# one (section_lines).

# The two consecutive builds of a third-party package from Debian's archive whose
# files stand for two connector versions. Fetched once into the cache.
readonly REAL_PACKAGE=libreoffice-core
readonly REAL_VERSIONS=("4:7.4.7-1+deb12u13" "4:7.4.7-1+deb12u14")
readonly REAL_CONNECTOR_VERSIONS=(70.0.0.13 70.0.0.14)
# The link the transfer times are computed for, in Mbit/s, unless --link says.
readonly DEFAULT_LINK_MBIT=100
# The line of releases of the 300 MB data set: generation g at 60.0.0.g.
readonly HISTORY_GENERATIONS=6
readonly HISTORY_BACK=(1 2 5)

section_lines=()

section() { section_lines+=("" "$1"); }
section_line() { section_lines+=("$1"); note "$1"; }

link_mbit() { echo "${link:-$DEFAULT_LINK_MBIT}"; }

# seconds_at_link BYTES: the transfer time of that many bytes at the link's rate.
seconds_at_link() { awk -v b="$1" -v r="$(link_mbit)" 'BEGIN { printf "%.2f", b * 8 / (r * 1e6) }'; }
mb() { awk -v b="$1" 'BEGIN { printf "%.3f", b / 1e6 }'; }

# release_pair NAME OLD_TREE OLD_VERSION NEW_TREE NEW_VERSION: both trees released
# into the cache (the newer one with a delta from the older), once per fingerprint;
# sets pair_root.
release_pair() {
  local name="$1" old_tree="$2" old_version="$3" new_tree="$4" new_version="$5"
  pair_root="$cache/releases/$name"
  local fingerprint
  fingerprint="$(cat "$SOURCE_DIR/scripts/make-release.sh" "$SOURCE_DIR/scripts/make-delta.py" |
    { cat; echo "$old_version $new_version $public_key"; find "$old_tree" "$new_tree" -type f -printf '%P %s %T@\n' | sort; } |
    sha256sum | cut -c1-16)"
  [ ! -f "$pair_root/complete.$fingerprint" ] || return 0
  note "releasing '$name': $old_version and $new_version"
  rm -rf "$pair_root"
  mkdir -p "$pair_root"
  "$SOURCE_DIR/scripts/make-release.sh" --stage "$run/installer" --connector "$old_tree" \
    --connector-version "$old_version" --installer-version "$old_version" \
    --out "$pair_root" --platform "$PLATFORM" --signing-key "$cache/key/release.sec" >/dev/null
  "$SOURCE_DIR/scripts/make-release.sh" --stage "$run/installer" --connector "$new_tree" \
    --connector-version "$new_version" --installer-version "$new_version" --delta-count 1 \
    --out "$pair_root" --platform "$PLATFORM" --signing-key "$cache/key/release.sec" >/dev/null
  # The same pair again with the delta's changed files whole, as deltas were
  # before binary patches.
  "$SOURCE_DIR/scripts/make-release.sh" --stage "$run/installer" --connector "$old_tree" \
    --connector-version "$old_version" --installer-version "$old_version" \
    --out "$pair_root/whole" --platform "$PLATFORM" --signing-key "$cache/key/release.sec" >/dev/null
  "$SOURCE_DIR/scripts/make-release.sh" --stage "$run/installer" --connector "$new_tree" \
    --connector-version "$new_version" --installer-version "$new_version" --delta-count 1 --whole-file-deltas \
    --out "$pair_root/whole" --platform "$PLATFORM" --signing-key "$cache/key/release.sec" >/dev/null
  touch "$pair_root/complete.$fingerprint"
}

# compare_pair LABEL OLD_FILES NEW_FILES OLD_VERSION NEW_VERSION: the bytes of the
# update from the older release to the newer, by full packages, by the delta as
# made (whole files, or binary patches where its manifest says so), and by zstd
# and bsdiff patches of each changed file; with the transfer time of each.
compare_pair() {
  local label="$1" old_files="$2" new_files="$3" old_version="$4" new_version="$5"
  local full delta patched whole count zstd_bytes zstd_seconds bsdiff_bytes bsdiff_seconds patches="$cache/patches/$label"
  read -r full delta patched whole < <(python3 "$SOURCE_DIR/bench/update_bytes.py" release \
    "$pair_root/$new_version" "$old_version" "$PLATFORM")
  # The patches of the same files are made once per pair of trees.
  mkdir -p "$patches"
  local key
  key="$(find "$old_files" "$new_files" -type f -printf '%P %s %T@\n' | sort | sha256sum | cut -c1-16)"
  if [ ! -f "$patches/figures.$key" ]; then
    note "$label: zstd and bsdiff patches of each changed file"
    python3 "$SOURCE_DIR/bench/update_bytes.py" patches "$old_files" "$new_files" "$run/patches" >"$patches/figures.$key"
  fi
  read -r count zstd_bytes zstd_seconds bsdiff_bytes bsdiff_seconds <"$patches/figures.$key"
  local whole_file unused binary="n/a"
  read -r unused whole_file unused whole < <(python3 "$SOURCE_DIR/bench/update_bytes.py" release \
    "$pair_root/whole/$new_version" "$old_version" "$PLATFORM")
  [ "$patched" -eq 0 ] || binary="$delta"
  section "$label: $count files changed or new; MB fetched, and seconds at $(link_mbit) Mbit/s (computed from the bytes)"
  section_line "$(printf '%-34s %10s %10s' 'How' 'MB' 's at link')"
  section_line "$(printf '%-34s %10s %10s' 'full packages' "$(mb "$full")" "$(seconds_at_link "$full")")"
  section_line "$(printf '%-34s %10s %10s' "whole-file delta ($whole files whole)" "$(mb "$whole_file")" "$(seconds_at_link "$whole_file")")"
  if [ "$binary" = n/a ]; then
    section_line "$(printf '%-34s %10s %10s' 'binary patches (delta has none)' n/a n/a)"
  else
    section_line "$(printf '%-34s %10s %10s' "binary patches ($patched patched)" "$(mb "$binary")" "$(seconds_at_link "$binary")")"
  fi
  section_line "$(printf '%-34s %10s %10s   (%s s to make)' 'zstd -19 --long=27 --patch-from' "$(mb "$zstd_bytes")" "$(seconds_at_link "$zstd_bytes")" "$zstd_seconds")"
  section_line "$(printf '%-34s %10s %10s   (%s s to make)' 'bsdiff' "$(mb "$bsdiff_bytes")" "$(seconds_at_link "$bsdiff_bytes")" "$bsdiff_seconds")"
}

# connector_tree DIR FILES: the sample connector with FILES' contents as its data.
connector_tree() {
  rm -rf "$1"
  mkdir -p "$1/bin/$PLATFORM/data"
  cp -a "$build_dir/sampleconnector/bin" "$1/"
  cp -a "$2/." "$1/bin/$PLATFORM/data/"
}

# The Debian builds, fetched once; if the archive no longer has them, the two
# newest it offers (said in the table).
fetch_real_packages() {
  local folder="$cache/debian" version
  mkdir -p "$folder"
  real_versions=("${REAL_VERSIONS[@]}")
  for version in "${real_versions[@]}"; do
    ls "$folder/${REAL_PACKAGE}_${version/:/%3a}_amd64.deb" >/dev/null 2>&1 && continue
    (cd "$folder" && apt-get download "$REAL_PACKAGE=$version" >/dev/null 2>&1) && continue
    note "$REAL_PACKAGE $version is not in the archive; taking the two newest builds it offers"
    mapfile -t real_versions < <(apt-cache madison "$REAL_PACKAGE" | awk '{ print $3 }' | sort -V -u | tail -n 2)
    [ "${#real_versions[@]}" -eq 2 ] || fail "the archive offers no two builds of $REAL_PACKAGE"
    for version in "${real_versions[@]}"; do
      (cd "$folder" && apt-get download "$REAL_PACKAGE=$version" >/dev/null) || fail "cannot fetch $REAL_PACKAGE $version"
    done
    break
  done
  local i
  for i in 0 1; do
    real_files[i]="$run/real/files-$i"
    rm -rf "${real_files[i]}"
    mkdir -p "${real_files[i]}"
    dpkg-deb -x "$folder/${REAL_PACKAGE}_${real_versions[i]/:/%3a}_amd64.deb" "${real_files[i]}"
    # Links stay out: the connector's packages hold files, and some of these point
    # outside the package.
    find "${real_files[i]}" -type l -delete
  done
}

# The sample connector built again in a folder of its own, for VERSION: every
# program and library rebuilt, their debug information and build ids naming the
# new folder, as a version bump's rebuild does.
rebuild_sample_connector() {
  local version="$1" folder="$cache/rebuild/$1"
  if [ ! -d "$folder/build/sampleconnector/bin/$PLATFORM" ]; then
    note "building the sample connector for $version in $folder"
    cmake -S "$SOURCE_DIR" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVCI_BUILD_TESTS=OFF \
      -DVCI_CONNECTOR_VERSION="$version" >/dev/null
    cmake --build "$folder/build" --target sampleconnector -j 4 >/dev/null
  fi
  rebuilt="$folder/build/sampleconnector"
}

# files_of DIR: the hash and path of each file under DIR/bin.
files_of() { (cd "$1" && find bin -type f -exec sha256sum {} + | sort -k 2); }

# real_update NAME OLD_VERSION NEW_VERSION NEW_TREE: the release pair NAME's older
# version installed from a service offering it alone, then updated in the
# background from the pair's own service by the installer installed with it;
# the update's bytes, files patched, time and peak memory beside the pair's
# table. The new version's files must be NEW_TREE's.
real_update() {
  local name="$1" old_version="$2" new_version="$3" new_tree="$4"
  local installed="$run/out/home/.local/share/Quillfern/VESPRAConnector"
  rm -rf "$cache/releases/$name-first"
  mkdir -p "$cache/releases/$name-first"
  cp -al "$cache/releases/$name/$old_version" "$cache/releases/$name-first/"
  fresh_output
  start_release_service "$name-first" --tls "$run/tls/server.pem" "$run/tls/server.key"
  # The installer of that release makes the first installation: one of another
  # version would hand over to it and not wait.
  rm -rf "$run/first-installer"
  unzip -q "$cache/releases/$name/$old_version/$INSTALLER.zip" -d "$run/first-installer"
  timed in_user_home "$run/first-installer/bin/$PLATFORM/$INSTALLER" -mode silent >/dev/null
  [ -d "$installed/v$old_version" ] || fail "$name: the first installation did not install $old_version"
  stop_our_processes
  stop_servers
  start_release_service "$name" --tls "$run/tls/server.pem" "$run/tls/server.key"
  # GNU time's peak counts the installer it hands over to and waits for: the
  # larger of the two.
  local micros
  micros="$(timed in_user_home /usr/bin/time -f %M -o "$run/memory.real" \
    "$installed/v$old_version/vci/bin/$PLATFORM/$INSTALLER" -updateinbackground true)"
  stop_our_processes
  stop_servers
  [ -d "$installed/v$new_version" ] || fail "$name: the background update did not install $new_version"
  local done_line bytes patched
  done_line="$(grep -o "Delta update from $old_version: bytes downloaded [0-9]*, files patched [0-9]*" \
    "$run/out/installer.log" | tail -n 1)" || fail "$name: the update did not go by delta"
  read -r bytes patched < <(sed 's/.*bytes downloaded \([0-9]*\), files patched \([0-9]*\)/\1 \2/' <<<"$done_line")
  # Files only: the packages carry no empty folders.
  diff <(files_of "$new_tree") <(files_of "$installed/v$new_version") >"$run/real.diff" 2>&1 ||
    fail "$name: the files of the installed $new_version are not those of its tree:$(echo; head -n 20 "$run/real.diff")"
  local size base path
  read -r size base path < <(python3 "$SOURCE_DIR/bench/update_bytes.py" largest \
    "$cache/releases/$name/$new_version" "$old_version" "$PLATFORM")
  section_line "$(printf 'Background update by the installer, HTTPS: %s MB fetched, %s files patched, %.2f s, peak memory %.1f MB (both installers); largest patched file %.1f MB (%.1f MB before, %s); the installed files equal the newer tree' \
    "$(mb "$bytes")" "$patched" "$(awk -v m="$micros" 'BEGIN { print m / 1e6 }')" \
    "$(awk -v kb="$(grep -E '^[0-9]+$' "$run/memory.real" | tail -n 1)" 'BEGIN { print kb / 1024 }')" \
    "$(awk -v b="$size" 'BEGIN { print b / 1e6 }')" "$(awk -v b="$base" 'BEGIN { print b / 1e6 }')" "${path##*/}")"
}

bench_realworld() {
  command -v zstd >/dev/null && command -v bsdiff >/dev/null && command -v dpkg-deb >/dev/null ||
    fail "zstd, bsdiff and dpkg-deb are needed (scripts/setup-deps.sh installs them)"
  fetch_real_packages
  connector_tree "$run/real/tree-0" "${real_files[0]}"
  connector_tree "$run/real/tree-1" "${real_files[1]}"
  release_pair realworld "$run/real/tree-0" "${REAL_CONNECTOR_VERSIONS[0]}" "$run/real/tree-1" "${REAL_CONNECTOR_VERSIONS[1]}"
  compare_pair "$REAL_PACKAGE ${real_versions[0]} to ${real_versions[1]} (amd64)" "${real_files[0]}" "${real_files[1]}" \
    "${REAL_CONNECTOR_VERSIONS[0]}" "${REAL_CONNECTOR_VERSIONS[1]}"
  real_update realworld "${REAL_CONNECTOR_VERSIONS[0]}" "${REAL_CONNECTOR_VERSIONS[1]}" "$run/real/tree-1"

  local before="${connector_version%.*}.$((${connector_version##*.} + 1))" after
  after="${before%.*}.$((${before##*.} + 1))"
  rebuild_sample_connector "$before"
  local first="$rebuilt"
  rebuild_sample_connector "$after"
  release_pair version-bump "$first" "$before" "$rebuilt" "$after"
  compare_pair "sample connector rebuilt for a version bump, $before to $after" "$first" "$rebuilt" "$before" "$after"
  real_update version-bump "$before" "$after" "$rebuilt"
}

# ---------------------------------------------------------------------------
# Updates from further back

bench_history() {
  local root="$cache/releases/history" generation fingerprint
  fingerprint="$(cat "$SOURCE_DIR/bench/generate.py" "$SOURCE_DIR/scripts/make-release.sh" "$SOURCE_DIR/scripts/make-delta.py" |
    { cat; echo "$HISTORY_GENERATIONS $CHANGE_EVERY $public_key"; } | sha256sum | cut -c1-16)"
  if [ ! -f "$root/complete.$fingerprint" ]; then
    rm -rf "$root"
    mkdir -p "$root"
    for ((generation = 1; generation <= HISTORY_GENERATIONS; generation++)); do
      note "history: release $generation of $HISTORY_GENERATIONS"
      local tree="$cache/trees/history"
      rm -rf "$tree"
      mkdir -p "$tree"
      cp -a "$build_dir/sampleconnector/bin" "$tree/"
      python3 "$SOURCE_DIR/bench/generate.py" --out "$tree/bin/$PLATFORM/data" --files 4000 --total 300000000 \
        --change-every "$CHANGE_EVERY" --generation "$generation"
      local deltas=()
      [ "$generation" -lt "$HISTORY_GENERATIONS" ] || deltas=(--delta-count 5)
      "$SOURCE_DIR/scripts/make-release.sh" --stage "$run/installer" --connector "$tree" \
        --connector-version "60.0.0.$generation" --installer-version "60.0.0.$generation" "${deltas[@]}" \
        --out "$root" --platform "$PLATFORM" --signing-key "$cache/key/release.sec" >/dev/null
      rm -rf "$tree"
    done
    touch "$root/complete.$fingerprint"
  fi
  local newest="60.0.0.$HISTORY_GENERATIONS" back full delta patched whole
  section "300 MB / 4,000 files, $HISTORY_GENERATIONS releases each rewriting another 1 % of the files: MB an update to $newest fetches (from the release folder), and seconds at $(link_mbit) Mbit/s (computed)"
  section_line "$(printf '%-40s %10s %10s %10s %10s' 'Installed' 'full MB' 'delta MB' 'full s' 'delta s')"
  for back in "${HISTORY_BACK[@]}"; do
    read -r full delta patched whole < <(python3 "$SOURCE_DIR/bench/update_bytes.py" release \
      "$root/$newest" "60.0.0.$((HISTORY_GENERATIONS - back))" "$PLATFORM")
    section_line "$(printf '%-40s %10s %10s %10s %10s' "$back back (60.0.0.$((HISTORY_GENERATIONS - back)): $patched patched, $whole whole)" \
      "$(mb "$full")" "$(mb "$delta")" "$(seconds_at_link "$full")" "$(seconds_at_link "$delta")")"
  done
}

# ---------------------------------------------------------------------------
# The user's own work beside a background update

# The foreground work: workers, files each, MB a file; about as long as one update.
readonly FOREGROUND_WORKERS=4 FOREGROUND_FILES=6 FOREGROUND_MB=32

# One run of the foreground work in the run folder (the same disk); its seconds.
foreground_work() {
  python3 "$SOURCE_DIR/bench/foreground.py" work "$run/foreground" --workers "$FOREGROUND_WORKERS" \
    --files "$FOREGROUND_FILES" --size "$FOREGROUND_MB"
}

# The starting installation back as it was before an update: the update's
# version and its pending record gone.
undo_update() {
  local installed="$run/out/home/.local/share/Quillfern/VESPRAConnector"
  rm -rf "$installed/v$UPDATE_VERSION" "$installed/.v$UPDATE_VERSION.staging" "$installed/UpdatePending.json"
}

# updates_during PRIORITY: background updates of the 300 MB release by the full
# packages, one after the other, for as long as the foreground work runs; with
# PRIORITY "normal" every installer thread is put back to normal priority as soon
# as it appears. Prints the foreground work's seconds; each update's peak memory
# goes into memory.update.
updates_during() {
  local priority="$1" loop work_seconds
  (
    while [ ! -f "$run/foreground.done" ]; do
      undo_update
      service_url="$full_url" in_user_home /usr/bin/time -a -f %M -o "$run/memory.update" \
        "$run/installer/bin/$PLATFORM/$INSTALLER" -updateinbackground true >>"$run/commands.log" 2>&1 &
      local update=$!
      [ "$priority" != normal ] || python3 "$SOURCE_DIR/bench/foreground.py" normal-priority "$update" "$run/" &
      wait "$update" || true
      wait || true
    done
  ) >>"$run/commands.log" 2>&1 &
  loop=$!
  # The update under way before the work starts.
  sleep 1
  work_seconds="$(foreground_work)"
  touch "$run/foreground.done"
  wait "$loop" || true
  rm -f "$run/foreground.done"
  echo "$work_seconds"
}

bench_foreground() {
  [ "$(id -u)" = 0 ] || fail "the foreground section puts installer threads back to normal priority: it needs root"
  use_release medium
  start_release_service medium --tls "$run/tls/server.pem" "$run/tls/server.key"
  fresh_output
  note "foreground: the starting installation, the 300 MB release"
  timed install_ours >/dev/null
  stop_servers
  start_release_service medium-update-full --tls "$run/tls/server.pem" "$run/tls/server.key"
  full_url="$service_url"
  : >"$run/memory.update"
  local alone=() normal=() lowered=() round
  # Paired rounds: alone, beside updates at normal priority, beside updates at the lowered one.
  for ((round = 1; round <= rounds; round++)); do
    note "foreground round $round of $rounds"
    alone+=("$(foreground_work)")
    # Which of the two goes first alternates, so that neither always meets a
    # disk still writing back what the other left.
    if ((round % 2)); then
      normal+=("$(updates_during normal)")
      lowered+=("$(updates_during lowered)")
    else
      lowered+=("$(updates_during lowered)")
      normal+=("$(updates_during normal)")
    fi
  done
  stop_our_processes
  stop_servers
  local a n l
  a="$(median "${alone[@]}")" n="$(median "${normal[@]}")" l="$(median "${lowered[@]}")"
  section "Foreground work ($FOREGROUND_WORKERS processes writing, syncing, re-reading and hashing $((FOREGROUND_WORKERS * FOREGROUND_FILES * FOREGROUND_MB)) MB on the run's disk), beside background updates of the 300 MB release by the full packages; medians of $rounds paired rounds, seconds"
  section_line "$(printf '%-44s %8s %10s' 'Beside' 'seconds' 'slowdown')"
  section_line "$(printf '%-44s %8.2f %10s' 'nothing' "$a" '')"
  section_line "$(printf '%-44s %8.2f %9.0f %%' 'an update at normal priority' "$n" "$(awk -v x="$n" -v a="$a" 'BEGIN { print (x / a - 1) * 100 }')")"
  section_line "$(printf '%-44s %8.2f %9.0f %%' 'an update at lowered priority (as shipped)' "$l" "$(awk -v x="$l" -v a="$a" 'BEGIN { print (x / a - 1) * 100 }')")"
  section_line "rounds: alone ${alone[*]}; normal ${normal[*]}; lowered ${lowered[*]}"
  local peaks
  mapfile -t peaks < <(grep -E '^[0-9]+$' "$run/memory.update")
  [ "${#peaks[@]}" -eq 0 ] || section_line "$(awk -v kb="$(median "${peaks[@]}")" -v n="${#peaks[@]}" \
    'BEGIN { printf "Peak memory of a background update (max RSS of the installer and the one it hands over to), median of %d: %.1f MB", n, kb / 1024 }')"
}
