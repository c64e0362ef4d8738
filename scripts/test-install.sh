#!/bin/sh
# What a user does with a fresh clone: a plain Release build (no preset) with its tests, then
# libquarn taken in by another project through add_subdirectory. Everything happens in a
# temporary directory, which is removed at the end; QUARN_KEEP=1 keeps it.
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
jobs=$(nproc)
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

# Warnings stay errors here, as everywhere in CI.
step "plain Release build"
cmake -S "$tmp/src" -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release -DQUARN_WERROR=ON \
  -DCMAKE_INSTALL_PREFIX=/usr >"$tmp/configure.log" || { cat "$tmp/configure.log"; exit 1; }
cmake --build "$tmp/build" -j "$jobs" >"$tmp/build.log" 2>&1 || { tail -n 50 "$tmp/build.log"; exit 1; }
(cd "$tmp/build" && ctest -j "$jobs" --output-on-failure --timeout 600 >"$tmp/ctest.log" 2>&1) ||
  { tail -n 80 "$tmp/ctest.log"; exit 1; }
grep "tests passed" "$tmp/ctest.log"

testd="$tmp/build/bin/quarn-testd"
sample="$src/testserver/sample.sql"
run() { sh "$src/examples/run_example.sh" "$testd" "$sample" "$@"; }

step "consumer 4: add_subdirectory on the source tree"
cmake -S "$src/tests/consumers/subproject" -B "$tmp/subproject" -DCMAKE_BUILD_TYPE=Release \
  -DQUARN_SOURCE_DIR="$tmp/src" >"$tmp/subproject.log" || { cat "$tmp/subproject.log"; exit 1; }
cmake --build "$tmp/subproject" -j "$jobs" >>"$tmp/subproject.log" 2>&1 || { tail -n 50 "$tmp/subproject.log"; exit 1; }
run "$tmp/subproject/app"
echo "install and consumer tests passed"
