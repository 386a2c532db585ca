#!/usr/bin/env bash
# Installs the MinGW-w64 cross compilers and Wine, and builds the Windows
# dependencies of the suite from Debian's own source packages: OpenSSL 3.0 and
# POCO 1.11 as DLLs, GoogleTest and zstd as static libraries. zlib comes from
# libz-mingw-w64-dev. The result is cached outside the clone, each library under
# a key of its source version, the compiler and its recipe, so only a fresh
# machine pays for the build (about 20 minutes on 2 cores) and a new library
# does not build the others again.
#
# Prints the dependency prefix on its last line.
#
#   scripts/setup-mingw-deps.sh [--cache-root DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

cache_root=${VCI_MINGW_DEPS_CACHE:-/var/cache/vci-mingw-deps}
while [ $# -gt 0 ]; do
  case "$1" in
    --cache-root) cache_root=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

packages=(
  g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  dpkg-dev
  googletest
  cmake
  ninja-build
  make
  perl
  wine
  wine64
  fonts-wine
  xvfb
  xdotool
)

# Debian's source packages need a deb-src entry beside the deb one: the same
# addresses and suites as the system's own list.
ensure_source_entries() {
  local list=/etc/apt/sources.list.d/debian.sources
  local added=/etc/apt/sources.list.d/vci-debian-src.sources
  if apt-get source --print-uris poco >/dev/null 2>&1; then
    return 1
  fi
  if [ -f "$list" ]; then
    sed 's/^Types:.*$/Types: deb-src/' "$list" | "${sudo_cmd[@]}" tee "$added" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/vci-debian-src.list >/dev/null
  fi
  return 0
}

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
need_update=0
ensure_source_entries && need_update=1
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian's source of a package, newest version first: a mirror's index can name
# a version whose files it no longer holds. Sets <package>_version and
# <package>_dsc; downloads are kept between runs.
sources="$cache_root/sources"
fetch_source() {
  local package=$1 version
  mkdir -p "$sources"
  for version in $(apt-cache showsrc "$package" | awk '/^Version:/ {print $2}' | sort -rV); do
    if [ ! -f "$sources/${package}_${version}.dsc" ]; then
      (cd "$sources" && apt-get source --download-only -qq "$package=$version" >/dev/null 2>&1) || continue
    fi
    printf -v "${package}_version" '%s' "$version"
    printf -v "${package}_dsc" '%s' "$sources/${package}_${version}.dsc"
    return 0
  done
  echo "no source of $package could be fetched (is there a deb-src entry?)" >&2
  exit 1
}
fetch_source poco
fetch_source openssl
fetch_source libzstd
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
toolchain="$repo/cmake/toolchains/mingw-w64-x86_64.cmake"
jobs=$(nproc)
# The builds share the machine with whatever else runs: they yield.
run() { nice -n 19 "$@"; }

# The prefix holds OpenSSL, POCO and GoogleTest; its recipe id names the recipe
# of those three and the toolchain file: change it when either changes. (It is
# the hash this script and the toolchain had when that recipe was last changed.)
main_recipe=4ea1662e4ea1
key="poco-${poco_version}_openssl-${openssl_version}_gtest-${gtest_version}_gcc-${compiler_version}_${main_recipe}"
prefix="$cache_root/$key"

