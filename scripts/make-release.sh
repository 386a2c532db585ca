#!/usr/bin/env bash
# Turns one build into a release folder for the release service:
#
#   make-release.sh --stage DIR --connector DIR --connector-version X.X.X.X \
#                   --installer-version Y.Y.Y.Y --out RELEASES [--platform TAG] \
#                   [--signing-key SECRET_KEY_FILE] [--delta-from EARLIER_RELEASE_DIR]...
#                   [--codesign-cert CERTIFICATE_FILE --codesign-key KEY_FILE]
#                   [--delta-count N] [--whole-file-deltas]
#
# writes RELEASES/<installer version>/ holding
#   vespraconnectorinstaller.zip  the staged installer tree (bin/<platform>/, props/),
#                                 its properties carrying both versions
#   <platform>.zip                "<platform>/vespraconnector-<platform>.zip": the
#                                 connector's files (programs, launcher, hook bundle)
#   common.zip                    "common/vespraconnector-common.zip": the connector's
#                                 props/generated.properties with its version
# The package archives hold one archive each under a folder named for the platform
# or "common", the layout the installer unpacks connector archives from.
#
# Each --delta-from names an earlier release folder made by this script (holding its
# <platform>.zip and common.zip), whose connector version E is read from its common
# package (or, failing that, from the trusted comment of its package signature). The
# release then also holds, for each E, what an installation of E needs to become this
# one without the full packages (written by make-delta.py beside this script):
#   delta-<E>-<platform>.zip           "<platform>/vespraconnector-<platform>.zip" with
#                                      the platform files that are new or changed
#   delta-<E>-common.zip               "common/vespraconnector-common.zip", the same
#                                      for the common files
#   delta-<E>-<platform>-manifest.json every file of this version: path, size, SHA-256,
#                                      mode, and whether E already holds it as it is
# each signed like the packages, its trusted comment also naming E ("from:<E>").
# Refused: an earlier folder without both packages, one whose version cannot be
# read, one of this very connector version, and two of one version.
#
# --delta-count N adds the N newest earlier releases found in RELEASES (by connector
# version, newest first; only releases of a lower connector version than this one,
# and none already named by --delta-from), so that an installation up to N releases
# behind updates by delta.
#
# Archives are written by zip(1), which records each entry's Unix mode in its
# external attributes, so that programs stay executable once unpacked.
# Every finished archive goes through finish_archive, which signs it with the
# minisign secret key given by --signing-key into "<archive>.minisig". The trusted
# comment binds each signature to its file name and version (packages: the
# connector version; the installer archive: the installer version), the check
# installers make before they unpack a downloaded archive. Without a key the
# release is unsigned, and installers refuse it.
#
# For a Windows platform (win*), --codesign-cert and --codesign-key (a PEM file of
# the certificate and its chain, and its unencrypted private key) give every .exe and
# .dll of the installer archive and of the platform package an Authenticode
# signature (SHA-256, osslsigncode) before the archives are made and signed. The
# signature carries no timestamp: that would need a timestamp server.
set -euo pipefail

usage() {
  echo "usage: $0 --stage DIR --connector DIR --connector-version V --installer-version V --out DIR [--platform TAG] [--signing-key FILE] [--delta-from DIR]... [--delta-count N] [--whole-file-deltas] [--codesign-cert FILE --codesign-key FILE] [--statement-expiry 7d] [--statement-key FILE] [--channel-environment ENV] [--channel-release REL] [--statement-serial N]" >&2
  exit 2
}

stage="" connector="" connector_version="" installer_version="" out="" platform="linux64" signing_key=""
delta_froms=()
codesign_cert="" codesign_key=""
statement_options=()
delta_count=0
# Deltas carry changed files whole, without binary patches (what a delta cost
# before them; the benchmark compares the two).
patch_option=()
while [ $# -gt 0 ]; do
  case "$1" in
    --stage) stage="${2:-}"; shift 2 ;;
    --connector) connector="${2:-}"; shift 2 ;;
    --connector-version) connector_version="${2:-}"; shift 2 ;;
    --installer-version) installer_version="${2:-}"; shift 2 ;;
    --out) out="${2:-}"; shift 2 ;;
    --platform) platform="${2:-}"; shift 2 ;;
    --signing-key) signing_key="${2:-}"; [ -n "$signing_key" ] || usage; shift 2 ;;
    --delta-from) [ -n "${2:-}" ] || usage; delta_froms+=("$2"); shift 2 ;;
    --codesign-cert) codesign_cert="${2:-}"; [ -n "$codesign_cert" ] || usage; shift 2 ;;
    --codesign-key) codesign_key="${2:-}"; [ -n "$codesign_key" ] || usage; shift 2 ;;
    --statement-expiry|--statement-key|--channel-environment|--channel-release|--statement-serial)
      [ -n "${2:-}" ] || usage; statement_options+=("$1" "$2"); shift 2 ;;
    --delta-count) [[ "${2:-}" =~ ^[0-9]{1,3}$ ]] || usage; delta_count="$2"; shift 2 ;;
    --whole-file-deltas) patch_option=(--no-patches); shift ;;
    *) usage ;;
  esac
