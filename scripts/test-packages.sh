#!/bin/sh
# The Debian package set made by CPack from a Release build configured for /usr (test-install.sh
# passes its own; with no argument a build of the library and the client is made here):
# libquarn5, libquarn-dev and quarn-client are built, checked with dpkg-deb and lintian, and,
# when run as root on a machine that has none of them yet (CI), installed with dpkg -i, used
# (man quarn, quarn --version, a program built with pkg-config and one with find_package, run
# against quarn-testd) and removed again.
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ $# -gt 0 ]; then
  build=$1
else
  build="$tmp/build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQUARN_WERROR=ON \
    -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCHMARKS=OFF -DQUARN_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$build" -j "${QUARN_JOBS:-$(nproc)}" >"$tmp/build.log" 2>&1 || { tail -n 50 "$tmp/build.log"; exit 1; }
fi
packages="libquarn5 libquarn-dev quarn-client"
version=5.1.54-1
rm -rf "$build/packages"
(cd "$build" && cpack >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; exit 1; }
debs=""
for p in $packages; do
  deb="$build/packages/${p}_${version}_amd64.deb"
  [ -f "$deb" ] || { echo "not made: $deb" >&2; ls "$build/packages" >&2; exit 1; }
  debs="$debs $deb"
done

# What each package must hold.
contents() { dpkg-deb -c "$build/packages/${1}_${version}_amd64.deb" | awk '{print $6}' | sed 's|^\./|/|'; }
expect() {
  p=$1; shift
  contents "$p" >"$tmp/$p.list"
  for f in "$@"; do
    grep -qx "$f" "$tmp/$p.list" || { echo "$p lacks $f" >&2; exit 1; }
  done
}
lib=/usr/lib/x86_64-linux-gnu
expect libquarn5 $lib/libquarn.so.5 $lib/libquarn.so.5.1.54 /usr/share/doc/libquarn5/copyright \
  /usr/share/doc/libquarn5/changelog.Debian.gz
expect libquarn-dev /usr/include/quarn.h /usr/include/quarn/handle.h $lib/libquarn.so $lib/libquarn.a \
  $lib/pkgconfig/quarn.pc $lib/cmake/Quarn/QuarnConfig.cmake /usr/share/man/man3/libquarn.3.gz
expect quarn-client /usr/bin/quarn /usr/share/man/man1/quarn.1.gz
dpkg-deb -f "$build/packages/quarn-client_${version}_amd64.deb" Depends | grep -q "libquarn5 (= $version)" ||
  { echo "quarn-client does not depend on libquarn5" >&2; exit 1; }
echo "packages:$(for d in $debs; do printf ' %s' "$(basename "$d")"; done)"

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning --tag-display-limit 0 $debs >"$tmp/lintian.log" 2>&1 ||
    { grep -v "root privileges" "$tmp/lintian.log" >&2; exit 1; }
  echo "lintian: no error or warning"
fi

installed=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && installed="$installed $p"
done
if [ "$(id -u)" != 0 ] || [ -n "$installed" ]; then
  echo "dpkg -i skipped (needs root and none of the packages installed; installed:${installed:- none})"
  exit 0
fi
# dpkg waits for no one: another apt or dpkg holding the lock gets a few tries.
dpkg_retry() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    dpkg "$@" >"$tmp/dpkg.log" 2>&1 && return 0
    grep -q "lock" "$tmp/dpkg.log" || { cat "$tmp/dpkg.log" >&2; return 1; }
    sleep 6
  done
  cat "$tmp/dpkg.log" >&2; return 1
}
remove() { dpkg_retry --purge $packages || true; }
trap 'remove; rm -rf "$tmp"' EXIT
dpkg_retry -i $debs
echo "installed: $(dpkg-query -W -f='${Package} ${Version}  ' $packages)"
quarn --version
man -w quarn >/dev/null && man -w 3 libquarn >/dev/null
MANWIDTH=80 man quarn 2>/dev/null | grep -q "quarn" || { echo "man quarn shows nothing" >&2; exit 1; }
cc -std=c99 -Wall -Werror -o "$tmp/app" tests/consumers/app.c $(pkg-config --cflags --libs quarn)
cmake -S tests/consumers/cmake -B "$tmp/consumer" >"$tmp/consumer.log" &&
  cmake --build "$tmp/consumer" >>"$tmp/consumer.log" 2>&1 || { cat "$tmp/consumer.log"; exit 1; }
testd="$build/bin/quarn-testd"
if [ -x "$testd" ]; then
  for app in "$tmp/app" "$tmp/consumer/app" "$tmp/consumer/app_static"; do
    sh examples/run_example.sh "$testd" testserver/sample.sql "$app"
  done
fi
remove
trap 'rm -rf "$tmp"' EXIT
for f in /usr/include/quarn.h $lib/libquarn.so.5 /usr/bin/quarn; do
  [ ! -e "$f" ] || { echo "left behind after removal: $f" >&2; exit 1; }
done
echo "packages installed with dpkg -i, used and removed"
