#!/usr/bin/env bash
# Installs what is missing, builds, starts the private Firebird 3 and
# Firebird 4 servers for the tests, runs every test (the server-facing ones
# once against each server) and stops the servers again, also on failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
mkdir -p "$build"

server_script=$root/scripts/firebird-test-server.sh
export MIRKAL_TEST_FB_ROOT=${MIRKAL_TEST_FB_ROOT:-$build/fbtest}
export MIRKAL_TEST_FB4_ROOT=${MIRKAL_TEST_FB4_ROOT:-$build/fbtest4}
# Firebird 4's root is built once per build directory and kept.
export MIRKAL_FB4_CHROOT=${MIRKAL_FB4_CHROOT:-$build/firebird4-root}
fb4_pid=
# Stops both servers on every exit; a Firebird 4 start still under way is
# let finish first, so that no server it launches outlives the run.
trap '[ -z "$fb4_pid" ] || wait "$fb4_pid" 2>/dev/null; "$server_script" stop 3; "$server_script" stop 4' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Firebird 4 comes up while the build runs: the first time its root is
# built, which takes a minute or two.
fb4_env=$build/fbtest4-start.env
fb4_log=$build/fbtest4-start.log
"$server_script" start 4 >"$fb4_env" 2>"$fb4_log" &
fb4_pid=$!

# Tests and benchmarks on, also in a tree that the demo configured without them.
BUILD_DIR=$build "$root/scripts/build.sh" -DMIRKAL_BUILD_TESTS=ON -DMIRKAL_BUILD_BENCHMARKS=ON

# Exports MIRKAL_TEST_FB_PORT, MIRKAL_TEST_FB_PASSWORD and friends.
# A server that does not come up fails the run rather than skipping tests.
eval "$("$server_script" start 3)"
fb4_failed=0
if wait "$fb4_pid"; then
  fb4_pid=
  eval "$(cat "$fb4_env")"
else
  fb4_pid=
  fb4_failed=1
  why=$(tail -n 3 "$fb4_log" | tr '\n' ' ')
  # Every Firebird 4 test fails with this reason instead of skipping.
  export MIRKAL_TEST_FB4_ERROR="scripts/firebird-test-server.sh start 4 failed: ${why:-no message}"
  echo "test.sh: no Firebird 4 test server; its tests fail. $MIRKAL_TEST_FB4_ERROR" >&2
fi
rm -f "$fb4_env"

status=0
(cd "$build" && QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} ctest --output-on-failure -j "$(nproc)" --timeout 600) ||
  status=$?

# The collector built for Windows, under Wine; MIRKAL_WINDOWS_TESTS=0 skips it.
if [ "$status" -eq 0 ] && [ "${MIRKAL_WINDOWS_TESTS:-1}" != 0 ]; then
  BUILD_DIR=$build "$root/scripts/test-windows.sh" || status=$?
fi
if [ "$fb4_failed" -ne 0 ]; then
  echo "test.sh: FAILED: the Firebird 4 test server could not be had (see $fb4_log)" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
