#!/usr/bin/env bash
# Re-signs the release statement of the newest release with a later expiry and the
# next serial, as a release pipeline does every day so that installers keep taking
# the release while its statement stays short-lived:
#
#   resign-statement.sh --releases RELEASES --signing-key SECRET_KEY_FILE [--expiry 7d]
#
# The newest release is the sub-folder of RELEASES with the highest version (four
# numbers, compared number by number), as the release service picks it. Its files
# are listed and hashed anew; channel and versions stay those of the present
# statement. Both files are replaced atomically, the JSON first and the signature
# last (see release-statement.py for why that order).
set -euo pipefail

usage() {
  echo "usage: $0 --releases DIR --signing-key FILE [--expiry 7d]" >&2
  exit 2
}

releases="" key="" expiry="7d"
while [ $# -gt 0 ]; do
  case "$1" in
    --releases) releases="${2:-}"; shift 2 ;;
    --signing-key) key="${2:-}"; shift 2 ;;
    --expiry) expiry="${2:-}"; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$releases" ] && [ -n "$key" ] || usage
[ -d "$releases" ] || { echo "No releases folder at $releases" >&2; exit 1; }
[ -f "$key" ] || { echo "No signing key at $key" >&2; exit 1; }
command -v minisign >/dev/null || { echo "minisign is needed to sign the statement" >&2; exit 1; }

newest="$(find "$releases" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' |
  grep -E '^[0-9]{1,9}(\.[0-9]{1,9}){3}$' | sort -t. -k1,1n -k2,2n -k3,3n -k4,4n | tail -n 1 || true)"
[ -n "$newest" ] || { echo "No release folder in $releases" >&2; exit 1; }
[ -f "$releases/$newest/release-statement.json" ] ||
  { echo "The newest release $releases/$newest has no statement to re-sign" >&2; exit 1; }

python3 "$(dirname "$0")/release-statement.py" --release "$releases/$newest" --secret-key "$key" \
  --expiry "$expiry" --resign
