#!/usr/bin/env bash
# The real `uninstall` removing an installation whose log has two million lines (most name
# paths that do not exist, a few name real files): after Next the dialog shows its progress and
# keeps painting itself while the removal runs, the close box does not cut the removal short,
# and the end is the same as for a small log: everything gone, registry entry included, the
# result message, exit status 0.
set -euo pipefail
build=$1
[ -n "${DISPLAY:-}" ] || { echo "needs a display (the test command runs under xvfb-run)"; exit 1; }

scratch=$(mktemp -d)
pids=()
stopped=
cleanup() {
  [ -n "$stopped" ] && kill -CONT "$stopped" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

. "$(dirname "$0")/../x_session.sh"
use_scratch_home "$scratch"
dest="$scratch/Gardora/"
uninstall_key='SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Gardora'
# The rows of the template down to its buttons (132 + 23 pixels and a little): the progress strip
# opens below them.
template_rows=158

mkdir -p "$dest/bin" "$dest/real"
echo payload >"$dest/bin/Gardora"
cp "$build/bin/uninstall" "$dest/uninstall"
{
  printf 'bin\nbin/Gardora\nreal\n'
  for part in 1 2 3 4; do
    seq -f "gone/$part/f%07.0f" 1 500000
    printf 'real/file%s.txt\n' "$part"
  done
  printf 'uninstall\nuninstall.txt\n%s\n' "$dest"
} >"$dest/uninstall.txt"
for part in 1 2 3 4; do echo "the installation's" >"$dest/real/file$part.txt"; done
lines=$(wc -l <"$dest/uninstall.txt")
[ "$lines" -ge 2000000 ] || fail "the log has only $lines lines"
printf '[%s]\nDisplayName=Gardora 1.0\nUninstallString=%suninstall\n' \
  "$uninstall_key" "$dest" >"$GARDORA_REGISTRY_DIR/HKEY_LOCAL_MACHINE.ini"

LC_ALL=en_US.UTF-8 "$dest/uninstall" &
pid=$!
pids+=($pid)
wait_windows $pid 1 || fail "no dialog"
dialog=$(windows_of $pid | head -1)
wait_title "$dialog" "Uninstall Gardora 1.0"
height() { xdotool getwindowgeometry --shell "$dialog" | sed -n 's/^HEIGHT=//p'; }
template_height=$(height)

# A stopped program cannot paint: the check below sees only the program's own redraws.
kill -STOP $pid
stopped=$pid
"$build/tests/watch_redraw" uncovered "$dialog" $template_rows || fail "the redraw check is blind"
kill -CONT $pid
stopped=

press "$dialog" Return
# The progress strip opens below the buttons.
for _ in $(seq 1 600); do
  [ "$(height)" -gt "$template_height" ] && break
  sleep 0.1
done
[ "$(height)" -gt "$template_height" ] || fail "no progress shown after Next"
# The close box now waits for the end of the removal.
"$build/tests/close_windows" $pid || fail "no window to close"
"$build/tests/watch_redraw" while "$dialog" $template_rows "$dest/uninstall.txt" 120 ||
  fail "the window did not keep answering during the removal"

# The result message; a loaded machine may take minutes for the whole log.
for _ in $(seq 1 6000); do
  [ "$(windows_of $pid | wc -l)" -eq 2 ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
[ "$(windows_of $pid | wc -l)" -eq 2 ] || fail "no result message"
[ -e "$dest" ] && fail "the installation stayed: $(ls -A "$dest" | head)"
grep -qF "[$uninstall_key]" "$GARDORA_REGISTRY_DIR/HKEY_LOCAL_MACHINE.ini" &&
  fail "the uninstall key stayed"
result=$(other_window_of $pid "$dialog")
press "$result" Return
wait_exit $pid
[ "$code" = 0 ] || fail "the uninstaller ended with $code"
exit 0
