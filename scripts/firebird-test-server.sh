#!/usr/bin/env bash
# A private Firebird 3 server for the tests and benchmarks: its own root
# directory, security database and SYSDBA password, on a free loopback port.
# The system's server (if any) is left alone.
#
#   firebird-test-server.sh start   prints "export MIRKAL_TEST_FB_...=..." lines
#   firebird-test-server.sh stop    stops it; never fails
set -euo pipefail

root=${MIRKAL_TEST_FB_ROOT:-/tmp/mirkal-fbtest}
fb_lib=${MIRKAL_FB_LIB_DIR:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
server=${MIRKAL_FB_SERVER:-/usr/sbin/firebird}
pid_file=$root/firebird.pid
env_file=$root/server.env

log() { echo "firebird-test-server: $*" >&2; }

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
SecurityDatabase = $root/security3.fdb
ServerMode = Super
EOF
}

# Starts the server on a port in its own session; true once it listens.
launch() {
  write_config "$1"
  setsid "$server" </dev/null >>"$root/server.out" 2>&1 &
  echo $! >"$pid_file"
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
  stop
  mkdir -p "$root/lock" "$root/tmp" "$root/data" /var/log/firebird
  chmod 1777 "$root/data"
  ln -sfn "$fb_lib/firebird.msg" "$root/firebird.msg"
  ln -sfn "$fb_lib/intl" "$root/intl"

  local port password
  port=$(free_port)
  password=$(head -c 64 /dev/urandom | tr -dc 'A-Za-z0-9' | head -c 12)
  write_config "$port"

  export FIREBIRD=$root FIREBIRD_LOCK=$root/lock FIREBIRD_TMP=$root/tmp
  rm -f "$root/security3.fdb"
  # The security database is created embedded, before any server runs.
  isql-fb -q >/dev/null <<EOF
create database '$root/security3.fdb';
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
    echo "export MIRKAL_TEST_FB_ROOT=$root"
    echo "export MIRKAL_TEST_FB_PORT=$port"
    echo "export MIRKAL_TEST_FB_PASSWORD=$password"
  } >"$env_file"
  chmod 600 "$env_file"
  cat "$env_file"
}

case ${1:-} in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
