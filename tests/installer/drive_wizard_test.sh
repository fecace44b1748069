#!/usr/bin/env bash
# Drives the real CRVInstaller2 from the keyboard, as a user would: Welcome to Ready with
# Alt+N, Alt+A and Enter, back to Welcome with Alt+B; Alt+C on the License page and Escape ask
# for confirmation: the default answer keeps the wizard open, OK ends it with exit status 0. A
# Ukrainian start shows the Russian title. Usage: drive_wizard_test.sh <CRVInstaller2>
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
. "$(dirname "$0")/../x_session.sh"
use_scratch_home "$scratch"

key() { xdotool key --clearmodifiers "$@"; }

LC_ALL=en_US.UTF-8 "$program" &
pid=$!
frame=$(wait_window '^Gardora Setup - Welcome$') || fail "no Welcome page"
xdotool windowfocus --sync "$frame"

key alt+n
wait_title "$frame" "Gardora Setup - License Agreement"
# Alt+C is Cancel, which asks; the default answer stays on the page.
key alt+c
box=$(wait_window '^Warning$') || fail "Alt+C asked nothing"
xdotool windowfocus --sync "$box"
key Return
wait_no_window '^Warning$' || fail "the confirmation stayed open"
wait_title "$frame" "Gardora Setup - License Agreement"
xdotool windowfocus --sync "$frame"
# Alt+A reaches "I Agree" and nothing else; so does Enter.
key alt+a
wait_title "$frame" "Gardora Setup - Select Destination Directory"
key alt+b
wait_title "$frame" "Gardora Setup - License Agreement"
key Return
wait_title "$frame" "Gardora Setup - Select Destination Directory"
key alt+n
wait_title "$frame" "Gardora Setup - Select Start Menu Folder and icons"
key alt+n
wait_title "$frame" "Gardora Setup - Ready to install"
for title in "Select Start Menu Folder and icons" "Select Destination Directory" \
             "License Agreement" "Welcome"; do
  key alt+b
  wait_title "$frame" "Gardora Setup - $title"
done

# Escape asks; Enter takes the default answer, Cancel, and the wizard stays.
key Escape
box=$(wait_window '^Warning$') || fail "Escape asked nothing"
xdotool windowfocus --sync "$box"
key Return
wait_no_window '^Warning$' || fail "the confirmation stayed open"
kill -0 "$pid" 2>/dev/null || fail "the wizard ended on the default answer"
wait_title "$frame" "Gardora Setup - Welcome"

# OK ends the wizard with status 0.
xdotool windowfocus --sync "$frame"
key Escape
box=$(wait_window '^Warning$') || fail "Escape asked nothing the second time"
xdotool windowfocus --sync "$box"
key alt+o
wait_exit "$pid"
[ "$code" -ne 255 ] || fail "OK did not end the wizard"
pid=
[ "$code" -eq 0 ] || fail "exit status $code"

# A Ukrainian user gets the Russian texts.
LC_ALL=uk_UA.UTF-8 "$program" &
pid=$!
wait_window '^Установка Gardora - Добро пожаловать$' >/dev/null || fail "no Russian title"
echo "PASS"
