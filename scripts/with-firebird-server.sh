#!/usr/bin/env bash
# Runs a command with a private Firebird server for it (its address in the
# MIRKAL_TEST_FB_* variables) and stops the server again, also on failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export MIRKAL_TEST_FB_ROOT=${MIRKAL_TEST_FB_ROOT:-/tmp/mirkal-fbbench}
trap '"$root/scripts/firebird-test-server.sh" stop' EXIT
eval "$("$root/scripts/firebird-test-server.sh" start)"
"$@"
