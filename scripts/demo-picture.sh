#!/usr/bin/env bash
# The end of the demo: the chart of the logs as a PNG, drawn off screen,
# and what happened in them as text.
#
#   scripts/demo-picture.sh MIRKALVIEW PNG LOG...
set -euo pipefail
viewer=${1:?mirkalview}
png=${2:?picture to write}
shift 2
[ $# -gt 0 ] || { echo "No log to draw." >&2; exit 2; }

QT_QPA_PLATFORM=offscreen "$viewer" --export-png "$png" "$@"
echo "Chart of the log: $png"
echo
"$viewer" --summary "$@"
