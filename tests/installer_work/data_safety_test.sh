#!/usr/bin/env bash
# What the user already has survives the setup programs, driven as a user would under X:
#  1. the Destination page refuses an empty and a relative folder with a message and stays;
#     Browse… then takes a folder typed into the chooser and puts Gardora into it;
#     Cancel on the Installing page asks, and "No" lets the installation complete;
#  2. a re-install into an installation whose settings the user changed, cancelled on the
#     Installing page (answering the question "Yes"), leaves the earlier installation, its
#     settings and its registry entry whole, the Finish page's title says it was interrupted,
#     and the wizard ends with a non-zero status;
#  3. an uninstall that cannot remove everything (a read-only folder inside) says so and keeps
#     its log, itself and the registry entry; once the folder is writable again a second run
#     removes all.
#  4. a folder on a disk without room for the installation (a 4 MB tmpfs in a mount namespace of
#     the wizard's own) is refused on Next with a message, and nothing is written there. Where
#     no such namespace can be made the test ends as skipped (77), or fails where CI is set.
# Usage: data_safety_test.sh <build-folder>
set -euo pipefail
build=$(cd "$1" && pwd)
installer=$build/bin/CRVInstaller2
[ -n "${DISPLAY:-}" ] || { echo "needs a display (the test command runs under xvfb-run)"; exit 1; }
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
. "$(dirname "$0")/../x_session.sh"
use_scratch_home "$scratch"
export LC_ALL=en_US.UTF-8
registry=$GARDORA_REGISTRY_DIR/HKEY_LOCAL_MACHINE.ini
program_files="$scratch/Program Files"
folder="$program_files/Gardora/"
printf '[SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\nProgramFilesDir=%s\n' "$program_files" \
  >"$registry"

start_wizard() {
  (cd "$scratch" && exec "$installer") &
  wizard=$!
  pids+=($wizard)
  frame=$(wait_window "^Gardora Setup - Welcome\$") || fail "the wizard did not open"
}

# Presses Next on the Destination page with the folder field holding $1; expects a refusal.
expect_refused() { # text
  click_units "$frame" 4 55 258 14
  xdotool key --clearmodifiers ctrl+a BackSpace
  [ -n "$1" ] && xdotool type --delay 20 "$1"
  press "$frame" alt+n
  box=$(wait_window '^Gardora Setup$') || fail "no message for the folder \"$1\""
  press "$box" Return
  wait_no_window '^Gardora Setup$' || fail "the message stayed"
  [ "$(window_title "$frame")" = "Gardora Setup - Select Destination Directory" ] ||
    fail "the folder \"$1\" was taken"
}

# 1. Refused folders, then a complete installation without starting the calendar.
start_wizard
wizard_step "$frame" alt+n "License Agreement"
click_units "$frame" 200 193 50 14
wait_window "^Gardora Setup - Select Destination Directory\$" >/dev/null || fail "no destination"
expect_refused ""
expect_refused "relative/Gardora"
# Browse… opens at the nearest existing folder (the field holds no usable path); the folder
# typed into the chooser's location field gets Gardora appended, which is $folder.
mkdir -p "$program_files" "$XDG_DATA_HOME"
click_units "$frame" 268 55 56 14
chooser=$(wait_window '^Select directory for installing$') || fail "Browse opened no chooser"
xdotool windowfocus --sync "$chooser"
xdotool key --clearmodifiers ctrl+l
xdotool type --delay 20 "$program_files"
xdotool key --clearmodifiers Return
wait_no_window '^Select directory for installing$' || fail "the chooser stayed open"
wizard_step "$frame" alt+n "Select Start Menu Folder and icons"
wizard_step "$frame" alt+n "Ready to install"
wizard_step "$frame" alt+i "Installing"
# Cancel asks while the work goes on; the default answer, No, lets it complete.
click_units "$frame" 274 193 50 14 # Cancel
box=$(wait_window '^Warning$') || fail "Cancel on the Installing page asked nothing"
press "$box" Return
wait_no_window '^Warning$' || fail "the question stayed open"
wait_window "^Gardora Setup - Install complete\$" 180 >/dev/null || fail "the installation did not end"
click_units "$frame" 108 149 217 10 # "Launch Gardora Now" off
click_units "$frame" 274 193 50 14  # Finish
wait_exit "$wizard"
[ "$code" = 0 ] || fail "a complete installation ended with $code"
[ -x "${folder}bin/Gardora" ] || fail "not installed"

