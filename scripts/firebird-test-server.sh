#!/usr/bin/env bash
# A private Firebird server for the tests and benchmarks: its own root
# directory, security database and SYSDBA password, on a free loopback port.
# The system's server (if any) is left alone.
#
#   firebird-test-server.sh start [3|4]  prints "export ...=..." lines
#   firebird-test-server.sh stop [3|4]   stops it; never fails
#
# 3 (the default) is Debian 12's own Firebird 3; its variables are
# MIRKAL_TEST_FB_ROOT, _PORT and _PASSWORD. 4 is Debian 13's Firebird 4,
# installed by mmdebstrap into a root of its own (MIRKAL_FB4_CHROOT, built
# once and reused) and run there; its variables are MIRKAL_TEST_FB4_*.
# Each server's directory (the _ROOT variable) has the same path inside that
# root as outside, so database paths mean the same file to the server and to
# the tests.
set -euo pipefail

version=${2:-3}
case $version in
  3)
    prefix=MIRKAL_TEST_FB
    root=${MIRKAL_TEST_FB_ROOT:-/tmp/mirkal-fbtest}
    chroot_dir=
    fb_lib=${MIRKAL_FB_LIB_DIR:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
    fb_bin=/usr/bin
    server=${MIRKAL_FB_SERVER:-/usr/sbin/firebird}
    security=security3.fdb
    ;;
  4)
    prefix=MIRKAL_TEST_FB4
    root=${MIRKAL_TEST_FB4_ROOT:-/tmp/mirkal-fbtest4}
    chroot_dir=${MIRKAL_FB4_CHROOT:-/var/tmp/mirkal-firebird4-root}
    fb_lib=/usr/lib/x86_64-linux-gnu/firebird/4.0
    # The programs themselves: Debian's wrappers in /usr/bin would reset
    # FIREBIRD to the package's own root.
    fb_bin=/usr/lib/firebird/4.0/bin
    server=$fb_bin/firebird
    security=security4.fdb
    # A zone of its own, not the machine's, so that the tests see the
    # server's time and zone rather than UTC's.
    server_zone=${MIRKAL_TEST_FB4_ZONE:-Europe/Berlin}
    ;;
  *) echo "unknown Firebird version: ${version:0:20}" >&2; exit 2 ;;
esac
pid_file=$root/firebird.pid
env_file=$root/server.env

log() { echo "firebird-test-server: $*" >&2; }

# A command with the server's environment, inside its root when it has one.
in_root() {
  local env=(env FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp")
  [ -z "${server_zone:-}" ] || env+=(TZ="$server_zone")
  if [ -n "$chroot_dir" ]; then
    chroot "$chroot_dir" "${env[@]}" "$@"
  else
    "${env[@]}" "$@"
  fi
}

running() {
  [ -f "$pid_file" ] || return 1
  local pid
  pid=$(cat "$pid_file")
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

listening() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

free_port() {
  # A loopback port that nothing listens on yet.
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 40000))
    listening "$port" || { echo "$port"; return 0; }
  done
  log "no free loopback port found"
  return 1
}

write_config() {
  cat >"$root/firebird.conf" <<EOF
RemoteServicePort = $1
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $root/$security
ServerMode = Super
EOF
}

# Debian 13's Firebird 4 from the Debian mirror this machine already uses,
# in a root of its own; built once, under a lock, and renamed into place
# when whole so that parallel runs share it.
build_chroot() {
  [ -x "$chroot_dir$server" ] && return 0
  command -v mmdebstrap >/dev/null || { log "mmdebstrap is missing (scripts/install-deps.sh installs it)"; return 1; }
  mkdir -p "$(dirname "$chroot_dir")"
  exec 9>"$chroot_dir.lock"
  flock 9
  if [ ! -x "$chroot_dir$server" ]; then
    local mirror partial=$chroot_dir.partial
    mirror=$(sed -n 's/^URIs: *\(\S*\/debian\)\/\?$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
    mirror=${mirror:-http://deb.debian.org/debian}
    log "building the Firebird 4 root $chroot_dir from $mirror (once)"
    rm -rf "$partial"
    if ! mmdebstrap --quiet --variant=apt --include=firebird4.0-server,firebird4.0-utils trixie "$partial" \
      "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" >&2; then
      rm -rf "$partial"
      log "mmdebstrap could not build the Firebird 4 root"
      flock -u 9
      return 1
    fi
    rm -rf "$chroot_dir"
    mv "$partial" "$chroot_dir"
  fi
  flock -u 9
}

# The server's directory: inside the root when it has one, with a link to it
# at the same path outside.
make_root() {
  if [ -z "$chroot_dir" ]; then
    mkdir -p "$root"
    ln -sfn "$fb_lib/firebird.msg" "$root/firebird.msg"
    ln -sfn "$fb_lib/intl" "$root/intl"
    return 0
  fi
  local inside=$chroot_dir$root
  if [ -e "$root" ] && [ ! -L "$root" ]; then
    rmdir "$root" 2>/dev/null || { log "$root is in the way of the link into the Firebird 4 root"; return 1; }
  fi
  mkdir -p "$inside" "$(dirname "$root")"
  ln -sfn "$inside" "$root"
  ln -sfn "$fb_lib/firebird.msg" "$root/firebird.msg"
  # The engine finds its plugins below FIREBIRD and refuses a linked one:
  # hard links, which cost no space.
  for dir in plugins intl; do
    [ -d "$root/$dir" ] || cp -al "$chroot_dir$fb_lib/$dir" "$root/$dir"
  done
}

# Starts the server on a port in its own session; true once it listens.
launch() {
  write_config "$1"
  in_root /bin/sh -c 'setsid "$0" </dev/null >>"$FIREBIRD/server.out" 2>&1 & echo $!' "$server" >"$pid_file"
  for _ in $(seq 1 200); do
    listening "$1" && return 0
    running || return 1
    sleep 0.05
  done
  return 1
}

stop() {
  if running; then
    local pid
    pid=$(cat "$pid_file")
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$pid_file" "$env_file"
  return 0
}

start() {
  if running && [ -f "$env_file" ]; then
    cat "$env_file"
    return 0
  fi
  if [ -n "$chroot_dir" ]; then
    build_chroot
  fi
  stop
  make_root
  mkdir -p "$root/lock" "$root/tmp" "$root/data" /var/log/firebird
  chmod 1777 "$root/data"

  local port password
  port=$(free_port)
  password=$(head -c 64 /dev/urandom | tr -dc 'A-Za-z0-9' | head -c 12)
  write_config "$port"

  rm -f "$root/$security"
  # The security database is created embedded, before any server runs.
  in_root "$fb_bin/isql-fb" -q >/dev/null <<EOF
create database '$root/$security';
create user SYSDBA password '$password' using plugin Srp;
commit;
EOF

  # A second try on another port when the first does not come up.
  if ! launch "$port"; then
    stop
    port=$(free_port)
    if ! launch "$port"; then
      log "the server does not listen; see $root/server.out"
      stop
      return 1
    fi
  fi

  {
    echo "export ${prefix}_ROOT=$root"
    echo "export ${prefix}_PORT=$port"
    echo "export ${prefix}_PASSWORD=$password"
  } >"$env_file"
  chmod 600 "$env_file"
  cat "$env_file"
}

case ${1:-} in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop [3|4]" >&2; exit 2 ;;
esac
