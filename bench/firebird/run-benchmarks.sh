#!/usr/bin/env bash
# Starts a private Firebird server, runs the sampling benchmarks against it
# and stops it again. Extra arguments go to the benchmark binary.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake --build "$build" --target firebird_bench >/dev/null
"$root/scripts/with-firebird-server.sh" "$build/bin/firebird_bench" "$@"
