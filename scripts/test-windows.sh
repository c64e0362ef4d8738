#!/bin/sh
# Cross-builds LIBQUARN.dll and the Windows test programs, and runs them under wine. The
# end-to-end tests run as Windows programs against the native test server over loopback TCP.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh windows
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quarn-testd
QUARN_TESTD_NATIVE="$(pwd)/build/default/bin/quarn-testd" cmake --preset mingw
cmake --build --preset mingw -j "$(nproc)"
WINEPREFIX="$(mktemp -d)/wine"
mkdir -p "$WINEPREFIX"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d
# 64 threads under wine's socket layer cost several times what they cost natively: fewer cycles
# keep the run short on a small machine while every thread still overlaps the others.
export QUARN_STRESS_CYCLES="${QUARN_STRESS_CYCLES:-200}"
unset DISPLAY || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineserver -p </dev/null >/dev/null 2>&1 || true
/usr/lib/wine/wine64 wineboot -u </dev/null >/dev/null 2>&1 || true
# Now and then wine fails to start a test program at all: it ends at once with nothing on its
# output (seen once in some forty runs of the suite). A test that fails gets one more run;
# ctest's log keeps the first failure.
ctest --preset mingw -j 2 --repeat until-pass:2
