#!/bin/sh
# Stands in for systemctl in tests: logs its arguments, answers "show" from a
# file, fails the verb named in FAKE_SYSTEMCTL_FAIL and hangs on the one in
# FAKE_SYSTEMCTL_HANG, with a child of its own that holds the output open.
echo "$*" >> "$FAKE_SYSTEMCTL_LOG"
if [ "$1" = "$FAKE_SYSTEMCTL_HANG" ]; then
  sleep 600 &
  echo $! > "$FAKE_SYSTEMCTL_LOG.child"
  sleep 600
fi
if [ "$1" = "$FAKE_SYSTEMCTL_FAIL" ]; then
  echo "Failed to $1 unit: Access denied" >&2
  exit 4
fi
if [ "$1" = show ] && [ -f "$FAKE_SYSTEMCTL_SHOW" ]; then
  cat "$FAKE_SYSTEMCTL_SHOW"
fi
exit 0
