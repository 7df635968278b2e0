#!/usr/bin/env bash
# Installs what is missing, builds, starts a private Firebird server for the
# tests, runs every test and stops the server again, also on failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
# Tests and benchmarks on, also in a tree that the demo configured without them.
BUILD_DIR=$build "$root/scripts/build.sh" -DMIRKAL_BUILD_TESTS=ON -DMIRKAL_BUILD_BENCHMARKS=ON

if [ -x "$root/scripts/firebird-test-server.sh" ]; then
  export MIRKAL_TEST_FB_ROOT=${MIRKAL_TEST_FB_ROOT:-$build/fbtest}
  trap '"$root/scripts/firebird-test-server.sh" stop' EXIT
  # Exports MIRKAL_TEST_FB_PORT, MIRKAL_TEST_FB_PASSWORD and friends.
  # A server that does not come up fails the run rather than skipping tests.
  server_env=$("$root/scripts/firebird-test-server.sh" start)
  eval "$server_env"
fi

(cd "$build" && QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} ctest --output-on-failure -j "$(nproc)" --timeout 600)

# The collector built for Windows, under Wine; MIRKAL_WINDOWS_TESTS=0 skips it.
if [ "${MIRKAL_WINDOWS_TESTS:-1}" != 0 ]; then
  BUILD_DIR=$build "$root/scripts/test-windows.sh"
fi
