#!/usr/bin/env bash
# Times gardora-report as a whole process for one month, many runs, and prints the median
# wall-clock time in milliseconds (target: at most 100 ms).
# Usage: bench/report_bench.sh [runs] [program]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-41}
program=${2:-$top/build/bin/gardora-report}
args=(--year 2009 --month 3 --work 0 --plant 7)

if [ ! -x "$program" ]; then
  echo "report_bench: $program is missing; build first with: bash tools/build.sh build" >&2
  exit 1
fi

# One untimed run warms the file cache.
"$program" "${args[@]}" >/dev/null
times_ns=()
for _ in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  "$program" "${args[@]}" >/dev/null
  end=$(date +%s%N)
  times_ns+=($((end - start)))
done

sorted=($(printf '%s\n' "${times_ns[@]}" | sort -n))
count=${#sorted[@]}
if [ $((count % 2)) -eq 1 ]; then
  median_ns=${sorted[$((count / 2))]}
else
  median_ns=$(((sorted[count / 2 - 1] + sorted[count / 2]) / 2))
fi
awk -v m="$median_ns" -v lo="${sorted[0]}" -v hi="${sorted[$((count - 1))]}" -v n="$count" \
  'BEGIN { printf "gardora-report, one month (%d runs): median %.1f ms (min %.1f, max %.1f); target <= 100 ms\n", n, m / 1e6, lo / 1e6, hi / 1e6 }'
