#!/usr/bin/env bash
# Turns one build into a release folder for the release service:
#
#   make-release.sh --stage DIR --connector DIR --connector-version X.X.X.X \
#                   --installer-version Y.Y.Y.Y --out RELEASES [--platform TAG] \
#                   [--signing-key SECRET_KEY_FILE]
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
# Archives are written by zip(1), which records each entry's Unix mode in its
# external attributes, so that programs stay executable once unpacked.
# Every finished archive goes through finish_archive, which signs it with the
# minisign secret key given by --signing-key into "<archive>.minisig". The trusted
# comment binds each signature to its file name and version (packages: the
# connector version; the installer archive: the installer version), the check
# installers make before they unpack a downloaded archive. Without a key the
# release is unsigned, and installers refuse it.
set -euo pipefail

usage() {
  echo "usage: $0 --stage DIR --connector DIR --connector-version V --installer-version V --out DIR [--platform TAG] [--signing-key FILE]" >&2
  exit 2
}

stage="" connector="" connector_version="" installer_version="" out="" platform="linux64" signing_key=""
while [ $# -gt 0 ]; do
  case "$1" in
    --stage) stage="${2:-}"; shift 2 ;;
    --connector) connector="${2:-}"; shift 2 ;;
    --connector-version) connector_version="${2:-}"; shift 2 ;;
    --installer-version) installer_version="${2:-}"; shift 2 ;;
    --out) out="${2:-}"; shift 2 ;;
    --platform) platform="${2:-}"; shift 2 ;;
    --signing-key) signing_key="${2:-}"; [ -n "$signing_key" ] || usage; shift 2 ;;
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

# finish_archive ARCHIVE VERSION: signs the archive for its file name and version.
finish_archive() {
  local archive="$1" version="$2"
  [ -n "$signing_key" ] || return 0
  local comment
  comment="$(printf 'file:%s\tversion:%s' "$(basename "$archive")" "$version")"
  minisign -S -q -s "$signing_key" -m "$archive" -x "$archive.minisig" -t "$comment" >/dev/null
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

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

release="$out/$installer_version"
rm -rf "$release.partial"
mkdir -p "$release.partial"

# The installer archive: the staged tree with both versions set.
mkdir -p "$work/installer"
cp -a "$stage/bin" "$stage/props" "$work/installer/"
set_property "$work/installer/props/generated.properties" connector.version "$connector_version"
set_property "$work/installer/props/generated.properties" installer.version "$installer_version"
zip_tree "$release.partial/vespraconnectorinstaller.zip" "$work/installer" bin props
finish_archive "$release.partial/vespraconnectorinstaller.zip" "$installer_version"

# The platform package: the connector's own files.
mkdir -p "$work/$platform"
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

# The release appears whole or not at all for a service reading the folder.
rm -rf "$release"
mv "$release.partial" "$release"
echo "$release"
