#!/usr/bin/env bash
# Installs the Debian 12 packages that Mirkal needs; only the missing ones,
# so a prepared machine pays nothing.
#
#   scripts/install-deps.sh run    building and running the collector and the
#                                  viewer (what scripts/demo.sh needs)
#   scripts/install-deps.sh [all]  that, and the tests, the benchmarks, the
#                                  Windows build and the package checks
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config
  libsystemd-dev prometheus-cpp-dev
  qt6-base-dev libqcustomplot-dev libqcustomplot2.1-qt6 libgl-dev libqt6svg6 adwaita-icon-theme
  # The viewer's quick PNG export.
  zlib1g-dev
  # The client library, its header, the embedded engine and isql-fb.
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  # The viewer benchmark's plain csv reading to compare the export with.
  python3
  # The private server of the server-facing tests.
  firebird3.0-server
  # promtool and the scrape test.
  prometheus
  # The Firebird 4 test server: Debian 13's packages in a root of their own.
  mmdebstrap
  xvfb xauth
  g++-mingw-w64-x86-64 googletest wine64
  # The Debian package and its test; systemd only for systemd-analyze.
  dpkg-dev file lintian systemd adduser
)

case "${1:-all}" in
  run) packages=("${run_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "Usage: $0 [run|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
