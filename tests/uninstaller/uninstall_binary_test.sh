#!/usr/bin/env bash
# Drives the real `uninstall` as a user would, with keys under X: Cancel leaves a fake
# installation whole; under a Ukrainian locale the dialog is Russian, Next with the calendar
# running shows the notice and removes nothing, and once the calendar has ended Next removes the
# installation, its desktop entry and its registry keys, leaving the user's own file beside it.
set -euo pipefail
build=$1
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
mkdir -p "$HOME/Desktop" "$XDG_DATA_HOME"
parent="$scratch/Мои программы"
dest="$parent/Gardora 1.0/"
uninstall_key='SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Gardora'
status=0
fail() { echo "FAIL: $*"; status=1; }

install_fake() {
  mkdir -p "$dest/bin"
  echo payload >"$dest/bin/Gardora"
  cp "$build/bin/uninstall" "$dest/uninstall"
  echo '[Desktop Entry]' >"$HOME/Desktop/Gardora.desktop"
  printf 'bin\r\nbin/Gardora\r\nuninstall\r\nuninstall.txt\r\n%s\r\n%s\r\n' \
    "$dest" "$HOME/Desktop/Gardora.desktop" >"$dest/uninstall.txt"
  printf '[%s]\nDisplayName=Gardora 1.0\nUninstallString=%suninstall\n' \
    "$uninstall_key" "$dest" >"$GARDORA_REGISTRY_DIR/HKEY_LOCAL_MACHINE.ini"
  echo "the user's" >"$parent/beside.txt"
}

installed_whole() {
  [ -f "$dest/uninstall.txt" ] && [ -f "$dest/bin/Gardora" ] &&
    [ -f "$HOME/Desktop/Gardora.desktop" ] &&
    grep -qF "[$uninstall_key]" "$GARDORA_REGISTRY_DIR/HKEY_LOCAL_MACHINE.ini"
}

# 1. Cancel removes nothing.
install_fake
LC_ALL=en_US.UTF-8 "$dest/uninstall" &
pid=$!
pids+=($pid)
wait_windows $pid 1 || fail "no dialog"
dialog=$(windows_of $pid | head -1)
[ "$(LC_ALL=C.UTF-8 xdotool getwindowname "$dialog")" = "Uninstall Gardora 1.0" ] ||
  fail "English caption"
press "$dialog" alt+a
wait_exit $pid
[ "$code" = 0 ] || fail "Cancel did not end with 0 but $code"
installed_whole || fail "Cancel removed something"

# 2. Ukrainian locale, calendar running: the notice, nothing removed, then the removal.
# A stand-in calendar holds the lock; it says "held" once it does.
"$build/tests/hold_instance_lock" MutexGardora >"$scratch/held" &
holder=$!
pids+=($holder)
for _ in $(seq 1 300); do
  grep -qx held "$scratch/held" && break
  sleep 0.1
done
grep -qx held "$scratch/held" || fail "the stand-in calendar did not take the lock"
LC_ALL=uk_UA.UTF-8 LANG=uk_UA.UTF-8 "$dest/uninstall" &
pid=$!
pids+=($pid)
wait_windows $pid 1 || fail "no dialog"
dialog=$(windows_of $pid | head -1)
[ "$(LC_ALL=C.UTF-8 xdotool getwindowname "$dialog")" = "Удаление Gardora 1.0" ] ||
  fail "a Ukrainian locale must show the Russian caption"
press "$dialog" Return
wait_windows $pid 2 || fail "no notice while the calendar runs"
notice=$(other_window_of $pid "$dialog")
installed_whole || fail "removed something while the calendar runs"
press "$notice" Escape
wait_windows $pid 1 || fail "Cancel on the notice did not return to the dialog"
installed_whole || fail "removed something after Cancel on the notice"

kill $holder
wait $holder 2>/dev/null || true
press "$dialog" Return
wait_windows $pid 2 || fail "no result message"
[ -e "$dest" ] && fail "the installation folder stayed"
[ -e "$HOME/Desktop/Gardora.desktop" ] && fail "the desktop entry stayed"
grep -qF "[$uninstall_key]" "$GARDORA_REGISTRY_DIR/HKEY_LOCAL_MACHINE.ini" &&
  fail "the uninstall key stayed"
[ -f "$parent/beside.txt" ] || fail "the user's file beside the installation went"
result=$(other_window_of $pid "$dialog")
press "$result" Return
wait_exit $pid
[ "$code" = 0 ] || fail "Next did not end with 0 but $code"
# The clean-up script removes its own private folder. It runs at the lowest priority, so on a
# busy machine it may take a while: up to 180 s.
for _ in $(seq 1 1800); do
  [ -z "$(ls -A "$TMPDIR")" ] && break
  sleep 0.1
done
[ -z "$(ls -A "$TMPDIR")" ] || fail "the clean-up script left $(ls "$TMPDIR")"
exit $status
