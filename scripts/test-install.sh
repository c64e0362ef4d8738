#!/bin/sh
# What a user does with a fresh clone: a plain Release build (no preset) with its tests, installed
# into a temporary prefix, and four programs built against it, each run against quarn-testd:
#   1. plain cc with -I and -L;   2. pkg-config, shared and --static;
#   3. a CMake project with find_package(Quarn) (from the prefix, and from the build tree);
#   4. a CMake project that embeds the source tree with add_subdirectory;
# then the Debian packages of the same build (scripts/test-packages.sh).
# Everything happens in a temporary directory, removed at the end (QUARN_KEEP=1 keeps it).
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
jobs=${QUARN_JOBS:-$(nproc)}
tmp=$(mktemp -d)
cleanup() { [ "${QUARN_KEEP:-0}" = 1 ] && echo "kept $tmp" || rm -rf "$tmp"; }
trap cleanup EXIT
step() { echo "--- $1"; }

# The files a clone would have: what git tracks plus new files not ignored (no build trees).
step "fresh copy of the source tree"
mkdir "$tmp/src"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$src" ls-files -z --cached --others --exclude-standard |
    (cd "$src" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\n" "$f"; done' sh) |
    tar -C "$src" -cf - -T - | tar -C "$tmp/src" -xf -
else
  tar -C "$src" --exclude=./build -cf - . | tar -C "$tmp/src" -xf -
fi
# From here on everything comes from the copy.
src="$tmp/src"

# Warnings stay errors here, as everywhere in CI.
step "plain Release build"
cmake -S "$src" -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release -DQUARN_WERROR=ON \
  -DCMAKE_INSTALL_PREFIX=/usr >"$tmp/configure.log" || { cat "$tmp/configure.log"; exit 1; }
cmake --build "$tmp/build" -j "$jobs" >"$tmp/build.log" 2>&1 || { tail -n 50 "$tmp/build.log"; exit 1; }
(cd "$tmp/build" && ctest -j "$jobs" --output-on-failure --timeout 600 >"$tmp/ctest.log" 2>&1) ||
  { tail -n 80 "$tmp/ctest.log"; exit 1; }
grep "tests passed" "$tmp/ctest.log"

prefix="$tmp/prefix"
step "install into $prefix"
cmake --install "$tmp/build" --prefix "$prefix" >"$tmp/install.log"
libdir=$(dirname "$(find "$prefix" -name libquarn.so.5.1.54)")
for f in include/quarn.h include/quarn/handle.h bin/quarn bin/quarn-testd \
         share/doc/libquarn/LICENSE share/doc/libquarn/CHANGELOG.md share/doc/libquarn/reference.md \
         share/man/man1/quarn.1 share/man/man1/quarn-testd.1 share/man/man3/libquarn.3; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
for f in libquarn.so libquarn.so.5 libquarn.a pkgconfig/quarn.pc cmake/Quarn/QuarnConfig.cmake \
         cmake/Quarn/QuarnConfigVersion.cmake; do
  [ -e "$libdir/$f" ] || { echo "not installed: $libdir/$f" >&2; exit 1; }
done
[ "$(readlink "$libdir/libquarn.so.5")" = libquarn.so.5.1.54 ] || { echo "soname link" >&2; exit 1; }
MANPATH="$prefix/share/man" man -w quarn >/dev/null
MANPATH="$prefix/share/man" man -w 3 libquarn >/dev/null

# The installed test server serves every consumer of the installed library.
testd="$prefix/bin/quarn-testd"
sample="$src/testserver/sample.sql"
run() { sh "$src/examples/run_example.sh" "$testd" "$sample" "$@"; }
# Programs linked with the shared library and no run path of their own find it here.
export LD_LIBRARY_PATH="$libdir"
app="$src/tests/consumers/app.c"
cc=${CC:-cc}

step "consumer 1: cc -I -L"
$cc -std=c99 -Wall -Werror -o "$tmp/app_cc" "$app" -I"$prefix/include" -L"$libdir" -lquarn
run "$tmp/app_cc"

step "consumer 2: pkg-config (shared, then --static)"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion quarn)" = 5.1.54 ]
# shellcheck disable=SC2046
$cc -std=c99 -Wall -Werror -o "$tmp/app_pc" "$app" $(pkg-config --cflags --libs quarn)
run "$tmp/app_pc"
# With libquarn.so beside libquarn.a the linker takes the shared one unless told otherwise.
# shellcheck disable=SC2046
$cc -std=c99 -Wall -Werror -o "$tmp/app_pc_static" "$app" $(pkg-config --cflags --static quarn) \
  -Wl,-Bstatic -lquarn -Wl,-Bdynamic $(pkg-config --libs --static quarn)
if readelf -d "$tmp/app_pc_static" | grep -q 'NEEDED.*libquarn'; then
  echo "the --static program needs libquarn.so" >&2; exit 1
fi
run "$tmp/app_pc_static"
unset PKG_CONFIG_PATH

step "consumer 3: find_package(Quarn), installed and from the build tree"
cmake -S "$src/tests/consumers/cmake" -B "$tmp/consumer_cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$tmp/consumer_cmake.log" || { cat "$tmp/consumer_cmake.log"; exit 1; }
cmake --build "$tmp/consumer_cmake" >>"$tmp/consumer_cmake.log" 2>&1 || { cat "$tmp/consumer_cmake.log"; exit 1; }
run "$tmp/consumer_cmake/app"
run "$tmp/consumer_cmake/app_static"
cmake -S "$src/tests/consumers/cmake" -B "$tmp/consumer_tree" -DQuarn_DIR="$tmp/build" \
  >"$tmp/consumer_tree.log" || { cat "$tmp/consumer_tree.log"; exit 1; }
cmake --build "$tmp/consumer_tree" >>"$tmp/consumer_tree.log" 2>&1 || { cat "$tmp/consumer_tree.log"; exit 1; }
LD_LIBRARY_PATH= run "$tmp/consumer_tree/app"
unset LD_LIBRARY_PATH

step "consumer 4: add_subdirectory on the source tree"
cmake -S "$src/tests/consumers/subproject" -B "$tmp/subproject" -DCMAKE_BUILD_TYPE=Release \
  -DQUARN_SOURCE_DIR="$src" >"$tmp/subproject.log" || { cat "$tmp/subproject.log"; exit 1; }
cmake --build "$tmp/subproject" -j "$jobs" >>"$tmp/subproject.log" 2>&1 || { tail -n 50 "$tmp/subproject.log"; exit 1; }
run "$tmp/subproject/app"
run "$tmp/subproject/app_static"
step "Debian packages"
sh "$src/scripts/test-packages.sh" "$tmp/build"
echo "install, consumer and package tests passed"
