#!/usr/bin/env bash
# The private display of tools/with_xvfb.sh: the command starts only once the display answers
# (also behind an Xvfb that is slow to come up), its exit status is passed on, and an Xvfb that
# cannot start is reported with its own error output and a non-zero status.
# Usage: with_xvfb_test.sh <source folder>
set -uo pipefail
top=$1
runner="$top/tools/with_xvfb.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
check() { # description, then the test as a command
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; status=1; fi
}

answers_at_once() {
  env -u DISPLAY bash "$runner" 640x480x24 sh -c 'xdpyinfo >/dev/null && test -n "$DISPLAY"'
}
check "the display answers when the command starts" answers_at_once

# An Xvfb that takes two seconds before it even starts.
mkdir -p "$scratch/slow"
real_xvfb=$(command -v Xvfb)
printf '#!/bin/sh\nsleep 2\nexec "%s" "$@"\n' "$real_xvfb" >"$scratch/slow/Xvfb"
chmod +x "$scratch/slow/Xvfb"
slow_start() {
  PATH="$scratch/slow:$PATH" bash "$runner" 640x480x24 xdpyinfo >/dev/null
}
check "a slow Xvfb is waited for" slow_start

exit_status_passes() {
  bash "$runner" 640x480x24 sh -c 'exit 7'
  [ $? -eq 7 ]
}
check "the command's exit status is passed on" exit_status_passes

# An Xvfb that fails the way a broken installation does.
mkdir -p "$scratch/broken"
printf '#!/bin/sh\necho "Fatal server error: no screens found" >&2\nexit 1\n' >"$scratch/broken/Xvfb"
chmod +x "$scratch/broken/Xvfb"
broken_is_reported() {
  local out rc
  out=$(PATH="$scratch/broken:$PATH" bash "$runner" 640x480x24 touch "$scratch/ran" 2>&1)
  rc=$?
  [ $rc -ne 0 ] && grep -q "Fatal server error: no screens found" <<<"$out" &&
    [ ! -e "$scratch/ran" ]
}
check "a failing Xvfb is reported with its own words and a non-zero status" broken_is_reported

exit $status
