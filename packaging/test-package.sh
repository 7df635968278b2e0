#!/usr/bin/env bash
# Builds the Debian package from a built tree, inspects it, installs it into
# this machine with dpkg, runs the installed programs against the private
# Firebird server as the service user, upgrades, removes and purges it. The
# package is purged on every way out, failures included.
#
#   test-package.sh BUILD_DIR     (root; MIRKAL_TEST_FB_* from firebird-test-server.sh)
set -euo pipefail

build=$(cd "$1" && pwd)
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
[ -n "${MIRKAL_TEST_FB_PORT:-}" ] || skip "no private Firebird server (see scripts/firebird-test-server.sh)"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian systemd-analyze runuser flock isql-fb; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

# One package test per machine at a time: the package and its user are the
# machine's, not the build tree's.
exec 9>/run/lock/mirkal-package-test.lock
flock -w 600 9 || fail "another package test holds /run/lock/mirkal-package-test.lock"

work=$(mktemp -d /tmp/mirkal-package.XXXXXX)
chmod 0755 "$work"
database=$MIRKAL_TEST_FB_ROOT/data/package-$$.fdb
user_existed=no
getent passwd mirkal >/dev/null && user_existed=yes

# dpkg refuses to run while another dpkg or apt holds its lock: wait for it.
dpkg_waiting() {
  local out
  for _ in $(seq 1 150); do
    if out=$(dpkg "$@" 2>&1); then printf '%s\n' "$out"; return 0; fi
    grep -Eq 'lock|locked' <<<"$out" || { printf '%s\n' "$out" >&2; return 1; }
    sleep 2
  done
  printf '%s\n' "$out" >&2
  return 1
}

installed_state() { dpkg-query -W -f='${db:Status-Status}' mirkal 2>/dev/null || true; }

cleanup() {
  local status=$?
  if [ -n "$(installed_state)" ] && [ "$(installed_state)" != "not-installed" ]; then
    dpkg_waiting --purge mirkal >/dev/null || status=1
  fi
  if [ "$user_existed" = no ] && getent passwd mirkal >/dev/null; then
    userdel mirkal 2>/dev/null || true
    getent group mirkal >/dev/null && groupdel mirkal 2>/dev/null || true
  fi
  rm -f "$database"
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# Leftovers of an interrupted run.
if [ -n "$(installed_state)" ] && [ "$(installed_state)" != "not-installed" ]; then
  dpkg_waiting --purge mirkal >/dev/null
fi

step "build"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/mirkal_*.deb)
echo "$deb"

step "inspect"
dpkg-deb -c "$deb" | awk '{print $1, $2, substr($0, index($0, " ./") + 1)}' >"$work/contents"
expect_entry() {
  grep -qxF -- "$1" "$work/contents" || { cat "$work/contents"; fail "not in the package: $1"; }
}
expect_entry "-rwxr-xr-x root/root ./usr/bin/mirkal"
expect_entry "-rwxr-xr-x root/root ./usr/bin/mirkalconfig"
expect_entry "-rwxr-xr-x root/root ./usr/bin/mirkalview"
expect_entry "-rw-r----- root/root ./etc/mirkal/mirkal.ini"
expect_entry "-rw-r--r-- root/root ./lib/systemd/system/MirkalSvc.service"
expect_entry "-rw-r--r-- root/root ./usr/share/applications/mirkalview.desktop"
expect_entry "-rw-r--r-- root/root ./usr/share/doc/mirkal/copyright"
expect_entry "-rw-r--r-- root/root ./usr/share/mirkal/Using Mirkal.html"
expect_entry "-rw-r--r-- root/root ./usr/share/mirkal/mirkal.ini.default"
if grep -E '^-.* ./usr/bin/' "$work/contents" | grep -vE '/usr/bin/(mirkal|mirkalconfig|mirkalview)$'; then
  fail "files beside the programs in /usr/bin"
fi
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dependency in libfbclient2 adduser libsystemd0 libqt6widgets6 libqcustomplot; do
  grep -q "$dependency" <<<"$depends" || fail "Depends lacks $dependency"
done
[ "$(dpkg-deb -I "$deb" conffiles)" = "/etc/mirkal/mirkal.ini" ] || fail "mirkal.ini is not the conffile"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" || fail "lintian"

