#!/bin/sh
# The demo: builds the library and its programs (default preset), starts quarn-testd on the
# sample database bundled with it (testserver/sample.sql), and runs the first example program
# against it, which prints a few query results as tables. Extra arguments are queries to run
# instead of the tour:
#   sh scripts/demo.sh "SELECT name FROM city WHERE founded < 1500"
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quarn-testd query_table
bin=build/default/bin
exec sh examples/run_example.sh "$bin/quarn-testd" testserver/sample.sql "$bin/query_table" "$@"
