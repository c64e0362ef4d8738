#!/bin/sh
# Cross-builds LIBQUARN.dll and the Windows test programs, and runs them under wine.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh windows
cmake --preset mingw
cmake --build --preset mingw -j "$(nproc)"
export WINEPREFIX="$(mktemp -d)/wine" WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d
unset DISPLAY || true
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine64 wineboot -u </dev/null >/dev/null 2>&1 || true
ctest --preset mingw -j 2
