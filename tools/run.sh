#!/usr/bin/env bash
# Installs what is missing, builds the calendar and starts it. Without a display it starts
# the calendar under Xvfb, saves a screenshot of its window and says where.
# Only the calendar and what it uses are built (target gardora_calendar); tools/test.sh builds
# the rest (the other programs, the tests and the benchmarks) in the same folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
bash "$top/tools/deps.sh" run
# A first configuration leaves out the tests and benchmarks, whose packages were not installed
# here; a folder configured before keeps its settings.
options=()
[ -f "$build/CMakeCache.txt" ] || options=(-DGARDORA_TESTS=OFF -DGARDORA_BENCH=OFF)
cmake -S "$top" -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" --target gardora_calendar -j "$(nproc)"

if [ -n "${DISPLAY:-}" ]; then
  exec "$top/build/bin/Gardora"
fi

shot="$top/build/gardora-window.png"
# The display answers before the calendar starts; when Xvfb cannot start, its error is shown.
bash "$top/tools/with_xvfb.sh" 1024x768x24 bash -c '
  # The pointer rests in the screen'"'"'s corner, off the window, so no tooltip covers the calendar.
  xdotool mousemove 1023 767 2>/dev/null || true
  "$1" &
  pid=$!
  for _ in $(seq 1 300); do
    id=$(LC_ALL=C.UTF-8 xwininfo -root -tree 2>/dev/null | awk "/\"Gardora 1.0\"|\"Гардора 1.0\"/ {print \$1; exit}")
    [ -n "$id" ] && break
    sleep 0.1
  done
  sleep 1
  import -window "${id:-root}" "$2"
  kill "$pid"
' _ "$top/build/bin/Gardora" "$shot"
echo "No display here: the calendar ran under Xvfb; its window is saved in $shot"
