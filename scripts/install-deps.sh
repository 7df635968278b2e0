#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need; only the
# missing ones, so a prepared machine pays nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsystemd-dev
  qt6-base-dev libqcustomplot-dev libqcustomplot2.1-qt6 libgl-dev libqt6svg6 adwaita-icon-theme
  firebird-dev libfbclient2 firebird3.0-server firebird3.0-utils
  prometheus-cpp-dev prometheus
  # The Firebird 4 test server: Debian 13's packages in a root of their own.
  mmdebstrap
  xvfb xauth
  g++-mingw-w64-x86-64 googletest wine64
  # The Debian package and its test; systemd only for systemd-analyze.
  dpkg-dev file lintian systemd adduser
)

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
