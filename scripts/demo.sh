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
if [ $# -gt 0 ]; then
  statements=""
  for statement in "$@"; do statements="$statements$statement;"; done
else
  statements="SELECT name, country, population FROM city ORDER BY population DESC;
SELECT c.name, m.taken, m.celsius, m.note FROM measurement m JOIN city c ON c.id = m.city_id ORDER BY m.celsius;
SELECT country, COUNT(*) AS cities, SUM(population) AS people FROM city GROUP BY country HAVING people > 1000000;"
fi
# run_example.sh starts the server on a free port, runs the program against it, and stops it.
exec sh examples/run_example.sh "$bin/quarn-testd" testserver/sample.sql "$bin/quarn" --table -e "$statements"
