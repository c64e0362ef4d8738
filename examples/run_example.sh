#!/bin/sh
# Starts quarn-testd on a free port with the sample database, runs one example program against
# it, and stops the server: run_example.sh TESTD SAMPLE_SQL PROGRAM [ARGS...]
set -eu
testd=$1; sample=$2; program=$3; shift 3
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM
"$testd" --port 0 --quiet --init-sql "$sample" >"$dir/out" 2>"$dir/err" &
pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$dir/out" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$dir/err" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "quarn-testd did not report its port" >&2; exit 1; }
"$program" -h 127.0.0.1 -P "$port" -u root -D test "$@"
