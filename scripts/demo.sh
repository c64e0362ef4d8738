#!/bin/sh
# The demo: builds the library and its programs (default preset), starts quarn-testd on the
# sample database of examples/sample.sql, and runs the first example program against it, which
# prints a few query results as tables. Extra arguments are queries to run instead of the tour:
#   sh scripts/demo.sh "SELECT name FROM planets WHERE moons = 0"
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quarn-testd query_table
bin=build/default/bin
exec sh examples/run_example.sh "$bin/quarn-testd" examples/sample.sql "$bin/query_table" "$@"
