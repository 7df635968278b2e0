#!/usr/bin/env bash
# Cross-builds the collector and its tests for Windows (mingw-w64) and runs
# them under Wine: the unit tests, then the service scenario under Wine's
# service manager. The Wine prefix is private to the run; its wineserver is
# ended and the prefix removed at the end, also on failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WINDOWS_BUILD_DIR:-${BUILD_DIR:-$root/build}/windows}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DMIRKAL_BUILD_BENCHMARKS=OFF >/dev/null
# Only the collector, its libraries and its tests: the desktop programs
# need a Qt for Windows that Debian does not have.
cmake --build "$build" -j "$(nproc)" --target mirkal common_tests collector_tests windows_platform_tests windows_service_tests

wine_bin=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver_bin=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX WINEDEBUG=-all
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/mirkal-wine.XXXXXX")
cleanup() {
  "$wineserver_bin" -k >/dev/null 2>&1 || true
  "$wineserver_bin" -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# The prefix first, in a session of its own: a session that also creates
# the prefix can end up with two service managers. Then a persistent
# session, which keeps its services up between the test programs, and its
# service manager. Output goes nowhere: a pipe would be kept open by the
# session's processes, and ctest would wait for it.
"$wine_bin" wineboot -i >/dev/null 2>&1
"$wineserver_bin" -w
"$wineserver_bin" -p >/dev/null 2>&1
"$wine_bin" wineboot >/dev/null 2>&1
cd "$build"
ctest --output-on-failure --timeout 300
