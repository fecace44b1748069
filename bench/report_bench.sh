#!/usr/bin/env bash
# Times gardora-report as a whole process, many runs each, and prints the median wall-clock time
# in milliseconds: one month of the text report (target: at most 15 ms), and a year of
# favourable days as iCalendar (--format ics --months 12).
# Usage: bench/report_bench.sh [runs] [program]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-41}
program=${2:-$top/build/bin/gardora-report}
month_args=(--year 2009 --month 3 --work 0 --plant 7)

if [ ! -x "$program" ]; then
  echo "report_bench: $program is missing; build first with: bash tools/build.sh build" >&2
  exit 1
fi

# Prints "median min max" in microseconds of runs of the program with the given arguments.
time_runs() {
  # One untimed run warms the file cache.
  "$program" "$@" >/dev/null
  # Bash's own clock in microseconds: reading it starts no process, so the figure is the
  # program's alone.
  local times=() start end
  for _ in $(seq 1 "$runs"); do
    start=$EPOCHREALTIME
    "$program" "$@" >/dev/null
    end=$EPOCHREALTIME
    times+=($((10#${end/./} - 10#${start/./})))
  done
  local sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  local count=${#sorted[@]} median
  if [ $((count % 2)) -eq 1 ]; then
    median=${sorted[$((count / 2))]}
  else
    median=$(((sorted[count / 2 - 1] + sorted[count / 2]) / 2))
  fi
  echo "$median ${sorted[0]} ${sorted[$((count - 1))]}"
}

report() {
  local label=$1 target=$2
  shift 2
  read -r median lo hi < <(time_runs "$@")
  awk -v l="$label" -v t="$target" -v m="$median" -v lo="$lo" -v hi="$hi" -v n="$runs" \
    'BEGIN { printf "gardora-report, %s (%d runs): median %.1f ms (min %.1f, max %.1f)%s\n", l, n, m / 1e3, lo / 1e3, hi / 1e3, t }'
}

report "one month" "; target <= 15 ms" "${month_args[@]}"
report "--format ics --months 12" "" "${month_args[@]}" --format ics --months 12