step "install"
dpkg_waiting --install "$deb"
[ "$(stat -c '%U:%G %a' /etc/mirkal)" = "root:mirkal 750" ] || fail "/etc/mirkal: $(stat -c '%U:%G %a' /etc/mirkal)"
[ "$(stat -c '%U:%G %a' /etc/mirkal/mirkal.ini)" = "root:mirkal 640" ] || fail "mirkal.ini: $(stat -c '%U:%G %a' /etc/mirkal/mirkal.ini)"
[ "$(stat -c '%U:%G' /var/lib/mirkal)" = "mirkal:mirkal" ] || fail "/var/lib/mirkal: $(stat -c '%U:%G' /var/lib/mirkal)"
[ "$(getent passwd mirkal | cut -d: -f7)" = /usr/sbin/nologin ] || fail "the service user can log in"
[ -L /etc/systemd/system/multi-user.target.wants/MirkalSvc.service ] || fail "the service is not enabled"

# systemd-analyze reads unit files without a running systemd.
check_unit() {
  local unit=$1
  systemd-analyze verify "$unit" || fail "systemd-analyze verify $unit"
  systemd-analyze security --offline=yes "$unit" >"$work/security" 2>&1 || true
  grep '✗' "$work/security" || true
  score=$(sed -n 's/.*Overall exposure level for MirkalSvc.service: \([0-9.]*\).*/\1/p' "$work/security")
  [ -n "$score" ] || { cat "$work/security"; fail "no exposure level for $unit"; }
  echo "systemd-analyze security $unit: exposure $score (goal: at most 1.5)"
  awk -v s="$score" 'BEGIN { exit !(s <= 1.5) }' || fail "exposure $score of $unit is above 1.5"
}

step "unit"
unit=/lib/systemd/system/MirkalSvc.service
cat "$unit"
check_unit "$unit"
# The unit "/INSTALL" writes for the build tree's copy, with a stand-in systemctl.
mkdir "$work/units"
MIRKAL_UNIT_DIR=$work/units MIRKAL_SYSTEMCTL=/bin/true "$build/bin/mirkal" /INSTALL /SILENT || fail "mirkal /INSTALL"
check_unit "$work/units/MirkalSvc.service"

step "run as the service user"
isql-fb -q -user SYSDBA -password "$MIRKAL_TEST_FB_PASSWORD" >/dev/null <<EOF
create database 'localhost/$MIRKAL_TEST_FB_PORT:$database';
commit;
EOF
# As an administrator edits it: appended, so owner and mode stay.
printf '[DB1]\r\nServerName=localhost/%s\r\nDatabaseName=%s\r\nAccessMethod=1\r\nEnabled=1\r\nUserName=SYSDBA\r\nPassword=%s\r\n' \
  "$MIRKAL_TEST_FB_PORT" "$database" "$MIRKAL_TEST_FB_PASSWORD" >>/etc/mirkal/mirkal.ini
line=$(cd / && env -u MIRKAL_HOME runuser -u mirkal -- /usr/bin/mirkal --once) || {
  cat /var/lib/mirkal/mirkal.log 2>/dev/null; fail "mirkal --once as the service user"; }
echo "$line"
grep -Eq '^[0-9]{2}:[0-9]{2}(,[0-9]+){5}$' <<<"$line" || fail "not a sample line: $line"
log=$(ls /var/lib/mirkal/localhost_package-$$_*.tmd)
[ "$(stat -c %U "$log")" = mirkal ] || fail "$log is not the service user's"

step "view as another user"
mkdir -m 1777 "$work/view"
install -d -m 0700 -o nobody "$work/view/runtime"
runuser -u nobody -- env HOME="$work/view" XDG_RUNTIME_DIR="$work/view/runtime" QT_QPA_PLATFORM=offscreen /usr/bin/mirkalview \
  --export-png "$work/view/chart.png" "$log" || fail "mirkalview --export-png"
[ "$(head -c 4 "$work/view/chart.png" | tail -c 3)" = PNG ] || fail "no PNG written"

