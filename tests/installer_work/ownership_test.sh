#!/usr/bin/env bash
# The setup programs touch only what is Gardora's, driven as a user would under X:
#  1. another program's folder with its own uninstall.txt is refused on the Destination page,
#     which proposes a Gardora folder inside it; installing there and uninstalling leaves the
#     other program's files byte for byte as they were;
#  2. the same for a folder laid out like a Debian root (bin -> usr/bin, lib -> usr/lib, the
#     user's usr/bin/mytool): its links and files stay;
#  3. a wizard killed (SIGKILL) while it unpacks a first installation is recovered by the next
#     wizard, and one killed while a re-install moves files into place by the uninstaller: in the
#     end nothing of Gardora's is left (no folder, entry, icon, link or registry entry) and the
#     uninstaller says so with exit status 0;
#  4. an installation folder whose name holds a backslash: the calendar started from elsewhere
#     under ru_RU finds its folder (Russian title, settings beside it), and the uninstaller then
#     leaves nothing behind.
# Usage: ownership_test.sh <build-folder>
set -euo pipefail
build=$(cd "$1" && pwd)
installer=$build/bin/CRVInstaller2
close_windows=$build/tests/close_windows
[ -n "${DISPLAY:-}" ] || { echo "needs a display (the test command runs under xvfb-run)"; exit 1; }
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
. "$(dirname "$0")/../x_session.sh"
use_scratch_home "$scratch"
export LC_ALL=en_US.UTF-8
registry=$GARDORA_REGISTRY_DIR/HKEY_LOCAL_MACHINE.ini
program_files="$scratch/Program Files"
mkdir -p "$program_files"
printf '[SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\nProgramFilesDir=%s\n' "$program_files" \
  >"$registry"
# The user's own things beside what the wizard makes: a desktop with a note, a menu folder.
desktop=$HOME/Desktop
mkdir -p "$desktop" "$XDG_DATA_HOME/applications/Office"
echo "my note" >"$desktop/note.txt"

# Every entry below a folder with its kind, a file's checksum and a link's target, links never
# followed.
snapshot() { # folder
  (cd "$1" && find . -mindepth 1 \( -type f -printf 'f %p ' -exec md5sum {} \; \) -o \
    \( ! -type f -printf '%y %p -> %l\n' \) | sed 's/  .*$//' | sort)
}
home_before=$(snapshot "$HOME")

# Nothing of Gardora's outside the folders the test looks at itself.
assert_nothing_of_gardora() {
  local left
  left=$(find "$HOME" "$program_files" \( -iname '*gardora*' -o -name 'uninstall*' \) \
    -not -path "$HOME/.cache/*" 2>/dev/null || true)
  [ -z "$left" ] || fail "left of Gardora: $left"
  ! grep -qF 'Uninstall\Gardora]' "$registry" || fail "the registry entry stayed"
  ! grep -qF 'App Paths\Gardora.exe]' "$registry" || fail "the application path stayed"
  [ "$(snapshot "$HOME")" = "$home_before" ] || {
    diff <(echo "$home_before") <(snapshot "$HOME") || true
    fail "the home folder changed"
  }
}

# Types $1 into the Destination page's field and presses Next.
destination_next() { # folder
  click_units "$frame" 4 55 258 14
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 10 "$1"
  press "$frame" alt+n
}

# From Welcome to Destination, the folder $1 refused with a message, the proposal taken, on to
# the end of the installation; Finish without starting the calendar.
install_refused_then_proposed() { # folder
  start_wizard
  wizard_step "$frame" alt+n "License Agreement"
  wizard_step "$frame" alt+a "Select Destination Directory"
  destination_next "$1"
  local box
  box=$(wait_window '^Gardora Setup$') || fail "no refusal for $1"
  press "$box" Return
  wait_no_window '^Gardora Setup$' || fail "the refusal stayed"
  [ "$(window_title "$frame")" = "Gardora Setup - Select Destination Directory" ] ||
    fail "the folder $1 was taken"
  wizard_step "$frame" alt+n "Select Start Menu Folder and icons"
  wizard_step "$frame" alt+n "Ready to install"
  finish_installation
}

finish_installation() {
  wizard_step "$frame" alt+i "Installing"
  wait_window "^Gardora Setup - Install complete\$" 180 >/dev/null ||
    fail "the installation did not end"
  click_units "$frame" 108 149 217 10 # "Launch Gardora Now" off
  click_units "$frame" 274 193 50 14  # Finish
  wait_exit "$wizard"
  [ "$code" = 0 ] || fail "a complete installation ended with $code"
}

# Runs the uninstaller at path, Next, then OK on the result; its status goes to $code.
uninstall_with_next() { # path
  "$1" &
  local pid=$!
  pids+=($pid)
  wait_windows $pid 1 || fail "the uninstaller showed no dialog"
  local dialog
  dialog=$(windows_of $pid | head -n 1)
  press "$dialog" Return
  wait_windows $pid 2 || fail "no result message"
  message=$(xdotool getwindowname "$(other_window_of $pid "$dialog")")
  press "$(other_window_of $pid "$dialog")" Return
  wait_exit $pid
}

# Installs into the folder proposed inside folder $1 (refused itself) and uninstalls again; the
# folder's own entries must come out as they were.
install_beside_and_uninstall() { # folder
  local before
  before=$(snapshot "$1")
  install_refused_then_proposed "$1"
  [ -x "$1/Gardora/bin/Gardora" ] || fail "not installed into the proposed folder"
  uninstall_with_next "$1/Gardora/uninstall"
  [ "$code" = 0 ] || fail "the uninstall of a complete installation ended with $code"
  [ "$(snapshot "$1")" = "$before" ] || {
    diff <(echo "$before") <(snapshot "$1") || true
    fail "$1 changed"
  }
  rm -rf "$1"
  assert_nothing_of_gardora
}

