#!/usr/bin/env bash
# Fills in the nginx configuration that serves a release folder in front of the
# release service, for an unprivileged nginx that keeps everything in one folder:
#
#   releaseservice/nginx/make-config.sh --prefix DIR --listen ADDR:PORT \
#       --releases DIR --service ADDR:PORT [--workers N]
#
# writes DIR/nginx.conf and DIR/releases-site.conf, and the folders nginx
# writes to; then run: nginx -p DIR -e DIR/error.log -c DIR/nginx.conf
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
prefix="" listen="" releases="" service="" workers=1

usage() {
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="${2:-}"; shift 2 ;;
    --listen) listen="${2:-}"; shift 2 ;;
    --releases) releases="${2:-}"; shift 2 ;;
    --service) service="${2:-}"; shift 2 ;;
    --workers) workers="${2:-}"; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$prefix" ] && [ -n "$listen" ] && [ -n "$releases" ] && [ -n "$service" ] || usage
[[ "$workers" =~ ^([1-9][0-9]*|auto)$ ]] || usage
for address in "$listen" "$service"; do
  [[ "$address" =~ ^[0-9.]+:[0-9]{1,5}$ ]] || { echo "Not an address:port: $address" >&2; exit 2; }
done
prefix="$(mkdir -p "$prefix" && cd "$prefix" && pwd)"
releases="$(cd "$releases" && pwd)"
# The folders go into nginx's configuration unquoted.
for folder in "$prefix" "$releases"; do
  [[ "$folder" =~ ^[A-Za-z0-9/._+-]+$ ]] || { echo "Folder name nginx cannot take unquoted: $folder" >&2; exit 2; }
done

mkdir -p "$prefix"/{client_body,proxy,fastcgi,uwsgi,scgi}
fill() {
  sed -e "s|@PREFIX@|$prefix|g" -e "s|@LISTEN@|$listen|g" -e "s|@RELEASES@|$releases|g" \
    -e "s|@SERVICE@|$service|g" -e "s|@WORKERS@|$workers|g" -e "s|@USER@|$(id -un) $(id -gn)|g" \
    -e "s|@SITE@|$prefix/releases-site.conf|g" "$1" >"$2"
}
fill "$here/releases-site.conf.in" "$prefix/releases-site.conf"
fill "$here/nginx.conf.in" "$prefix/nginx.conf"
