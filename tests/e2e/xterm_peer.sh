#!/usr/bin/env bash
# By hand, not part of the tests: the scenarios of xterm_programs.sh (real programs
# over telnet: bash, vim, less, htop, mc, dialog, tmux) in xterm itself, 80 by 24,
# TERM=xterm-256color, in UTF-8, with screenshots to hold beside Brindle's.
#   tests/e2e/xterm_peer.sh [--shots DIR] [SCENARIO...]
#     --shots DIR  keep DIR/xterm-SCENARIO-STEP.png (as BRINDLE_SCREENSHOT=DIR does)
#     SCENARIO     prompt vim less htop mc dialog tmux (default: all, in that order)
# The telnet client in the xterm is `telnet` where one is installed, else busybox's,
# else socat (then with no telnet negotiation: TERM and the window size stay unset).
# xterm's screen is read through its print-immediate action, bound to Ctrl+Shift+F12.
set -euo pipefail
while [ $# -gt 0 ]; do
  case "$1" in
    --shots) export BRINDLE_SCREENSHOT=$2; shift 2 ;;
    -*) echo "usage: xterm_peer.sh [--shots DIR] [SCENARIO...]" >&2; exit 2 ;;
    *) break ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/xterm_scenarios.sh"
command -v xterm >/dev/null || fail "xterm is not installed (tools/deps.sh test installs it)"
export TERMINAL_SIDE=xterm  # names the screenshots
if [ -n "${BRINDLE_SCREENSHOT:-}" ]; then
  BRINDLE_SCREENSHOT=$(mkdir -p "$BRINDLE_SCREENSHOT" && cd "$BRINDLE_SCREENSHOT" && pwd)
fi

start_xvfb
start_program_host
if command -v telnet >/dev/null; then
  client=(telnet 127.0.0.1 "$PEER_PORT")
elif busybox --list 2>/dev/null | grep -qx telnet; then
  client=(busybox telnet 127.0.0.1 "$PEER_PORT")
else
  client=(socat "-,raw,echo=0" "TCP:127.0.0.1:$PEER_PORT")
fi

XTERM_ROWS=24
prints=$E2E_TMP/xterm-prints
mkdir -p "$prints"
# xterm's defaults otherwise (black on white, its palette); DejaVu Sans Mono as Brindle.
_xterm_shown() { xdotool search --onlyvisible --pid "$XTERM_PID" >/dev/null 2>&1; }
_xterm_shown_or_ended() { _xterm_shown || _ended "$XTERM_PID"; }
for attempt in 1 2 3; do
  LC_ALL=C.UTF-8 xterm -u8 -tn xterm-256color -geometry "80x$XTERM_ROWS+0+0" \
    -fa 'DejaVu Sans Mono' -fs 10 -title xterm-peer \
    -xrm 'XTerm*VT100.translations: #override Ctrl Shift<Key>F12: print-immediate()' \
    -xrm "XTerm*printFileImmediate: $prints/screen-" -xrm 'XTerm*printOptsImmediate: 9' \
    -e "${client[@]}" >"$E2E_TMP/xterm.log" 2>&1 &
  XTERM_PID=$!
  track_pid "$XTERM_PID"
  wait_until 20 _xterm_shown_or_ended || true
  _xterm_shown && break
  # As start_brindle in lib.sh: a busy X server now and then refuses a new client.
  if grep -q "Can't open display" "$E2E_TMP/xterm.log" && [ "$attempt" -lt 3 ]; then continue; fi
  fail "no xterm window appeared: $(cat "$E2E_TMP/xterm.log")"
done
XTERM_WIN=$(xdotool search --onlyvisible --pid "$XTERM_PID" | head -n 1)

focus_terminal() {
  focus_on "$XTERM_WIN" || xdotool windowfocus --sync "$XTERM_WIN" 2>/dev/null || true
}

# The screen as xterm's print-immediate writes it: the saved lines, then the screen in
# view (the alternate one while it is up), a row a line.
_printed() { local f; for f in "$prints"/screen-*; do [ -s "$f" ] && return 0; done; return 1; }
screen_rows() {
  rm -f "$prints"/screen-*
  focus_terminal
  xdotool key ctrl+shift+F12
  wait_until 10 _printed || fail "xterm did not print its screen"
  tail -q -n "$XTERM_ROWS" "$prints"/screen-*
}

run_scenarios "$@"
echo "ok"
