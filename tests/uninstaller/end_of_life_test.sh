#!/usr/bin/env bash
# The whole life of an installation, driven as a user would under X with HOME, the XDG folders,
# the lock folder and the registry in a scratch tree:
#  1. install with the defaults; the installed calendar starts; F1 opens the installed help;
#     the uninstaller from the registry's "UninstallString" shows the notice while the calendar
#     runs and removes nothing; the calendar is closed; Next removes the installation, its
#     shortcuts, theme icons, command links and registry keys, but a file the user planted
#     inside keeps itself and its folders, and a file beside the installation folder stays;
#  2. an installation into a folder whose path holds blanks and Cyrillic letters goes whole,
#     and the user's own ~/.local/bin/gardora is neither replaced nor removed;
#  3. an installation moved with its log to another folder is removed from the new place.
# Usage: end_of_life_test.sh <build-folder>
set -euo pipefail
build=$(cd "$1" && pwd)
installer=$build/bin/CRVInstaller2
close_windows=$build/tests/close_windows
[ -n "${DISPLAY:-}" ] || { echo "needs a display (the test command runs under xvfb-run)"; exit 1; }
[ -x "$installer" ] || { echo "no installer in $build/bin"; exit 1; }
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
desktop=$HOME/Desktop
menu=$XDG_DATA_HOME/applications/Gardora
icons=$XDG_DATA_HOME/icons
links=$HOME/.local/bin

# Installs with the defaults into the program folder $1 and waits for the calendar it starts.
install_defaults() { # program-files-folder
  printf '[SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\nProgramFilesDir=%s\n' "$1" >"$registry"
  (cd "$scratch" && exec "$installer") &
  local wizard=$!
  pids+=($wizard)
  local frame
  frame=$(wait_window "^Gardora Setup - Welcome\$") || fail "the wizard did not open"
  wizard_to_ready "$frame"
  wizard_step "$frame" alt+i "Installing"
  wait_window "^Gardora Setup - Install complete\$" 180 >/dev/null ||
    fail "the installation did not end"
  click_units "$frame" 274 193 50 14 # Finish, "Launch Gardora Now" checked
  wait_gone $wizard || fail "the wizard did not end on Finish"
}

