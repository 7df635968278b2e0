#!/usr/bin/env bash
# Runs a command with a private Firebird server for it (its address in the
# MIRKAL_TEST_FB_* variables) and stops the server again, also on failure.
# MIRKAL_TEST_SERVER=fb4 starts the Firebird 4 server instead (its address in
# MIRKAL_TEST_FB4_*, which the test programs then read).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case ${MIRKAL_TEST_SERVER:-fb3} in
  fb3) version=3; export MIRKAL_TEST_FB_ROOT=${MIRKAL_TEST_FB_ROOT:-/tmp/mirkal-fbbench} ;;
  fb4)
    version=4
    export MIRKAL_TEST_FB4_ROOT=${MIRKAL_TEST_FB4_ROOT:-/tmp/mirkal-fbbench4}
    # The root the tests built, when there is one.
    export MIRKAL_FB4_CHROOT=${MIRKAL_FB4_CHROOT:-${BUILD_DIR:-$root/build}/firebird4-root}
    ;;
  *) echo "MIRKAL_TEST_SERVER names no test server: ${MIRKAL_TEST_SERVER:0:20}" >&2; exit 2 ;;
esac
trap '"$root/scripts/firebird-test-server.sh" stop "$version"' EXIT
eval "$("$root/scripts/firebird-test-server.sh" start "$version")"
"$@"
