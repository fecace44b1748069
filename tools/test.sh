#!/usr/bin/env bash
# Installs what is missing, builds Gardora twice (plain, and with address and undefined-behaviour
# sanitizers) and runs every test; tests that need a display run under
# a private Xvfb that answers before the first test starts.
set -euo pipefail
# A GUI test that finds no display fails where CI is set, instead of skipping itself.
export CI=${CI:-1}
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh"

# Warnings are errors in the project's own checks.
bash "$top/tools/build.sh" "$top/build" -DGARDORA_TESTS=ON -DGARDORA_BENCH=ON -DGARDORA_WERROR=ON
# Every text the sources mark for translation must be translated in the shipped catalogs.
bash "$top/tools/check_catalog.sh"
# One test per core; the tests on the display (RESOURCE_LOCK x_display) take turns with it, since
# they share it and move its pointer.
bash "$top/tools/with_xvfb.sh" 1280x1024x24 \
  ctest --test-dir "$top/build" --output-on-failure -j "$(nproc)"

bash "$top/tools/build.sh" "$top/build-asan" -DGARDORA_SANITIZE=ON -DGARDORA_TESTS=ON \
  -DGARDORA_BENCH=OFF -DGARDORA_WERROR=ON -DCMAKE_BUILD_TYPE=Debug
export UBSAN_OPTIONS=print_stacktrace=1
# The tests without a window run with leak detection, and without a display, so that one that
# needs a display and lacks the label x_display fails here.
(unset DISPLAY
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    ctest --test-dir "$top/build-asan" --output-on-failure -j "$(nproc)" -LE x_display)
# GTK and fontconfig keep caches for the life of the process; leaks there are not ours to fix.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 bash "$top/tools/with_xvfb.sh" 1280x1024x24 \
  ctest --test-dir "$top/build-asan" --output-on-failure -L x_display