build_main() {
echo "Building the Windows dependencies into $prefix (once per machine)" >&2
work="$cache_root/build-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
step="preparing"
# The builds' own output goes to a log in the work folder, shown when one fails.
log="$work/build.log"
trap 'echo "The Windows dependency build failed while $step (work folder: $work); the end of $log:" >&2; tail -n 40 "$log" >&2' ERR

dpkg-source -x "$poco_dsc" "$work/poco-src" >/dev/null 2>&1

# MinGW's headers are lower-case on a case-sensitive file system; POCO asks for
# some of them with capitals.
fixes="$prefix/include-case"
mkdir -p "$fixes"
for header in Winsock2.h Iphlpapi.h WinSock2.h Ws2tcpip.h IPHlpApi.h Wincrypt.h Windows.h; do
  echo "#include <$(echo "$header" | tr '[:upper:]' '[:lower:]')>" >"$fixes/$header"
done
# iphlpapi.h reaches wincrypt.h, whose TIMESTAMP_REQUEST macro breaks an ICMP
# message type of POCO's Net.
for header in Iphlpapi.h IPHlpApi.h; do
  printf '#include <iphlpapi.h>\n#undef TIMESTAMP_REQUEST\n' >"$fixes/$header"
done

# OpenSSL is the longest part: it is cached on its own, under a key of its
# version, the compiler and its recipe below, so that a change elsewhere in this
# script does not build it again. Bump the recipe number when the recipe changes.
openssl_recipe=1
openssl_prefix="$cache_root/openssl-${openssl_version}_gcc-${compiler_version}_r${openssl_recipe}"
if [ ! -f "$openssl_prefix/.complete" ]; then
  step="building OpenSSL $openssl_version"; echo "$step" >&2
  rm -rf "$openssl_prefix"
  dpkg-source -x "$openssl_dsc" "$work/openssl-src" >/dev/null 2>&1
  (
    cd "$work/openssl-src"
    # The cross prefix is put before CC, giving x86_64-w64-mingw32-gcc-posix.
    CC=gcc-posix run ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- \
      shared no-tests --prefix="$openssl_prefix" --libdir=lib >>"$log" 2>&1
    run make -j"$jobs" build_libs >>"$log" 2>&1
    run make install_dev install_runtime_libs >>"$log" 2>&1
  )
  touch "$openssl_prefix/.complete"
fi
step="copying OpenSSL $openssl_version"
cp -a "$openssl_prefix/include" "$openssl_prefix/lib" "$openssl_prefix/bin" "$prefix/"

step="building POCO $poco_version"; echo "$step" >&2
poco_components=(FOUNDATION UTIL XML JSON ZIP NET CRYPTO NETSSL)
poco_off=(DATA DATA_SQLITE DATA_MYSQL DATA_POSTGRESQL DATA_ODBC MONGODB REDIS PDF
  PAGECOMPILER PAGECOMPILER_FILE2PAGE ENCODINGS ENCODINGS_COMPILER ACTIVERECORD
  ACTIVERECORD_COMPILER JWT PROMETHEUS APACHECONNECTOR SEVENZIP CPPPARSER POCODOC
  NETSSL_WIN TESTS SAMPLES)
poco_flags=()
for c in "${poco_components[@]}"; do poco_flags+=("-DENABLE_$c=ON"); done
for c in "${poco_off[@]}"; do poco_flags+=("-DENABLE_$c=OFF"); done
(
  run cmake -G Ninja -S "$work/poco-src" -B "$work/poco-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVCI_MINGW_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=ON -DPOCO_UNBUNDLED=OFF \
    -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=OFF \
    -DCMAKE_CXX_FLAGS="-I$fixes" -DCMAKE_C_FLAGS="-I$fixes" \
    "${poco_flags[@]}" >>"$log" 2>&1
  run cmake --build "$work/poco-build" -j "$jobs" >>"$log" 2>&1
  run cmake --install "$work/poco-build" >>"$log" 2>&1
)

step="building GoogleTest $gtest_version"; echo "$step" >&2
(
  run cmake -G Ninja -S /usr/src/googletest -B "$work/gtest-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF >>"$log" 2>&1
  run cmake --build "$work/gtest-build" -j "$jobs" >>"$log" 2>&1
  run cmake --install "$work/gtest-build" >>"$log" 2>&1
)

rm -rf "$work"
touch "$prefix/.complete"
}
[ -f "$prefix/.complete" ] || build_main

# zstd (the delta update's patches) as a static library: cached on its own under
# a key of its version, the compiler and its recipe, then copied into the
# prefix, so that adding it or changing its recipe builds nothing else. Bump the
# recipe number when the recipe changes.
zstd_recipe=1
zstd_key="zstd-${libzstd_version}_gcc-${compiler_version}_r${zstd_recipe}"
zstd_prefix="$cache_root/$zstd_key"
if [ ! -f "$zstd_prefix/.complete" ]; then
  step="building zstd $libzstd_version"; echo "$step" >&2
  work="$cache_root/build-$zstd_key"
  log="$work/build.log"
  trap 'echo "The Windows dependency build failed while $step (work folder: $work); the end of $log:" >&2; tail -n 40 "$log" >&2' ERR
  rm -rf "$work" "$zstd_prefix"
  mkdir -p "$work" "$zstd_prefix/include" "$zstd_prefix/lib"
  dpkg-source -x "$libzstd_dsc" "$work/zstd-src" >/dev/null 2>&1
  # Only the library, without its multithreading (the installer decompresses
  # on one thread) and without the assembly, which is written for ELF targets.
  run make -C "$work/zstd-src/lib" -j"$jobs" libzstd.a CC=x86_64-w64-mingw32-gcc-posix \
    AR=x86_64-w64-mingw32-ar ZSTD_NO_ASM=1 ZSTD_LEGACY_SUPPORT=0 >>"$log" 2>&1
  cp "$work/zstd-src/lib/libzstd.a" "$zstd_prefix/lib/"
  cp "$work/zstd-src/lib/zstd.h" "$work/zstd-src/lib/zstd_errors.h" "$zstd_prefix/include/"
  rm -rf "$work"
  touch "$zstd_prefix/.complete"
fi
if [ ! -f "$prefix/.with-$zstd_key" ]; then
  cp "$zstd_prefix/lib/libzstd.a" "$prefix/lib/"
  cp "$zstd_prefix/include/zstd.h" "$zstd_prefix/include/zstd_errors.h" "$prefix/include/"
  touch "$prefix/.with-$zstd_key"
fi
echo "$prefix"
