#!/bin/sh
# Runs every unit, scripted-peer and end-to-end test program of the default build under
# valgrind's memcheck (a leak or an uninitialised read fails it), several at a time. By hand:
# it takes about 50 CPU-minutes, too long for CI, which runs the sanitizer builds instead.
# Usage: sh scripts/test-valgrind.sh [parallel jobs]
set -eu
# valgrind runs one thread at a time: the many-threads test does a few cycles per thread only.
export QUARN_STRESS_CYCLES="${QUARN_STRESS_CYCLES:-5}"
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
mkdir -p build/default/valgrind
ctest --preset default --show-only=json-v1 | python3 -c '
import concurrent.futures, json, os, subprocess, sys

jobs = int(sys.argv[1]) if len(sys.argv) > 1 else os.cpu_count()
logs = os.path.abspath("build/default/valgrind")
memcheck = ["valgrind", "--error-exitcode=9", "--leak-check=full",
            "--errors-for-leak-kinds=definite,indirect", "-q"]

def programs():
    for test in json.load(sys.stdin)["tests"]:
        command = test.get("command") or []
        if command and os.path.basename(command[0]).startswith(("unit_", "peer_", "e2e_")):
            props = {p["name"]: p["value"] for p in test.get("properties", [])}
            env = dict(os.environ, **dict(e.split("=", 1) for e in props.get("ENVIRONMENT", [])))
            yield test["name"], command, env, props.get("WORKING_DIRECTORY", ".")

def run(name, command, env, directory):
    log = os.path.join(logs, name + ".log")
    with open(log, "w") as out:
        code = subprocess.call(memcheck + command, env=env, cwd=directory, stdout=out,
                               stderr=subprocess.STDOUT)
    print(("passed  " if code == 0 else "FAILED  ") + name + ("" if code == 0 else " (" + log + ")"),
          flush=True)
    return code == 0

with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    results = list(pool.map(lambda t: run(*t), list(programs())))
sys.exit(0 if all(results) else 1)
' "$@"
