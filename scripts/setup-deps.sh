#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
set -euo pipefail

packages=(
  build-essential
  cmake
  ninja-build
  ccache
  pkg-config
  libpoco-dev
  libssl-dev
  zlib1g-dev
  # the delta update: patches applied by the installer, made by make-delta.py
  libzstd-dev
  zstd
  openssl
  minisign
  osslsigncode
  googletest
  libgtest-dev
  libgmock-dev
  zip
  unzip
  iproute2
  util-linux
  libgtk-3-dev
  xvfb
  xdotool
  imagemagick
  dbus-daemon
  at-spi2-core
  libatspi2.0-dev
  clang-14
  libclang-rt-14-dev
  # the end-to-end tests through nginx in front of the release service
  nginx
  # bench/run.sh: its generator and the tools it compares with
  python3
  libarchive-tools
  curl
  time
  wrk
  # its update sections: bsdiff patches of the changed files to compare with
  bsdiff
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
