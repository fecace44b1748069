#!/usr/bin/env bash
# Drives the real CRVInstaller2 from the keyboard, as a user would: Welcome to Ready with
# Alt+N and Enter, back to Welcome with Alt+B, then Escape, which asks for confirmation: the
# default answer keeps the wizard open, OK ends it with exit status 0. A Ukrainian start shows
# the Russian title. Usage: drive_wizard_test.sh <CRVInstaller2>
set -euo pipefail
program=$1
if [ -z "${DISPLAY:-}" ]; then
  echo "needs a display (the test command runs under xvfb-run)"
  # Where CI is set a run without a display is broken, not passed.
  [ -z "${CI:-}" ] || exit 1
  exit 0
fi
scratch=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/data XDG_CONFIG_HOME=$scratch/home/config
export XDG_RUNTIME_DIR=$scratch/run GARDORA_REGISTRY_DIR=$scratch/registry
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

fail() {
  echo "FAIL: $*"
  exit 1
}

# Window titles come out as UTF-8 only under a UTF-8 locale.
visible_window() { LC_ALL=C.UTF-8 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }

# Waits up to 30 s for a visible window whose title matches; prints its id.
wait_window() {
  local id
  for _ in $(seq 1 300); do
    id=$(visible_window "$1")
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to 30 s until the wizard's title reads exactly $1.
wait_title() {
  local title
  for _ in $(seq 1 300); do
    title=$(LC_ALL=C.UTF-8 xdotool getwindowname "$frame" 2>/dev/null || true)
    [ "$title" = "$1" ] && return 0
    sleep 0.1
  done
  fail "title is \"$title\", expected \"$1\""
}

key() { xdotool key --clearmodifiers "$@"; }

LC_ALL=en_US.UTF-8 "$program" &
pid=$!
frame=$(wait_window '^Gardora Setup - Welcome$') || fail "no Welcome page"
xdotool windowfocus --sync "$frame"

key alt+n
wait_title "Gardora Setup - License Agreement"
key Return
wait_title "Gardora Setup - Select Destination Directory"
key alt+n
wait_title "Gardora Setup - Select Start Menu Folder and icons"
key alt+n
wait_title "Gardora Setup - Ready to install"
for title in "Select Start Menu Folder and icons" "Select Destination Directory" \
             "License Agreement" "Welcome"; do
  key alt+b
  wait_title "Gardora Setup - $title"
done

# Escape asks; Enter takes the default answer, Cancel, and the wizard stays.
key Escape
box=$(wait_window '^Warning$') || fail "Escape asked nothing"
xdotool windowfocus --sync "$box"
key Return
for _ in $(seq 1 300); do
  [ -z "$(visible_window '^Warning$')" ] && break
  sleep 0.1
done
[ -z "$(visible_window '^Warning$')" ] || fail "the confirmation stayed open"
kill -0 "$pid" 2>/dev/null || fail "the wizard ended on the default answer"
wait_title "Gardora Setup - Welcome"

# OK ends the wizard with status 0.
xdotool windowfocus --sync "$frame"
key Escape
box=$(wait_window '^Warning$') || fail "Escape asked nothing the second time"
xdotool windowfocus --sync "$box"
key alt+o
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "OK did not end the wizard"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status"

# A Ukrainian user gets the Russian texts.
LC_ALL=uk_UA.UTF-8 "$program" &
pid=$!
wait_window '^Установка Gardora - Добро пожаловать$' >/dev/null || fail "no Russian title"
echo "PASS"