done
[ -n "$stage" ] && [ -n "$connector" ] && [ -n "$out" ] || usage

version_pattern='^[0-9]{1,9}(\.[0-9]{1,9}){3}$'
for v in "$connector_version" "$installer_version"; do
  [[ "$v" =~ $version_pattern ]] || { echo "Not a version of four numbers: '$v'" >&2; exit 2; }
done
[[ "$platform" =~ ^[A-Za-z0-9_]+$ ]] || { echo "Not a platform tag: '$platform'" >&2; exit 2; }

installer_programs=(vespraconnectorinstaller vciuninstall vcipurge)
[ -d "$stage/bin/$platform" ] && [ -f "$stage/props/generated.properties" ] ||
  { echo "No staged installer tree at $stage" >&2; exit 1; }
[ -d "$connector/bin/$platform" ] || { echo "No connector build at $connector" >&2; exit 1; }
# Windows programs carry their suffix.
suffix=""
[[ "$platform" == win* ]] && suffix=".exe"
for program in "${installer_programs[@]}"; do
  [ -f "$stage/bin/$platform/$program$suffix" ] || echo "warning: $program is not built; the installer archive goes without it" >&2
done

if [ -n "$signing_key" ]; then
  [ -f "$signing_key" ] || { echo "No signing key at $signing_key" >&2; exit 1; }
  command -v minisign >/dev/null || { echo "minisign is needed to sign the archives" >&2; exit 1; }
else
  echo "warning: no --signing-key given; the archives are not signed and installers will refuse them" >&2
fi

# finish_archive ARCHIVE VERSION [EARLIER]: signs the archive for its file name and
# version, a delta also for the earlier version it starts from.
finish_archive() {
  local archive="$1" version="$2" earlier="${3:-}"
  [ -n "$signing_key" ] || return 0
  local comment
  comment="$(printf 'file:%s\tversion:%s' "$(basename "$archive")" "$version")"
  [ -z "$earlier" ] || comment="$(printf '%s\tfrom:%s' "$comment" "$earlier")"
  minisign -S -q -s "$signing_key" -m "$archive" -x "$archive.minisig" -t "$comment" >/dev/null
}

# ---- The release statement -------------------------------------------------------
# write_release_statement FOLDER: once every other file of the release is written,
# release-statement.py (beside this script) lists them with their sizes and SHA-256
# in FOLDER/release-statement.json and signs it into release-statement.json.minisig
# with --statement-key (default: the --signing-key). Options, passed through:
#   --statement-expiry 7d        how long installers accept it (7d, 12h, 90s)
#   --channel-environment ENV    the endpoint environment (default: production)
#   --channel-release REL        the endpoint release (default: current)
#   --statement-serial N         the serial (default: the signing time, and above
#                                every serial of the releases beside it)
# Installers refuse a release whose statement is missing, unsigned, expired,
# older than one they saw, of another channel or versions, or whose files differ.
write_release_statement() {
  local folder="$1" key="$signing_key" expiry="7d" environment="" channel_release="" serial=""
  local i
  for ((i = 0; i < ${#statement_options[@]}; i += 2)); do
    case "${statement_options[$i]}" in
      --statement-expiry) expiry="${statement_options[$((i + 1))]}" ;;
      --statement-key) key="${statement_options[$((i + 1))]}" ;;
      --channel-environment) environment="${statement_options[$((i + 1))]}" ;;
      --channel-release) channel_release="${statement_options[$((i + 1))]}" ;;
      --statement-serial) serial="${statement_options[$((i + 1))]}" ;;
    esac
  done
  command -v python3 >/dev/null || { echo "python3 is needed to write the release statement" >&2; exit 1; }
  [ -z "$key" ] || [ -f "$key" ] || { echo "No statement key at $key" >&2; exit 1; }
  local args=(--release "$folder" --installer-version "$installer_version" --connector-version "$connector_version"
              --expiry "$expiry")
  [ -z "$key" ] || args+=(--secret-key "$key")
  [ -z "$environment" ] || args+=(--environment "$environment")
  [ -z "$channel_release" ] || args+=(--channel-release "$channel_release")
  [ -z "$serial" ] || args+=(--serial "$serial")
  python3 "$(dirname "$0")/release-statement.py" "${args[@]}" >/dev/null
}
# ---- end of the release statement --------------------------------------------------

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# --- Authenticode signatures of the Windows programs and libraries -------------
# codesign_tree DIR: signs every .exe and .dll below DIR in place, keeping each
# file's mode; does nothing without --codesign-cert. What osslsigncode says goes
# to a file of the work folder and is shown only when it fails; it never shows
# the key, whose path alone is passed on.
if [ -n "$codesign_cert$codesign_key" ]; then
  [ -n "$codesign_cert" ] && [ -n "$codesign_key" ] ||
    { echo "--codesign-cert and --codesign-key go together" >&2; exit 2; }
  [[ "$platform" == win* ]] || { echo "Authenticode signatures are for Windows platforms, not $platform" >&2; exit 2; }
  [ -f "$codesign_cert" ] || { echo "No code-signing certificate at $codesign_cert" >&2; exit 1; }
  [ -f "$codesign_key" ] || { echo "No code-signing key at $codesign_key" >&2; exit 1; }
  command -v osslsigncode >/dev/null || { echo "osslsigncode is needed to sign the Windows programs" >&2; exit 1; }
