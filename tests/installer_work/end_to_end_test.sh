#!/usr/bin/env bash
# Drives the real CRVInstaller2 as a user would, with the defaults on every page: Next, I Agree,
# Next, Next, Install, then Finish with "Launch Gardora Now" checked. HOME, the XDG folders, the
# lock folder and the registry live in a scratch tree; the machine's program folder is set there
# too. Then checks that the calendar window came from the installed tree, and the log, the
# desktop entries, the registry entries and the removed temporary files.
# Usage: end_to_end_test.sh <build-folder>
set -euo pipefail
build=$(cd "$1" && pwd)
installer=$build/bin/CRVInstaller2
list=$build/installer/payload/uninstall.txt
scratch=$(mktemp -d)
installer_pid=
calendar_pid=
cleanup() {
  [ -n "$installer_pid" ] && kill "$installer_pid" 2>/dev/null || true
  [ -n "$calendar_pid" ] && kill "$calendar_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

export HOME=$scratch/home
export XDG_DATA_HOME=$HOME/.local/share
export XDG_CONFIG_HOME=$HOME/.config
export XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$scratch/run
export GARDORA_REGISTRY_DIR=$scratch/registry
export LC_ALL=en_US.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$GARDORA_REGISTRY_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
program_files="$scratch/Program Files"
cat >"$GARDORA_REGISTRY_DIR/HKEY_LOCAL_MACHINE.ini" <<INI
[SOFTWARE\\Microsoft\\Windows\\CurrentVersion]
ProgramFilesDir=$program_files
INI
folder="$program_files/Gardora/"
desktop=$HOME/Desktop
menu=$XDG_DATA_HOME/applications/Gardora

fail() {
  echo "FAIL: $*"
  exit 1
}

# Waits up to timeout seconds for a window whose title is exactly title; prints its id.
wait_window() { # title [timeout]
  local id
  for _ in $(seq 1 $((${2:-60} * 10))); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

press() { # window key next-title
  xdotool windowfocus --sync "$1" key "$2"
  wait_window "Gardora Setup - $3" >/dev/null || fail "no page \"$3\" after $2"
}

# Clicks a frame button at its place in dialog units (x, y, width, height).
click_button() { # window x y width height next-title
  xdotool mousemove --window "$1" $((($2 * 2 + $4) * 3 / 4)) $((($3 * 2 + $5) * 13 / 16)) click 1
  wait_window "Gardora Setup - $6" >/dev/null || fail "no page \"$6\" after a click"
}

(cd "$scratch" && exec "$installer") &
installer_pid=$!
frame=$(wait_window "Gardora Setup - Welcome") || fail "the wizard did not open"
press "$frame" alt+n "License Agreement"
# "I &Agree" shares its mnemonic with "C&ancel": the button is clicked.
click_button "$frame" 200 193 50 14 "Select Destination Directory"
press "$frame" alt+n "Select Start Menu Folder and icons"
press "$frame" alt+n "Ready to install"
press "$frame" alt+i "Installing"
wait_window "Gardora Setup - Install complete" 180 >/dev/null || fail "the installation did not end"

# Finish is the frame's third button.
xdotool mousemove --window "$frame" $(((274 * 2 + 50) * 3 / 4)) $(((193 * 2 + 14) * 13 / 16)) click 1
for _ in $(seq 1 300); do
  kill -0 "$installer_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$installer_pid" 2>/dev/null && fail "the wizard did not end on Finish"
installer_pid=

# The calendar window whose process runs the installed program.
for _ in $(seq 1 600); do
  for window in $(xdotool search --name '^Gardora 1\.0$' 2>/dev/null || true); do
    pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
    if [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" || true)" = "${folder}bin/Gardora" ]; then
      calendar_pid=$pid
    fi
  done
  [ -n "$calendar_pid" ] && break
  sleep 0.1
done
[ -n "$calendar_pid" ] || fail "no calendar window from ${folder}bin/Gardora"

expected_log=$scratch/expected.txt
{
  cat "$list"
  printf '%s\n' uninstall.txt "$folder" "$desktop/Gardora.desktop" "$menu" \
    "$menu/Gardora.desktop" "$menu/Gardora Help.desktop" "$menu/Gardora Home Page.desktop"
} >"$expected_log"
cmp "$expected_log" "${folder}uninstall.txt" || {
  diff "$expected_log" "${folder}uninstall.txt" || true
  fail "the install log differs"
}
while IFS= read -r line; do
  [ -e "$folder$line" ] || fail "not installed: $line"
done <"$list"
for entry in "$desktop/Gardora.desktop" "$menu/Gardora.desktop" "$menu/Gardora Help.desktop" \
  "$menu/Gardora Home Page.desktop"; do
  out=$(desktop-file-validate "$entry" 2>&1) || fail "$entry: $out"
  grep -q "error" <<<"$out" && fail "$entry: $out"
done
[ -x "$desktop/Gardora.desktop" ] || fail "the desktop entry is not executable"
[ -e "${folder}7za" ] && fail "the extractor was left behind"
[ -e "${folder}data.7z" ] && fail "the archive was left behind"

registry=$GARDORA_REGISTRY_DIR/HKEY_LOCAL_MACHINE.ini
for line in "DisplayName=Gardora 1.0" "UninstallString=${folder}uninstall" \
  "DisplayIcon=${folder}bin/Gardora" "Path=${folder}bin" "@=${folder}bin/Gardora"; do
  grep -qxF "$line" "$registry" || fail "registry: no line \"$line\""
done
echo "installed into $folder and started the calendar from there"
