#!/bin/sh
# The Windows build as a user gets it: installs the mingw build (scripts/test-windows.sh builds
# it) into a temporary prefix, checks that LIBQUARN.dll carries its version resource and no
# debug sections, makes the zip package, and runs a Windows program linked with the installed
# LIBQUARN.lib under wine against the native quarn-testd.
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
build=build/mingw
testd=build/default/bin/quarn-testd
[ -f "$build/bin/LIBQUARN.dll" ] && [ -x "$testd" ] || { echo "run scripts/test-windows.sh first" >&2; exit 1; }
tmp=$(mktemp -d)
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"
for f in bin/LIBQUARN.dll bin/quarn.exe lib/LIBQUARN.lib include/quarn.h include/quarn/handle.h \
         lib/cmake/Quarn/QuarnConfig.cmake; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done

dll="$prefix/bin/LIBQUARN.dll"
objdump=x86_64-w64-mingw32-objdump
# A version resource is resource type 16; its strings are UTF-16.
$objdump -p "$dll" | grep -q "Entry: ID: 0x000010" || { echo "no version resource" >&2; exit 1; }
for exe in "$dll" "$prefix/bin/quarn.exe"; do
  strings -el "$exe" >"$tmp/strings"
  for want in FileVersion ProductVersion 5.1.54 libquarn "$(basename "$exe")"; do
    grep -qx "$want" "$tmp/strings" || { echo "$exe: no \"$want\" in its version resource" >&2; exit 1; }
  done
done
if $objdump -h "$dll" | grep -q ' \.debug_'; then
  echo "the installed DLL has debug sections" >&2; exit 1
fi
$objdump -h "$dll" | grep -q gnu_debuglink || { echo "the installed DLL has no debug link" >&2; exit 1; }
[ -f "$build/bin/LIBQUARN.dll.debug" ] || { echo "no LIBQUARN.dll.debug beside the build" >&2; exit 1; }
echo "LIBQUARN.dll: version resource, $(wc -c <"$dll") bytes, no debug sections"

# The zip users download: the same tree, the DLL stripped the same way.
(cd "$build" && cpack -B "$tmp/zip" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; exit 1; }
zip="$tmp/zip/libquarn-5.1.54-win64.zip"
unzip -Z1 "$zip" >"$tmp/zip.list"
for f in bin/LIBQUARN.dll bin/quarn.exe lib/LIBQUARN.lib include/quarn.h share/doc/libquarn/LICENSE; do
  grep -qx "libquarn-5.1.54-win64/$f" "$tmp/zip.list" || { echo "$zip lacks $f" >&2; exit 1; }
done
unzip -q -d "$tmp/unzipped" "$zip" libquarn-5.1.54-win64/bin/LIBQUARN.dll
if $objdump -h "$tmp/unzipped/libquarn-5.1.54-win64/bin/LIBQUARN.dll" | grep -q ' \.debug_'; then
  echo "the DLL in the zip has debug sections" >&2; exit 1
fi
echo "$(basename "$zip"): $(wc -l <"$tmp/zip.list") entries"

# A program of the user's: the installed header and import library, the DLL beside the exe.
mkdir "$tmp/app"
x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Werror -o "$tmp/app/app.exe" tests/consumers/app.c \
  -I"$prefix/include" -L"$prefix/lib" -l:LIBQUARN.lib -static
cp "$dll" "$tmp/app/"
if x86_64-w64-mingw32-objdump -p "$tmp/app/app.exe" | grep -q "DLL Name: LIBQUARN.dll"; then :; else
  echo "app.exe does not import LIBQUARN.dll" >&2; exit 1
fi

WINEPREFIX="$tmp/wine"
mkdir -p "$WINEPREFIX"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d
unset DISPLAY || true
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
wineserver -p </dev/null >/dev/null 2>&1 || true
/usr/lib/wine/wine64 wineboot -u </dev/null >/dev/null 2>&1 || true
printf '#!/bin/sh\nexec /usr/lib/wine/wine64 "%s" "$@"\n' "$tmp/app/app.exe" >"$tmp/app/run"
chmod +x "$tmp/app/run"
sh "$src/examples/run_example.sh" "$src/$testd" "$src/testserver/sample.sql" "$tmp/app/run" | tr -d '\r'
echo "Windows install and consumer passed"
