#!/usr/bin/env bash
# Writes DAYS daily transaction logs of one-minute samples into DIR, shaped
# like a busy database: a working-day load curve, long transactions that hold
# the oldest active back, sweeps, the odd rollback and one restore.
# Usage: generate-logs.sh DIR DAYS [FIRST_DATE] [SEED]
set -euo pipefail
dir=${1:?directory}
days=${2:?number of days}
first=${3:-2024-01-01}
seed=${4:-42}
mkdir -p "$dir"

dates=()
for ((d = 0; d < days; d++)); do dates+=("$(date -u -d "$first + $d day" +%Y%m%d)"); done

printf '%s\n' "${dates[@]}" | awk -v dir="$dir" -v seed="$seed" -v days="$days" '
BEGIN { srand(seed); next_tr = 1200000; oit = 1150000; hold = 0; held_at = 0; restore_day = int(days * 0.6) }
{
    file = dir "/srv_employee_" $1 ".tmd"
    day++
    for (m = 0; m < 1440; m++) {
        h = int(m / 60)
        busy = (h >= 8 && h < 19) ? 1 : 0
        rate = busy ? 120 + int(rand() * 180) : 4 + int(rand() * 16)
        if (day == restore_day && m == 180) { next_tr = 40; oit = 10; hold = 0 }
        next_tr += rate
        active = busy ? 3 + int(rand() * 25) : int(rand() * 3)
        # A long report now and then holds the oldest active back for an hour.
        if (!hold && busy && rand() < 0.004) { hold = 60 + int(rand() * 60); held_at = next_tr - 50 }
        if (hold) { hold--; oat = held_at } else { oat = next_tr - int(rand() * (active * 4 + 1)) }
        ost = oat - int(rand() * 5)
        # Sweep when the gap grows large, at night; garbage collection moves
        # the oldest interesting up in small steps in between.
        if (next_tr - oit > 60000 && !busy && !hold) oit = ost - int(rand() * 10)
        else if (rand() < 0.002 && oit + 2 < ost) oit += 1 + int(rand() * 2)
        if (ost < oit) ost = oit
        if (oat < ost) oat = ost
        printf "%02d:%02d,%d,%d,%d,%d,%d\r\n", h, m % 60, oit, ost, oat, next_tr, active > file
    }
    close(file)
}'
