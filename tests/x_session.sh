# Shared helpers of the scripts that drive the real setup wizard and uninstaller under X, as a
# user would. Sourced, not run. Every wait has a limit; a wait that runs out returns non-zero (or
# fails the test where it says so) and never passes silently.

# Ends the test with a message.
fail() {
  echo "FAIL: $*"
  exit 1
}

# Points HOME, the XDG folders, the lock folder, the registry and the temporary folder at a
# scratch tree below $1, so a test touches nothing of the machine's.
use_scratch_home() { # scratch
  export HOME=$1/home
  export XDG_DATA_HOME=$HOME/.local/share
  export XDG_CONFIG_HOME=$HOME/.config
  export XDG_CACHE_HOME=$HOME/.cache
  export XDG_RUNTIME_DIR=$1/run
  export GARDORA_REGISTRY_DIR=$1/registry
  export TMPDIR=$1/tmp
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$GARDORA_REGISTRY_DIR" "$TMPDIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# Window titles come out as UTF-8 only under a UTF-8 locale.
visible_window() { # title-regex
  LC_ALL=C.UTF-8 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true
}

# Waits up to timeout seconds (default 60) for a visible window whose title matches the regular
# expression; prints its id.
wait_window() { # title-regex [timeout]
  local id
  for _ in $(seq 1 $((${2:-60} * 10))); do
    id=$(visible_window "$1")
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to timeout seconds (default 60) until no visible window's title matches.
wait_no_window() { # title-regex [timeout]
  for _ in $(seq 1 $((${2:-60} * 10))); do
    [ -z "$(visible_window "$1")" ] && return 0
    sleep 0.1
  done
  return 1
}

# The title of a window, or nothing when it is gone.
window_title() { LC_ALL=C.UTF-8 xdotool getwindowname "$1" 2>/dev/null || true; }

# Waits up to 60 s until window $1's title reads exactly $2; fails the test otherwise.
wait_title() { # window title
  local title
  for _ in $(seq 1 600); do
    title=$(window_title "$1")
    [ "$title" = "$2" ] && return 0
    sleep 0.1
  done
  fail "title is \"$title\", expected \"$2\""
}

# Visible windows of a process, oldest first.
windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null || true; }

# Waits up to timeout seconds (default 60) for a visible window of process $1 (its _NET_WM_PID)
# whose title matches the regular expression $2; prints its id. Another program's window with
# the same title does not count.
wait_window_of() { # pid title-regex [timeout]
  local id
  for _ in $(seq 1 $((${3:-60} * 10))); do
    for id in $(windows_of "$1"); do
      if window_title "$id" | grep -Eq -- "$2"; then
        echo "$id"
        return 0
      fi
    done
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# True where CI is set (tools/test.sh sets it): there a part of a test that cannot run fails the
# test instead of being skipped.
ci_set() {
  case "${CI:-}" in
    "" | 0 | [Ff][Aa][Ll][Ss][Ee]) return 1 ;;
  esac
}

# Waits up to 60 s until process $1 shows exactly $2 visible windows.
wait_windows() { # pid count
  for _ in $(seq 1 600); do
    [ "$(windows_of "$1" | wc -l)" -eq "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# The newest visible window of process $1 other than window $2.
other_window_of() { # pid window
  windows_of "$1" | grep -vx "$2" | tail -n 1
}

# Focuses window $1 and presses the keys that follow.
press() { # window keys...
  local window=$1
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key --clearmodifiers "$@"
}

# Clicks the middle of a rectangle given in the dialog units of the frame (1.5 pixels a unit
# across, 1.625 down).
click_units() { # window x y width height
  xdotool mousemove --window "$1" $((($2 * 2 + $4) * 3 / 4)) $((($3 * 2 + $5) * 13 / 16)) click 1
}

# Waits up to 60 s for a process that is not our child to end.
wait_gone() { # pid
  for _ in $(seq 1 600); do
    [ -d "/proc/$1" ] || return 0
    [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 60 s for child process $1 to end; its exit status goes to $code (255 when it runs
# on).
code=
wait_exit() { # pid
  code=0
  for _ in $(seq 1 600); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    code=255
    return
  fi
  wait "$1" || code=$?
}

# The visible window of a process that runs the program at path; prints "window pid".
find_program_window() { # path [timeout]
  local pid
  for _ in $(seq 1 $((${2:-60} * 10))); do
    for window in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
      pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
      if [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" || true)" = "$1" ]; then
        echo "$window $pid"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# The wizard's frame: the page that follows a key or a click, by its title.
wizard_step() { # frame key next-page-title
  press "$1" "$2"
  wait_window "^Gardora Setup - $3\$" >/dev/null || fail "no page \"$3\" after $2"
}

# Walks the wizard in frame $1 from Welcome to Ready with the defaults of every page but the
# folder, which is typed into the Destination page when given.
wizard_to_ready() { # frame [folder]
  wizard_step "$1" alt+n "License Agreement"
  wizard_step "$1" alt+a "Select Destination Directory"
  if [ -n "${2:-}" ]; then
    click_units "$1" 4 55 258 14 # the folder field
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 20 "$2"
  fi
  wizard_step "$1" alt+n "Select Start Menu Folder and icons"
  wizard_step "$1" alt+n "Ready to install"
}

# Starts the wizard $installer in the folder $scratch; its process goes to $wizard (and into
# $pids for the clean-up), its frame on the Welcome page to $frame.
start_wizard() {
  (cd "$scratch" && exec "$installer") &
  wizard=$!
  pids+=($wizard)
  frame=$(wait_window "^Gardora Setup - Welcome\$") || fail "the wizard did not open"
}
