#!/bin/sh
# Installs the Debian packages the build and the tests need, when they are missing.
# Pass "windows" to add the mingw cross compiler and wine.
set -eu
pkgs="cmake g++ make clang-format pkg-config python3 python3-pexpect zlib1g-dev libssl-dev libsqlite3-dev libedit-dev libgtest-dev libbenchmark-dev clang libclang-rt-14-dev valgrind"
# What the install and package tests use: man, and CPack's Debian tools.
pkgs="$pkgs man-db file dpkg-dev lintian"
if [ "${1:-}" = windows ]; then
  pkgs="$pkgs g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64"
fi
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
fi
