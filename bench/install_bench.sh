#!/usr/bin/env bash
# Times a whole installation of the real payload (what the installer's worker does, without the
# wizard's fixed pauses, which are reported apart) and prints the median wall-clock time, and the
# size of the installer file that carries the payload.
# Usage: bench/install_bench.sh [repetitions] [build-folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
repetitions=${1:-9}
build=${2:-$top/build}
program=$build/bin/install_bench
if [ ! -x "$program" ]; then
  echo "install_bench: $program is missing; build first with: bash tools/build.sh build" >&2
  exit 1
fi

median_ms=$("$program" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '$1 ~ /_median"?$/ { print $3 }')
echo "whole installation of the payload ($repetitions runs): median $median_ms ms"
echo "fixed pauses of the installing page, not included: 2000 ms (500 + 500 + 1000)"
for file in "$build/bin/CRVInstaller2" "$build/installer/payload/data.7z"; do
  if [ -f "$file" ]; then
    printf '%s: %s bytes\n' "${file#"$build"/}" "$(stat -c %s "$file")"
  fi
done
