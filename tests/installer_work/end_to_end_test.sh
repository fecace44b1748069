#!/usr/bin/env bash
# Drives the real CRVInstaller2 as a user would, with the defaults on every page: Next, I Agree,
# Next, Next, Install, then Finish with "Launch Gardora Now" checked. HOME, the XDG folders, the
# lock folder and the registry live in a scratch tree; the machine's program folder is set there
# too. Then checks that the calendar window came from the installed tree, and the log, the
# desktop entries, the icons in the icon theme, the command links, the registry entries and the
# removed temporary files.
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

. "$(dirname "$0")/../x_session.sh"
use_scratch_home "$scratch"
export LC_ALL=en_US.UTF-8
program_files="$scratch/Program Files"
cat >"$GARDORA_REGISTRY_DIR/HKEY_LOCAL_MACHINE.ini" <<INI
[SOFTWARE\\Microsoft\\Windows\\CurrentVersion]
ProgramFilesDir=$program_files
INI
folder="$program_files/Gardora/"
desktop=$HOME/Desktop
menu=$XDG_DATA_HOME/applications/Gardora

(cd "$scratch" && exec "$installer") &
installer_pid=$!
frame=$(wait_window "^Gardora Setup - Welcome\$") || fail "the wizard did not open"
wizard_to_ready "$frame"
wizard_step "$frame" alt+i "Installing"
wait_window "^Gardora Setup - Install complete\$" 180 >/dev/null || fail "the installation did not end"

# Finish is the frame's third button.
click_units "$frame" 274 193 50 14
wait_exit "$installer_pid"
[ "$code" -ne 255 ] || fail "the wizard did not end on Finish"
installer_pid=

# The calendar window whose process runs the installed program.
found=$(find_program_window "${folder}bin/Gardora") || fail "no calendar window from ${folder}bin/Gardora"
calendar_pid=${found#* }
[ "$(window_title "${found% *}")" = "Gardora 1.0" ] || fail "the calendar's title"

icons=$XDG_DATA_HOME/icons
links=$HOME/.local/bin
expected_log=$scratch/expected.txt
{
  cat "$list"
  # The folder the wizard made above the installation folder comes before it.
  printf '%s\n' uninstall.txt "$program_files" "$folder" "$icons" "$icons/hicolor"
  # Each icon of the tree's theme, after the theme folders made for it.
  grep '^share/icons/hicolor/.*/apps/gardora\.png$' "$list" | while IFS= read -r icon; do
    size=${icon#share/icons/hicolor/}
    size=${size%%/*}
    printf '%s\n' "$icons/hicolor/$size" "$icons/hicolor/$size/apps" "$icons/hicolor/$size/apps/gardora.png"
  done
  # The desktop and the applications folder did not exist in the scratch home: the wizard made
  # and logged them.
  printf '%s\n' "$desktop" "$desktop/Gardora.desktop" "$XDG_DATA_HOME/applications" "$menu" \
    "$menu/Gardora.desktop" \
    "$menu/Gardora Help.desktop" "$menu/Gardora Home Page.desktop" \
    "$menu/Uninstall Gardora.desktop" "$links" "$links/gardora" "$links/gardora-report"
} >"$expected_log"
cmp "$expected_log" "${folder}uninstall.txt" || {
  diff "$expected_log" "${folder}uninstall.txt" || true
  fail "the install log differs"
}
while IFS= read -r line; do
  [ -e "$folder$line" ] || fail "not installed: $line"
done <"$list"
for entry in "$desktop/Gardora.desktop" "$menu/Gardora.desktop" "$menu/Gardora Help.desktop" \
  "$menu/Gardora Home Page.desktop" "$menu/Uninstall Gardora.desktop"; do
  out=$(desktop-file-validate "$entry" 2>&1) || fail "$entry: $out"
  grep -q "error" <<<"$out" && fail "$entry: $out"
  grep -qx "Icon=gardora" "$entry" || fail "$entry does not name the theme icon"
done
cmp "${folder}share/icons/hicolor/48x48/apps/gardora.png" "$icons/hicolor/48x48/apps/gardora.png" ||
  fail "the theme icon is not the installed one"
# The home page entry opens the address as a menu would start it: xdg-open, here a stand-in that
# writes what it was given to a file renamed into place.
mkdir -p "$scratch/stand-ins"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"$0.out.new" && mv "$0.out.new" "$0.out"\n' \
  >"$scratch/stand-ins/xdg-open"
chmod +x "$scratch/stand-ins/xdg-open"
PATH=$scratch/stand-ins:$PATH gio launch "$menu/Gardora Home Page.desktop" ||
  fail "gio launch did not start the home page entry"
for _ in $(seq 1 600); do
  [ -f "$scratch/stand-ins/xdg-open.out" ] && break
  sleep 0.1
done
grep -qx 'https://.*' "$scratch/stand-ins/xdg-open.out" 2>/dev/null ||
  fail "the home page entry did not open an address: $(cat "$scratch/stand-ins/xdg-open.out" 2>&1)"
# The commands on the search path run the installed programs.
[ "$(readlink "$links/gardora")" = "${folder}bin/Gardora" ] || fail "gardora links elsewhere"
PATH=$links:$PATH gardora-report --version >/dev/null || fail "gardora-report does not run from PATH"
[ -x "$desktop/Gardora.desktop" ] || fail "the desktop entry is not executable"
[ -e "${folder}7za" ] && fail "the extractor was left behind"
[ -e "${folder}data.7z" ] && fail "the archive was left behind"

registry=$GARDORA_REGISTRY_DIR/HKEY_LOCAL_MACHINE.ini
for line in "DisplayName=Gardora 1.0" "UninstallString=${folder}uninstall" \
  "DisplayIcon=${folder}bin/Gardora" "Path=${folder}bin" "@=${folder}bin/Gardora"; do
  grep -qxF "$line" "$registry" || fail "registry: no line \"$line\""
done
echo "installed into $folder and started the calendar from there"