# Closes the installed calendar as its close box would.
close_calendar() { # folder
  local found
  found=$(find_program_window "${1}bin/Gardora" 5) || return 0
  local pid=${found#* }
  "$close_windows" "$pid" || fail "the calendar had no window to close"
  wait_gone "$pid" || fail "the calendar did not end"
}

# Runs the uninstaller at path, presses Next and OK, and waits for it to end.
uninstall_with_next() { # path
  "$1" &
  local pid=$!
  pids+=($pid)
  wait_windows $pid 1 || fail "the uninstaller showed no dialog"
  local dialog
  dialog=$(windows_of $pid | head -n 1)
  [ "$(xdotool getwindowname "$dialog")" = "Uninstall Gardora 1.0" ] || fail "uninstaller caption"
  press "$dialog" Return
  wait_windows $pid 2 || fail "no result message"
  press "$(other_window_of $pid "$dialog")" Return
  wait $pid || fail "the uninstaller ended with $?"
}

registry_keeps_gardora() {
  grep -qiF -e '[SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Gardora]' \
    -e '[SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\Gardora.exe]' "$registry"
}

shortcuts_gone() {
  [ ! -e "$desktop/Gardora.desktop" ] || fail "the desktop entry stayed"
  [ ! -e "$menu" ] || fail "the Start Menu folder stayed: $(ls "$menu")"
  [ ! -e "$icons" ] || fail "the icon theme folders stayed: $(find "$icons")"
  ! registry_keeps_gardora || fail "registry keys stayed: $(cat "$registry")"
}

# 1. Install, run, help, the running-calendar notice, uninstall from the registry's command.
program_files="$scratch/Program Files"
folder="$program_files/Gardora/"
install_defaults "$program_files"
calendar=$(find_program_window "${folder}bin/Gardora") || fail "the installed calendar did not start"
for command in gardora gardora-report; do
  [ -L "$links/$command" ] || fail "no command link $command"
done
calendar_window=${calendar% *}
press "$calendar_window" F1
find_program_window "${folder}bin/hh" >/dev/null || fail "F1 opened no help from ${folder}bin/hh"

command=$(grep '^UninstallString=' "$registry" | head -n 1 | cut -d= -f2-)
[ "$command" = "${folder}uninstall" ] || fail "UninstallString is \"$command\""
echo "mine" >"${folder}bin/notes.txt"
echo "mine" >"$program_files/beside.txt"
"$command" &
uninstaller=$!
pids+=($uninstaller)
wait_windows $uninstaller 1 || fail "the uninstaller showed no dialog"
dialog=$(windows_of $uninstaller | head -n 1)
press "$dialog" Return
wait_windows $uninstaller 2 || fail "no notice while the calendar runs"
[ -f "${folder}uninstall.txt" ] && [ -f "${folder}bin/Gardora" ] || fail "removed while running"
press "$(other_window_of $uninstaller "$dialog")" Escape
wait_windows $uninstaller 1 || fail "Cancel on the notice did not return to the dialog"
[ -f "${folder}uninstall.txt" ] && registry_keeps_gardora || fail "removed after the notice"
close_calendar "$folder"
find_program_window "${folder}bin/hh" 5 >/dev/null && fail "the help viewer outlived the calendar"
press "$dialog" Return
wait_windows $uninstaller 2 || fail "no result message"
press "$(other_window_of $uninstaller "$dialog")" Return
wait $uninstaller || fail "the uninstaller ended with $?"
shortcuts_gone
[ ! -e "$links" ] || fail "the command links stayed: $(ls "$links")"
left=$(cd "$folder" && find . | sort | tr '\n' ' ')
[ "$left" = ". ./bin ./bin/notes.txt " ] || fail "left in the installation folder: $left"
[ -f "$program_files/beside.txt" ] || fail "the file beside the installation went"

# 2. A folder whose path holds blanks and Cyrillic letters.
program_files="$scratch/Мои программы с пробелами"
folder="$program_files/Gardora/"
mkdir -p "$links"
printf '#!/bin/sh\necho mine\n' >"$links/gardora"
install_defaults "$program_files"
[ "$(cat "$links/gardora")" = "$(printf '#!/bin/sh\necho mine')" ] || fail "the user's gardora was replaced"
[ "$(readlink "$links/gardora-report")" = "${folder}bin/gardora-report" ] ||
  fail "no gardora-report link beside the user's gardora"
close_calendar "$folder"
uninstall_with_next "$(grep '^UninstallString=' "$registry" | head -n 1 | cut -d= -f2-)"
[ ! -e "$folder" ] || fail "left: $(cd "$folder" && find .)"
shortcuts_gone
[ "$(ls -A "$links")" = gardora ] || fail "in the command folder: $(ls -A "$links")"

# 3. An installation moved with its log is removed from its new place.
program_files="$scratch/third"
install_defaults "$program_files"
close_calendar "$program_files/Gardora/"
mkdir -p "$scratch/moved here"
mv "$program_files/Gardora" "$scratch/moved here/"
moved="$scratch/moved here/Gardora/"
uninstall_with_next "${moved}uninstall"
shortcuts_gone
# The clean-up script takes the emptied folder and then its own; it runs at the lowest
# priority, so a busy machine may keep it waiting: up to 180 s.
for _ in $(seq 1 1800); do
  [ ! -e "$moved" ] && [ -z "$(ls -A "$TMPDIR")" ] && break
  sleep 0.1
done
[ ! -e "$moved" ] || fail "left in the moved folder: $(cd "$moved" && find .)"
[ -z "$(ls -A "$TMPDIR")" ] || fail "the clean-up script left $(ls "$TMPDIR")"
echo "installed, ran and uninstalled three times without a trace"
