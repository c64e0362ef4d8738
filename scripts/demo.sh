#!/bin/sh
# The demo: builds the library and its programs (default preset), starts quarn-testd on the
# sample database bundled with it (testserver/sample.sql), and runs the `quarn` command-line
# client against it, which prints a few query results as tables. Extra arguments are
# statements to run instead of the tour:
#   sh scripts/demo.sh "SELECT name FROM city WHERE founded < 1500"
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quarn-testd quarn_cli
bin=build/default/bin
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$pid" ] && wait "$pid" 2>/dev/null; rm -rf "$dir"' EXIT INT TERM
"$bin/quarn-testd" --port 0 --quiet --init-sql testserver/sample.sql >"$dir/out" 2>"$dir/err" &
pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$dir/out" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$dir/err" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "quarn-testd did not report its port" >&2; exit 1; }
run() {
  echo "quarn> $1"
  "$bin/quarn" --host=127.0.0.1 --port="$port" --user=root --database=test --table -e "$1"
  echo
}
if [ $# -gt 0 ]; then
  for statement in "$@"; do run "$statement"; done
else
  run "SELECT name, country, population FROM city ORDER BY population DESC"
  run "SELECT c.name, m.taken, m.celsius, m.note FROM measurement m JOIN city c ON c.id = m.city_id ORDER BY m.celsius"
  run "SELECT country, COUNT(*) AS cities, SUM(population) AS people FROM city GROUP BY country HAVING people > 1000000"
fi
