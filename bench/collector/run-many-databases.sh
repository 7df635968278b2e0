#!/usr/bin/env bash
# Starts a private Firebird server, runs the many-databases benchmark against
# it and stops it again.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake --build "$build" --target many_databases_bench >/dev/null
"$root/scripts/with-firebird-server.sh" "$build/bin/many_databases_bench"
