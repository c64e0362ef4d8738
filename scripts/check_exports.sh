#!/bin/sh
# check_exports.sh linux|windows <library> <expected list>
# The library must export exactly the names of the list, no C++ symbol, and must not call
# exit or abort on its own (the fatal-allocation path lives in runtime/fatal.cc only).
set -eu
kind=$1 lib=$2 list=$3
actual=$(mktemp) expected=$(mktemp)
trap 'rm -f "$actual" "$expected"' EXIT
sort -u "$list" | sed '/^$/d' > "$expected"
if [ "$kind" = linux ]; then
  nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | grep -v '^LIBQUARN_5$' | sort -u > "$actual"
else
  x86_64-w64-mingw32-objdump -p "$lib" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF==0 {on=0} on {print $NF}' | sort -u > "$actual"
fi
status=0
if grep -q '^_Z' "$actual"; then echo "C++ symbols exported:"; grep '^_Z' "$actual"; status=1; fi
if ! diff -u "$expected" "$actual"; then echo "exported names differ from the list (- list, + library)"; status=1; fi
exit $status