# 2. The user's settings, then a re-install cancelled while it runs.
printf '[Common]\ncur_plant_work=3\n' >"${folder}bin/gardora.ini"
snapshot() { (cd "$folder" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
before=$(snapshot)
start_wizard
wizard_to_ready "$frame"
wizard_step "$frame" alt+i "Installing"
press "$frame" alt+c
box=$(wait_window '^Warning$') || fail "Cancel on the Installing page asked nothing"
press "$box" alt+o
wait_window "^Gardora Setup - Installation interrupted\$" 120 >/dev/null ||
  fail "Cancel did not end the run"
[ "$(snapshot)" = "$before" ] || {
  diff <(echo "$before") <(snapshot) || true
  fail "the earlier installation changed"
}
grep -qxF "UninstallString=${folder}uninstall" "$registry" || fail "the registry entry went"
click_units "$frame" 274 193 50 14 # Finish
wait_exit "$wizard"
[ "$code" != 0 ] && [ "$code" != 255 ] || fail "an interrupted installation ended with $code"

# 3. An uninstall that cannot remove a read-only folder's files keeps the way back.
uninstall_once() { # [wrapper...]
  "$@" "${folder}uninstall" &
  local pid=$!
  pids+=($pid)
  wait_windows $pid 1 || fail "the uninstaller showed no dialog"
  local dialog
  dialog=$(windows_of $pid | head -n 1)
  press "$dialog" Return
  wait_windows $pid 2 || fail "no result message"
  message=$(window_title "$(other_window_of $pid "$dialog")")
  press "$(other_window_of $pid "$dialog")" Return
  wait_exit $pid
}
# A read-only mount refuses even the superuser, unlike a folder's mode.
uninstall_once unshare -rm sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" "$1" &&
  shift && exec "$@"' sh "${folder}bin"
[ -f "${folder}uninstall.txt" ] || fail "the log went although files stayed"
[ -x "${folder}uninstall" ] || fail "the uninstaller went although files stayed"
grep -qxF "UninstallString=${folder}uninstall" "$registry" || fail "the registry entry went"
[ -f "${folder}bin/Gardora" ] || fail "the read-only folder lost its files"
uninstall_once
[ ! -e "$folder" ] || fail "left after the second run: $(cd "$folder" && find .)"
! grep -qF 'Uninstall\Gardora]' "$registry" || fail "the registry entry stayed"

# 4. A small disk.
small=$scratch/small-disk
mkdir -p "$small"
small_disk_skipped=
if ! unshare -rm sh -c 'mount -t tmpfs -o size=4m tmpfs "$1"' sh "$small" 2>/dev/null; then
  ci_set && fail "part 4 cannot run: no mount namespace with a tmpfs can be made here"
  small_disk_skipped=yes
else
  left=$scratch/left-on-small-disk
  (cd "$scratch" && exec unshare -rm sh -c 'mount -t tmpfs -o size=4m tmpfs "$1" || exit 1
    "$2"; status=$?
    ls -A "$1" >"$3.new" && mv "$3.new" "$3"
    exit $status' sh "$small" "$installer" "$left") &
  wizard=$!
  pids+=($wizard)
  frame=$(wait_window "^Gardora Setup - Welcome\$") || fail "the wizard on the small disk did not open"
  wizard_step "$frame" alt+n "License Agreement"
  click_units "$frame" 200 193 50 14
  wait_window "^Gardora Setup - Select Destination Directory\$" >/dev/null || fail "no destination"
  expect_refused "$small/Gardora"
  xdotool windowfocus --sync "$frame"
  press "$frame" Escape
  box=$(wait_window '^Warning$') || fail "Escape asked nothing"
  xdotool windowfocus --sync "$box"
  press "$box" alt+o
  wait_exit "$wizard"
  [ "$code" = 0 ] || fail "leaving before installing ended with $code"
  [ -f "$left" ] || fail "the small disk was not looked at"
  [ ! -s "$left" ] || fail "written to the small disk: $(cat "$left")"
fi
echo "the earlier installation, the settings and the way back survived"
if [ -n "$small_disk_skipped" ]; then
  echo "SKIPPED part 4: no mount namespace with a tmpfs can be made here"
  exit 77
fi