step "MIRKAL_HOME still overrides"
mkdir "$work/home"
cp /etc/mirkal/mirkal.ini "$work/home/"
MIRKAL_HOME=$work/home /usr/bin/mirkal --once >/dev/null || fail "mirkal --once with MIRKAL_HOME"
ls "$work"/home/localhost_package-$$_*.tmd >/dev/null || fail "MIRKAL_HOME did not take the log"

step "a denied open says what was denied"
# A local database opened by the embedded engine, which the service user may
# not write: the error entry names the file and the reason.
denied=$work/denied
fb_lib=${MIRKAL_FB_LIB_DIR:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
mkdir -p "$denied/fb/lock" "$denied/fb/tmp"
printf 'Providers = Engine12\n' >"$denied/fb/firebird.conf"
ln -s "$fb_lib/firebird.msg" "$fb_lib/intl" "$denied/fb/"
embedded=(env FIREBIRD="$denied/fb" FIREBIRD_LOCK="$denied/fb/lock" FIREBIRD_TMP="$denied/fb/tmp")
echo "create database '$denied/private.fdb'; commit;" | "${embedded[@]}" isql-fb -q >/dev/null
rm -rf "${denied:?}/fb/lock/"* "${denied:?}/fb/tmp/"*
chmod 0600 "$denied/private.fdb"
printf '[DB1]\r\nServerName=\r\nDatabaseName=%s\r\nAccessMethod=1\r\nEnabled=1\r\n' "$denied/private.fdb" >"$denied/mirkal.ini"
chown -R mirkal "$denied/fb"
chown mirkal "$denied" "$denied/mirkal.ini"
if (cd / && runuser -u mirkal -- "${embedded[@]}" /usr/bin/mirkal --once --home "$denied" >/dev/null); then
  fail "the service user opened a database it may not write"
fi
cat "$denied/mirkal.log"
grep -q "open error" "$denied/mirkal.log" || fail "no open error entry"
grep -qF "\"$denied/private.fdb\"" "$denied/mirkal.log" || fail "the error entry does not name the file"
grep -q "Permission denied" "$denied/mirkal.log" || fail "the error entry does not say what was denied"

step "upgrade keeps the edited settings"
dpkg_waiting --install "$deb" >/dev/null
grep -q "^Enabled=1" /etc/mirkal/mirkal.ini || fail "the upgrade lost the settings"
[ "$(stat -c '%U:%G %a' /etc/mirkal/mirkal.ini)" = "root:mirkal 640" ] || fail "the upgrade changed mirkal.ini's access"

step "a reinstall puts a deleted mirkal.ini back"
saved_ini=$work/mirkal.ini.edited
cp -p /etc/mirkal/mirkal.ini "$saved_ini"
rm /etc/mirkal/mirkal.ini
dpkg_waiting --install "$deb" >/dev/null || fail "reinstalling after mirkal.ini was deleted"
[ "$(installed_state)" = installed ] || fail "the reinstall left the package $(installed_state)"
cmp -s /etc/mirkal/mirkal.ini /usr/share/mirkal/mirkal.ini.default || fail "mirkal.ini is not the shipped one"
[ "$(stat -c '%U:%G %a' /etc/mirkal/mirkal.ini)" = "root:mirkal 640" ] || fail "restored mirkal.ini: $(stat -c '%U:%G %a' /etc/mirkal/mirkal.ini)"
cp -p "$saved_ini" /etc/mirkal/mirkal.ini

step "remove"
dpkg_waiting --remove mirkal >/dev/null
for gone in /usr/bin/mirkal /usr/bin/mirkalview /usr/bin/mirkalconfig "$unit"; do
  [ ! -e "$gone" ] || fail "$gone is left after removal"
done
[ -f /etc/mirkal/mirkal.ini ] || fail "removal took the settings"
[ -f "$log" ] || fail "removal took the logs"

step "purge"
dpkg_waiting --purge mirkal >/dev/null
for gone in /etc/mirkal /var/lib/mirkal /etc/systemd/system/multi-user.target.wants/MirkalSvc.service; do
  [ ! -e "$gone" ] && [ ! -L "$gone" ] || fail "$gone is left after purging"
done
[ "$(installed_state)" = "" ] || [ "$(installed_state)" = "not-installed" ] || fail "dpkg still knows mirkal"
getent passwd mirkal >/dev/null || fail "purging removed the system user, which Debian packages leave"
echo "package test passed"