# 1. Another program's folder and its install log.
other="$program_files/P"
mkdir -p "$other/Other"
head -c 4096 /dev/urandom >"$other/Other/other.bin"
printf 'Other\nOther/other.bin\n' >"$other/uninstall.txt"
install_beside_and_uninstall "$other"
echo "1. another program's folder and log stayed untouched"

# 2. A folder laid out like a Debian root.
root_like="$program_files/Root"
mkdir -p "$root_like/usr/bin" "$root_like/usr/lib"
echo "#!/bin/sh" >"$root_like/usr/bin/mytool"
echo "library" >"$root_like/usr/lib/libmine.so"
ln -s usr/bin "$root_like/bin"
ln -s usr/lib "$root_like/lib"
install_beside_and_uninstall "$root_like"
echo "2. a root-like folder with links stayed untouched"

# Waits until no extractor runs from folder $1 (a killed wizard's extractor ends on its own).
wait_extractor_gone() { # folder
  for _ in $(seq 1 600); do
    local running=
    for exe in /proc/[0-9]*/exe; do
      [ "$(readlink "$exe" 2>/dev/null || true)" = "${1}7za" ] && running=1
    done
    [ -z "$running" ] && return 0
    sleep 0.1
  done
  fail "the extractor kept running"
}

# 3a. A first installation killed while it unpacks; the next wizard recovers and installs.
killed="$program_files/Killed/"
start_wizard
wizard_to_ready "$frame" "${killed%/}"
press "$frame" alt+i
SECONDS=0
until compgen -G "${killed}.gardora-unpacked-*/*" >/dev/null; do
  [ $SECONDS -lt 120 ] || fail "the extraction never began"
done
kill -9 "$wizard"
wait_extractor_gone "$killed"
[ -f "${killed}.gardora-journal" ] || fail "the killed run left no journal"
start_wizard
wizard_to_ready "$frame" "${killed%/}"
finish_installation
[ ! -e "${killed}.gardora-journal" ] || fail "the journal stayed after the next run"
compgen -G "${killed}.gardora-*" >/dev/null && fail "left by the killed run: $(ls -A "$killed")"
[ ! -e "${killed}7za" ] && [ ! -e "${killed}data.7z" ] || fail "temporary files stayed"
uninstall_with_next "${killed}uninstall"
[ "$code" = 0 ] || fail "the uninstall after a recovered installation ended with $code"
[ ! -e "$killed" ] || fail "left: $(cd "$killed" && find .)"
assert_nothing_of_gardora
echo "3a. a first installation killed while unpacking was recovered by the next wizard"

# 3b. A re-install killed while it moves files into place; the uninstaller recovers first.
start_wizard
wizard_to_ready "$frame" "${killed%/}"
finish_installation
echo "[Common]" >"${killed}bin/gardora.ini"
start_wizard
wizard_to_ready "$frame" "${killed%/}"
press "$frame" alt+i
SECONDS=0
moment=
while [ -z "$moment" ]; do
  staging=$(compgen -G "${killed}.gardora-unpacked-*" | head -n 1 || true)
  # The calendar set aside for its new copy: the move is under way while the unpacked tree is
  # still there, and over once it has gone.
  if [ -e "${killed}bin/.Gardora.gardora-old" ]; then
    moment="after the move"
    [ -n "$staging" ] && moment="during the move"
  fi
  [ $SECONDS -lt 120 ] || fail "the re-install never moved a file"
done
kill -9 "$wizard"
wait_extractor_gone "$killed"
[ -f "${killed}.gardora-journal" ] || fail "the killed re-install left no journal"
uninstall_with_next "${killed}uninstall"
[ "$code" = 0 ] || fail "the uninstaller ended with $code after meeting a killed re-install"
[ "$message" = "Uninstall Gardora 1.0" ] || fail "the result message's caption: $message"
[ ! -e "$killed" ] || fail "left: $(cd "$killed" && find . | head -n 20)"
assert_nothing_of_gardora
echo "3b. a re-install killed $moment was undone and removed by the uninstaller"

# 4. A backslash in the folder's name; the calendar started elsewhere under ru_RU.
slashed="$program_files/Back\\slash/Gardora/"
start_wizard
wizard_to_ready "$frame" "${slashed%/}"
finish_installation
[ -x "${slashed}bin/Gardora" ] || fail "not installed into ${slashed}"
elsewhere=$scratch/elsewhere
mkdir -p "$elsewhere"
(cd "$elsewhere" && LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 exec "${slashed}bin/Gardora") &
pids+=($!)
found=$(find_program_window "${slashed}bin/Gardora") || fail "the calendar showed no window"
window=${found% *}
calendar=${found#* }
wait_title "$window" "Гардора 1.0"
"$close_windows" "$calendar" || fail "the calendar had no window to close"
wait_gone "$calendar" || fail "the calendar did not end"
[ -z "$(ls -A "$elsewhere")" ] || fail "the calendar wrote into the folder it was started from"
uninstall_with_next "${slashed}uninstall"
[ "$code" = 0 ] || fail "the uninstall ended with $code"
[ ! -e "$program_files/Back\\slash" ] || fail "left: $(cd "$program_files/Back\\slash" && find .)"
assert_nothing_of_gardora
echo "4. a backslash in the folder's name: the calendar found its folder, nothing was left"
