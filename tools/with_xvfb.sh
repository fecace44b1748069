#!/usr/bin/env bash
# Runs a command on a private Xvfb display that already answers when the command starts, then
# stops the display. When Xvfb cannot start, prints its own error output and exits non-zero.
# Usage: tools/with_xvfb.sh WIDTHxHEIGHTxDEPTH command [arguments...]
# GARDORA_XVFB_TIMEOUT_S (default 60) bounds the wait for the display on a loaded machine.
set -euo pipefail
screen=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/gardora-xvfb.XXXXXX")
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_server EXIT

# Only holders of the cookie may connect, as with xvfb-run. The server takes every entry of its
# file whatever the display number, so the number can be chosen by the server itself.
cookie=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
: >"$work/server.auth"
: >"$work/client.auth"
xauth -q -f "$work/server.auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"

# -displayfd: the server picks a free display and writes its number once it accepts clients.
# -noreset: by default the server resets when its last client leaves, and a program that connects
# during that reset (the next test, slowed by a busy machine) is told the display cannot be opened.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -auth "$work/server.auth" \
  3>"$work/display" 2>"$work/xvfb.log" &
server_pid=$!

limit_s=${GARDORA_XVFB_TIMEOUT_S:-60}
deadline=$((SECONDS + limit_s))
number=
while :; do
  if grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then
    number=$(head -n 1 "$work/display")
    break
  fi
  if ! kill -0 "$server_pid" 2>/dev/null; then
    break
  fi
  if [ $SECONDS -ge $deadline ]; then
    break
  fi
  sleep 0.05
done

fail() {
  echo "with_xvfb: $1" >&2
  cat "$work/xvfb.log" >&2
  exit 1
}
[ -n "$number" ] || fail "Xvfb could not start a display:"

export DISPLAY=:$number
export XAUTHORITY=$work/client.auth
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
until xdpyinfo >/dev/null 2>&1; do
  kill -0 "$server_pid" 2>/dev/null || fail "Xvfb ended before its display answered:"
  [ $SECONDS -lt $deadline ] || fail "the display $DISPLAY did not answer within $limit_s s:"
  sleep 0.05
done

status=0
"$@" || status=$?
exit $status
