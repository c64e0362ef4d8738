#!/bin/sh
# check_no_exit.sh <object files...>
# A client library must not end its host application: no library object may call exit or
# abort, except runtime/fatal.cc, which holds the deliberate process-ending allocation path.
set -eu
status=0
for obj in "$@"; do
  case "$obj" in
    */runtime/fatal.cc.o|*/runtime/fatal.cc.obj) continue ;;
  esac
  bad=$(nm -u "$obj" 2>/dev/null | awk '{print $NF}' | grep -E '^_?(exit|_exit|_Exit|abort|quick_exit)$' || true)
  if [ -n "$bad" ]; then
    echo "$obj calls: $bad"
    status=1
  fi
done
exit $status
