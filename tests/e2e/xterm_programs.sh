#!/usr/bin/env bash
# Real programs in Brindle's xterm emulation, as a person uses them: `brindle
# --emulation xterm 127.0.0.1 PORT` (80 by 24 at the start, TERM=xterm-256color on the
# host) against inetutils telnetd running bash, then the scenarios of
# xterm_scenarios.sh: the prompt after output, vim, less, htop, mc, dialog and tmux.
#   xterm_programs.sh BRINDLE [SCENARIO...]
# BRINDLE_SCREENSHOT=DIR keeps DIR/brindle-SCENARIO-STEP.png; xterm_peer.sh --shots DIR
# takes xterm's of the same steps, to hold side by side.
set -euo pipefail
brindle=${1:?usage: xterm_programs.sh BRINDLE [SCENARIO...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/xterm_scenarios.sh"
export TERMINAL_SIDE=brindle  # names the screenshots
if [ -n "${BRINDLE_SCREENSHOT:-}" ]; then
  BRINDLE_SCREENSHOT=$(mkdir -p "$BRINDLE_SCREENSHOT" && cd "$BRINDLE_SCREENSHOT" && pwd)
fi

# Before anything starts: a program that does not know the option says so with its
# usage (status 2) even without a display; one that knows it stops at the display.
status=0
probe=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$brindle" --emulation xterm \
  127.0.0.1 1 2>&1) || status=$?
if [ "$status" -eq 2 ]; then
  fail "this brindle does not take --emulation xterm, which these scenarios need; it said:
$probe"
fi

start_xvfb
start_program_host
SCREEN=$E2E_TMP/screen.txt
start_brindle BRINDLE_SCREEN_DUMP="$SCREEN" "$brindle" --emulation xterm 127.0.0.1 "$PEER_PORT"

focus_terminal() {
  focus_on "$BRINDLE_WIN" || xdotool windowfocus --sync "$BRINDLE_WIN" 2>/dev/null || true
}
# The screen's rows are the dump's lines before the first status line ("[Mode] ...").
screen_rows() {
  [ -f "$SCREEN" ] || return 0
  awk '/^\[[A-Z][A-Za-z]*\] / { exit } { print }' "$SCREEN"
}

wait_until 30 grep -qx '\[Mode\] Connected' "$SCREEN" ||
  { cat "$SCREEN" 2>/dev/null; fail "the program did not connect"; }
SCENARIO=start
_rows_are() { [ "$(screen_rows | wc -l)" -eq "$1" ]; }
expect_that "the screen does not have 24 rows at the start" _rows_are 24
type_line 'echo "$TERM"'
expect '^xterm-256color *$' "the host's TERM is not xterm-256color"

run_scenarios "$@"

# In xterm the keys go to the host, Alt+C among them: Connect > Exit is taken with the
# mouse, Connect being the menu bar's first title (File shows none).
type_line exit
wait_until 30 grep -qx '\[Mode\] Closed' "$SCREEN" || fail "exit did not close the connection"
for _ in 1 2 3; do
  before=$(_brindle_windows)
  xdotool mousemove --window "$BRINDLE_WIN" 12 10 click 1
  wait_until 5 _more_brindle_windows "$before" || continue
  # Exit is the last item, one Up away.
  xdotool key --delay 100 Up Return
  wait_until 20 _ended "$BRINDLE_PID" && break
done
_ended "$BRINDLE_PID" || fail "Connect > Exit did not end the program"
status=0
wait "$BRINDLE_PID" || status=$?
[ "$status" -eq 0 ] ||
  { cat "$E2E_TMP/brindle.log" >&2; fail "the program ended with status $status"; }
echo "ok"