fi
codesign_tree() {
  local dir="$1" file signed
  [ -n "$codesign_cert" ] || return 0
  while IFS= read -r -d '' file; do
    signed="$work/codesign.tmp"
    rm -f "$signed"
    if ! osslsigncode sign -certs "$codesign_cert" -key "$codesign_key" -h sha256 \
         -in "$file" -out "$signed" </dev/null >"$work/codesign.log" 2>&1; then
      echo "Cannot sign $file:" >&2
      cat "$work/codesign.log" >&2
      rm -rf "$release.partial"
      exit 1
    fi
    chmod --reference="$file" "$signed"
    mv -f "$signed" "$file"
  done < <(find "$dir" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
}
# ---------------------------------------------------------------------------------

# zip_tree ARCHIVE DIR ENTRY...: the entries of DIR, paths relative to DIR.
zip_tree() {
  local archive="$1" dir="$2"
  shift 2
  (cd "$dir" && zip -q -X -r "$archive" "$@")
}

# Replaces the value of key in a properties file, adding the key when absent.
set_property() {
  local file="$1" key="$2" value="$3"
  if grep -q "^${key//./\\.}=" "$file"; then
    sed -i "s|^${key//./\\.}=.*|${key}=${value}|" "$file"
  else
    printf '%s=%s\n' "$key" "$value" >>"$file"
  fi
}

# --- Deltas from the last releases (--delta-count) ---------------------------------
# The connector version of each release folder in the output folder, read from its
# common package as for --delta-from below; the N newest below this version that no
# --delta-from names join the earlier releases. A folder without a readable version
# is not a release of this script's and is passed over.
if [ "$delta_count" -gt 0 ] && [ -d "$out" ]; then
  # release_version DIR: the connector version a release folder's common package names.
  release_version() {
    rm -rf "$work/probe" && mkdir -p "$work/probe"
    unzip -q "$1/common.zip" common/vespraconnector-common.zip -d "$work/probe" 2>/dev/null || return 0
    (unzip -p "$work/probe/common/vespraconnector-common.zip" props/generated.properties 2>/dev/null || true) |
      tr -d '\r' | sed -n 's/^connector\.version=//p' | head -n 1
  }
  # version_key V: the four numbers zero-padded, so that text order is version order.
  version_key() { local IFS=.; printf '%09d' $1; }
  named_versions=()
  for earlier in "${delta_froms[@]}"; do
    named_versions+=("$(release_version "$earlier")")
  done
  candidates=()
  for folder in "$out"/*/; do
    folder="${folder%/}"
    name="$(basename "$folder")"
    [ "$name" != "$installer_version" ] && [[ "$name" != *.partial ]] && [ -f "$folder/common.zip" ] &&
      [ -f "$folder/$platform.zip" ] || continue
    version="$(release_version "$folder")"
    [[ "$version" =~ $version_pattern ]] || continue
    [[ "$(version_key "$version")" < "$(version_key "$connector_version")" ]] || continue
    for named in "${named_versions[@]}"; do
      [ "$named" != "$version" ] || continue 2
    done
    candidates+=("$(version_key "$version") $folder")
  done
  taken=0
  while read -r _ folder; do
    [ -n "$folder" ] && [ "$taken" -lt "$delta_count" ] || continue
    delta_froms+=("$folder")
    taken=$((taken + 1))
  done < <(printf '%s\n' "${candidates[@]}" | sort -r -u -k1,1)
fi
# --- end of the deltas from the last releases ----------------------------------------

# The earlier releases named by --delta-from: their inner archives unpacked into the
# work folder and their connector versions, checked before anything is written.
earlier_versions=()
if [ ${#delta_froms[@]} -gt 0 ]; then
  command -v python3 >/dev/null || { echo "python3 is needed to make delta packages" >&2; exit 1; }
fi
for i in "${!delta_froms[@]}"; do
  earlier="${delta_froms[$i]}"
  [ -f "$earlier/$platform.zip" ] && [ -f "$earlier/common.zip" ] ||
    { echo "No $platform.zip and common.zip in the earlier release $earlier" >&2; exit 1; }
  unpacked="$work/earlier-$i"
  mkdir -p "$unpacked"
  unzip -q "$earlier/$platform.zip" "$platform/vespraconnector-$platform.zip" -d "$unpacked" &&
    unzip -q "$earlier/common.zip" common/vespraconnector-common.zip -d "$unpacked" ||
    { echo "Cannot unpack the packages of the earlier release $earlier" >&2; exit 1; }
  earlier_version="$( (unzip -p "$unpacked/common/vespraconnector-common.zip" props/generated.properties 2>/dev/null || true) |
    tr -d '\r' | sed -n 's/^connector\.version=//p' | head -n 1)"
  # Without a version in its properties, the signature of a package names it.
  for signature in "$earlier/$platform.zip.minisig" "$earlier/common.zip.minisig"; do
    [ -z "$earlier_version" ] && [ -f "$signature" ] || continue
    earlier_version="$(sed -n 's/^trusted comment: file:[^\t]*\tversion:\([^\t]*\)$/\1/p' "$signature" | head -n 1)"
  done
  [[ "$earlier_version" =~ $version_pattern ]] ||
    { echo "Cannot read the connector version of the earlier release $earlier" >&2; exit 1; }
  [ "$earlier_version" != "$connector_version" ] ||
    { echo "The earlier release $earlier has this release's connector version $connector_version" >&2; exit 1; }
  for known in "${earlier_versions[@]}"; do
    [ "$known" != "$earlier_version" ] ||
      { echo "Two earlier releases of connector version $earlier_version" >&2; exit 1; }
  done
  earlier_versions+=("$earlier_version")
done

release="$out/$installer_version"
rm -rf "$release.partial"
mkdir -p "$release.partial"

# The installer archive: the staged tree with both versions set.
mkdir -p "$work/installer"
cp -a "$stage/bin" "$stage/props" "$work/installer/"
set_property "$work/installer/props/generated.properties" connector.version "$connector_version"
set_property "$work/installer/props/generated.properties" installer.version "$installer_version"
codesign_tree "$work/installer"
zip_tree "$release.partial/vespraconnectorinstaller.zip" "$work/installer" bin props
finish_archive "$release.partial/vespraconnectorinstaller.zip" "$installer_version"

# The platform package: the connector's own files (a copy when they are signed).
mkdir -p "$work/$platform"
if [ -n "$codesign_cert" ]; then
  mkdir -p "$work/connector-signed"
  cp -a "$connector/bin" "$work/connector-signed/"
  codesign_tree "$work/connector-signed"
  connector="$work/connector-signed"
fi
zip_tree "$work/$platform/vespraconnector-$platform.zip" "$connector" bin
zip_tree "$release.partial/$platform.zip" "$work" "$platform"
finish_archive "$release.partial/$platform.zip" "$connector_version"

# The common package: the connector's properties.
mkdir -p "$work/connector-common/props" "$work/common"
display_name="$(sed -n 's/^connector\.displayname=//p' "$stage/props/generated.properties" | head -n 1)"
printf '# The connector this package belongs to.\nconnector.version=%s\nconnector.displayname=%s\n' \
  "$connector_version" "$display_name" >"$work/connector-common/props/generated.properties"
zip_tree "$work/common/vespraconnector-common.zip" "$work/connector-common" props
zip_tree "$release.partial/common.zip" "$work" common
finish_archive "$release.partial/common.zip" "$connector_version"

# The deltas against each earlier release, from the inner archives the packages hold.
for i in "${!earlier_versions[@]}"; do
  earlier_version="${earlier_versions[$i]}"
  python3 "$(dirname "$0")/make-delta.py" --version "$connector_version" --from "$earlier_version" \
    --platform "$platform" "${patch_option[@]}" \
    --platform-archive "$work/$platform/vespraconnector-$platform.zip" \
    --common-archive "$work/common/vespraconnector-common.zip" \
    --earlier-platform-archive "$work/earlier-$i/$platform/vespraconnector-$platform.zip" \
    --earlier-common-archive "$work/earlier-$i/common/vespraconnector-common.zip" \
    --out "$release.partial" >/dev/null
  for delta in "delta-$earlier_version-$platform.zip" "delta-$earlier_version-common.zip" \
               "delta-$earlier_version-$platform-manifest.json"; do
    finish_archive "$release.partial/$delta" "$connector_version" "$earlier_version"
  done
done

write_release_statement "$release.partial"

# The release appears whole or not at all for a service reading the folder.
rm -rf "$release"
mv "$release.partial" "$release"
echo "$release"
