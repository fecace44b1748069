#!/usr/bin/env bash
# Times the same months through PyEphem (python3-ephem) and through the engine in one run, in
# processor time, and prints both medians and their ratio (goal: the engine at least 5 times
# faster). Both sides work in Universal Time.
# Usage: bench/pyephem_compare.sh [months] [build folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
months=${1:-600}
build=${2:-$top/build}
bench=$build/bin/month_bench

if [ ! -x "$bench" ]; then
  echo "pyephem_compare: $bench is missing; build first with: bash tools/build.sh build" >&2
  exit 1
fi
# Debian's python3-ephem lives with the system interpreter.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

pyephem_ms=$(TZ=UTC0 "$python" "$top/bench/pyephem_month.py" "$months" | awk '{print $3}')
engine_ms=$(TZ=UTC0 GARDORA_BENCH_MONTHS=$months "$bench" --benchmark_filter='BM_MonthSequence/UTC$' \
  --benchmark_format=json | "$python" -c \
  'import json, sys; print(json.load(sys.stdin)["benchmarks"][0]["median_ms"])')
"$python" - "$months" "$pyephem_ms" "$engine_ms" <<'PY'
import sys
months, pyephem_ms, engine_ms = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
print('months: %d (the sequence of bench/month_bench.cpp, Universal Time)' % months)
print('PyEphem median: %.4f ms a month' % pyephem_ms)
print('engine median:  %.4f ms a month (rebuild and rating)' % engine_ms)
print('ratio PyEphem / engine: %.1f (goal: at least 5)' % (pyephem_ms / engine_ms))
PY
