# Shared by the end-to-end scripts: a private X server and process cleanup.
# Source it, then call start_xvfb; everything started with track_pid is stopped at exit.

_e2e_pids=()
track_pid() { _e2e_pids+=("$1"); }
_e2e_cleanup() {
  local status=$? pid report
  for pid in "${_e2e_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${_e2e_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # Whatever the script found, a sanitizer report of a program it ran fails it.
  for report in "$E2E_TMP"/sanitizer.*; do
    [ -e "$report" ] || continue
    echo "FAIL: sanitizer report from $(basename "$report"):" >&2
    cat "$report" >&2
    status=1
  done
  [ -n "${E2E_TMP:-}" ] && rm -rf "$E2E_TMP"
  exit "$status"
}
trap _e2e_cleanup EXIT
E2E_TMP=$(mktemp -d)
# The program keeps a person's choices in $XDG_CONFIG_HOME/Brindle: a script's runs
# start from none of them and leave the person's own alone.
export XDG_CONFIG_HOME="$E2E_TMP/config"
mkdir -p "$XDG_CONFIG_HOME"

# The test build carries AddressSanitizer and UndefinedBehaviorSanitizer. The first
# report ends the program, and goes to a file that fails the script at its end, even
# where the script never looks at the program's output.
_e2e_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}halt_on_error=1:abort_on_error=1:detect_leaks=1:log_path=$E2E_TMP/sanitizer"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1:log_path=$E2E_TMP/sanitizer"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$_e2e_root/tools/lsan.supp:print_suppressions=0"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Polls a command until it succeeds or the seconds run out.
wait_until() {
  local seconds=$1; shift
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

# Starts Xvfb on a free display and exports DISPLAY. Xvfb picks the display itself
# (-displayfd), so runs in parallel never race for the same number. E2E_SCREEN sets
# its size (1024x768x24).
start_xvfb() {
  command -v Xvfb >/dev/null || fail "Xvfb is not installed (tools/deps.sh test installs it)"
  local fifo=$E2E_TMP/displayfd n
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1024x768x24}" -nolisten tcp 3>"$fifo" >"$E2E_TMP/xvfb.log" 2>&1 &
  track_pid $!
  read -r -t 15 n <"$fifo" || fail "could not start Xvfb: $(cat "$E2E_TMP/xvfb.log")"
  export DISPLAY=":$n"
  # Xvfb names its display once it listens; a client that connects at once was still
  # refused now and then (a program started right after found no display :0).
  wait_until 15 xdotool getdisplaygeometry ||
    fail "Xvfb on $DISPLAY takes no connections: $(cat "$E2E_TMP/xvfb.log")"
  export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
}

# Keeps a picture of the whole screen in FILE, for a person to look at: once two
# captures in a row are alike, the program has painted what it was asked to. A screen
# that never settles (a blinking cursor caught twice) is kept as last seen.
screenshot() {
  local out=$1 previous=$E2E_TMP/shot-previous.ppm current=$E2E_TMP/shot-current.ppm
  local end=$((SECONDS + 10))
  import -window root "$previous"
  while :; do
    import -window root "$current"
    cmp -s "$previous" "$current" && break
    [ $SECONDS -ge $end ] && break
    mv "$current" "$previous"
  done
  convert "$current" "$out"
}

# Whether the X window with this id has the keyboard focus.
focus_on() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# A free TCP port on 127.0.0.1.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Starts a telnet server (see start-peer.sh) on a free port; sets PEER_PORT.
start_peer() {
  PEER_PORT=$(free_port)
  "$(dirname "${BASH_SOURCE[0]}")/start-peer.sh" "$1" "$PEER_PORT" >"$E2E_TMP/peer-$1.log" 2>&1 &
  track_pid $!
  wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$PEER_PORT" || fail "$1 telnet server did not start"
}

