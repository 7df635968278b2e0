#!/usr/bin/env bash
# The main job, end to end on one machine and without a server: builds the
# collector, creates a small embedded Firebird database, keeps it busy with
# short transactions and one long-running transaction, samples it every
# second with the collector, prints the daily log that results, draws its
# chart as a PNG and prints what happened in it.
#
#   bash scripts/demo.sh [SECONDS]     (default 180 seconds of sampling)
#
# The log's times are whole minutes: a chart of less than a few minutes is
# one vertical line, hence the three minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
seconds=${1:-180}
fb_lib=${MIRKAL_FB_LIB_DIR:-/usr/lib/x86_64-linux-gnu/firebird/3.0}

say() { printf '\n== %s\n' "$*"; }

say "Installing what is missing and building the collector and the viewer"
# Only what building and running them needs: no test, Windows or package tools.
"$root/scripts/install-deps.sh" run
# A tree of its own is configured without the tests and benchmarks, whose
# packages it did not install; a tree configured with them is used as it is.
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMIRKAL_BUILD_TESTS=OFF -DMIRKAL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target mirkal mirkalview -j "$(nproc)"
mirkal=$build/bin/mirkal

work=$(mktemp -d /tmp/mirkal-demo.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

say "Embedded Firebird root in $work/firebird (no server)"
fbroot=$work/firebird
mkdir -p "$fbroot/lock" "$fbroot/tmp" "$work/data" "$work/logs" "$work/home" /var/log/firebird
ln -s "$fb_lib/firebird.msg" "$fbroot/firebird.msg"
ln -s "$fb_lib/intl" "$fbroot/intl"
# Embedded only; SuperClassic lets the workload and the collector, separate
# processes, share the database through the lock files.
cat >"$fbroot/firebird.conf" <<EOF
Providers = Engine12
ServerMode = SuperClassic
EOF
export FIREBIRD=$fbroot FIREBIRD_LOCK=$fbroot/lock FIREBIRD_TMP=$fbroot/tmp

db=$work/data/orders.fdb
isql-fb -q >/dev/null <<EOF
create database '$db' user SYSDBA;
create table orders (id integer not null, amount numeric(10,2), placed timestamp default current_timestamp);
commit;
EOF
echo "Database: $db"

# The collector's home: DB1 has no server name, so it attaches the path
# locally, which here is the embedded engine.
cat >"$work/home/mirkal.ini" <<EOF
[Common]
DataPath=$work/logs/
LogExtention=tmd
MaxErrors=5
PauseOnError=600
[DB1]
ServerName=
DatabaseName=$db
AccessMethod=1
Enabled=1
LogInterval=60
UserName=SYSDBA
EOF

say "Workload: short committed transactions, and one long transaction from second 5 to $((seconds / 2 + 5))"
# Short transactions: about five a second, each an insert and a commit.
(
  for i in $(seq 1 $((seconds * 5 + 50))); do
    echo "insert into orders (id, amount) values ($i, $((i % 97)).50); commit;"
    sleep 0.2
  done
) | isql-fb -q "$db" >/dev/null 2>&1 &
pids+=($!)
# The long one, from second 5: inserts, then stays open while the others go
# on, then commits. isql starts its transaction on connecting, so it connects
# only then.
(
  sleep 5
  {
    echo "insert into orders (id, amount) values (-1, 0);"
    sleep $((seconds / 2))
    echo "commit;"
  } | isql-fb -q "$db" >"$work/long-transaction.txt" 2>&1
) &
pids+=($!)

say "Collector: $mirkal --home $work/home --interval 1 for $seconds seconds"
"$mirkal" --home "$work/home" --interval 1 &
collector=$!
pids+=($collector)
sleep "$seconds"
kill -TERM "$collector"
wait "$collector" || true

say "Daily log (hh:mm, oldest interesting, oldest snapshot, oldest active, next transaction, active)"
shopt -s nullglob
logs=("$work"/logs/*.tmd)
if [ ${#logs[@]} -eq 0 ]; then
  echo "No log was written." >&2
  [ -f "$work/home/mirkal.log" ] && cat "$work/home/mirkal.log" >&2
  exit 1
fi
for log in "${logs[@]}"; do
  echo "$log"
  tr -d '\r' <"$log"
done
if [ -f "$work/home/mirkal.log" ]; then
  say "Error log $work/home/mirkal.log"
  tr -d '\r' <"$work/home/mirkal.log"
fi

say "Chart and summary"
"$root/scripts/demo-picture.sh" "$build/bin/mirkalview" "$work/chart.png" "${logs[@]}"
echo "While the long transaction was open the oldest active stood still and the next"
echo "transaction climbed; after its commit the oldest values caught up."
echo "Files are kept in $work"