# Starts the program under test in the background; sets BRINDLE_PID and BRINDLE_WIN
# once its main window is there. Extra environment may come before the path
# (VAR=value ...).
start_brindle() {
  local attempt arg
  # A screen dump left by the run before would answer a wait for this run's first.
  for arg in "$@"; do
    case $arg in BRINDLE_SCREEN_DUMP=*) rm -f "${arg#BRINDLE_SCREEN_DUMP=}" ;; esac
  done
  for attempt in 1 2 3; do
    env "$@" >"$E2E_TMP/brindle.log" 2>&1 &
    BRINDLE_PID=$!
    track_pid "$BRINDLE_PID"
    # Only the window shown: Qt also makes an unmapped one of the same name, which a
    # window manager may list first.
    wait_until 15 _brindle_shown_or_ended || true
    _brindle_shown && break
    # Now and then, on a busy machine, the X server refused the program's connection
    # although a client had connected to it just before ("could not connect to
    # display"). That is the server's doing, not the program's: start it again. Any
    # other way of not showing the window fails the test.
    if _ended "$BRINDLE_PID" && grep -q 'could not connect to display' "$E2E_TMP/brindle.log" &&
      [ "$attempt" -lt 3 ]; then
      echo "note: the X server refused the program's connection; starting it again" >&2
      continue
    fi
    fail "no window named Brindle appeared; the program wrote: $(tail -n 20 "$E2E_TMP/brindle.log")
Xvfb wrote: $(tail -n 20 "$E2E_TMP/xvfb.log")"
  done
  BRINDLE_WIN=$(xdotool search --onlyvisible --name '^Brindle$' | head -n 1)
}

_brindle_shown() { xdotool search --onlyvisible --name '^Brindle$' >/dev/null 2>&1; }
_brindle_shown_or_ended() { _brindle_shown || _ended "$BRINDLE_PID"; }

_brindle_windows() { xdotool search --onlyvisible --class brindle 2>/dev/null | wc -l; }
_more_brindle_windows() { [ "$(_brindle_windows)" -gt "$1" ]; }

# A child that has ended stays a zombie until waited for; kill -0 still finds it.
_ended() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 0
  [[ $state == Z* ]]
}

# Opens the main window's Connect menu with Alt+C; status 1 when it did not open. Sets
# MENU_WINDOWS to the program's windows with the menu open.
open_connect_menu() {
  local before
  # The menu opens only once the window holds the keyboard.
  xdotool windowfocus --sync "$BRINDLE_WIN" 2>/dev/null || true
  wait_until 5 focus_on "$BRINDLE_WIN" || return 1
  before=$(_brindle_windows)
  xdotool key alt+c
  wait_until 3 _more_brindle_windows "$before" || return 1
  MENU_WINDOWS=$((before + 1))
}

# Ends the program as a person does, with Connect > Exit, so that it runs to its end
# and the leak check at exit runs too; fails unless it ends, and ends cleanly.
exit_brindle() {
  local attempt
  for attempt in 1 2 3; do
    open_connect_menu || continue
    # Exit is the last item of the Connect menu, one Up away.
    xdotool key Up Return
    wait_until 20 _ended "$BRINDLE_PID" && break
  done
  _ended "$BRINDLE_PID" || fail "Connect > Exit did not end the program"
  local status=0
  wait "$BRINDLE_PID" || status=$?
  [ "$status" -eq 0 ] || { cat "$E2E_TMP/brindle.log" >&2; fail "the program ended with status $status"; }
}

# Starts the program connected at once to busybox telnetd, as `brindle 127.0.0.1 PORT`
# does, and returns once the shell's prompt shows. Sets SCREEN (the file that holds
# what the window shows), BRINDLE_PID and BRINDLE_WIN; cell then places the pointer.
start_connected_brindle() {
  local brindle=$1 height
  start_peer busybox
  SCREEN=$E2E_TMP/screen.txt
  start_brindle BRINDLE_SCREEN_DUMP="$SCREEN" "$brindle" 127.0.0.1 "$PEER_PORT"
  xdotool windowfocus --sync "$BRINDLE_WIN"
  wait_until 10 grep -qx '\[Mode\] Connected' "$SCREEN" || { cat "$SCREEN"; fail "the command line did not connect"; }
  wait_until 10 bash -c "head -n 25 '$SCREEN' | grep -q '[^ ]'" || { cat "$SCREEN"; fail "no prompt"; }
  # The screen's rows start below the menu bar: the window is 400 pixels of cells, the
  # menu bar above and a 20-pixel status bar below.
  height=$(xwininfo -id "$BRINDLE_WIN" | awk '/Height:/{print $2}')
  _cells_top=$((height - 400 - 20))
}

# The middle of the cell at column $1, row $2, in window coordinates.
cell() { echo $(($1 * 8 + 4)) $((_cells_top + $2 * 16 + 8)); }
