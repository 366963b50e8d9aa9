#!/usr/bin/env bash
# As a person would: in the real program under Xvfb, Ctrl+R opens the Remote host
# dialog, a host, Tab, a port and Enter connect to a real telnet server on 127.0.0.1,
# and a command typed into the shell behind it shows its output on the screen.
set -euo pipefail
brindle=$1
source "$(dirname "$0")/lib.sh"
start_xvfb
start_peer busybox

# The program keeps this file holding its screen and status bar (a test-only hook).
screen=$E2E_TMP/screen.txt
start_brindle BRINDLE_SCREEN_DUMP="$screen" "$brindle"
win=$BRINDLE_WIN
# No window manager here to give the new window the keyboard, as a desktop would.
xdotool windowfocus --sync "$win"
wait_until 10 test -s "$screen" || fail "no screen dump"

shows() { grep -q -- "$1" "$screen"; }
# BRINDLE_SCREENSHOT=path.png keeps pictures of the dialog and of the session.
shots=${BRINDLE_SCREENSHOT:-}
shot() { if [ -n "$shots" ]; then screenshot "$1"; fi; }

dialog_open() { xdotool search --name '^Remote host$'; }

# Qt may not have taken the keyboard focus in yet when the first key arrives; a
# second Ctrl+R brings the same dialog forward, so pressing it again is harmless.
for attempt in 1 2 3; do
  xdotool key ctrl+r
  wait_until 3 dialog_open && break
done
dialog_open >/dev/null || fail "Ctrl+R opened no Remote host dialog"
dialog=$(dialog_open | head -n 1)
wait_until 10 focus_on "$dialog" || fail "the dialog did not take the keyboard"
xdotool type --delay 20 127.0.0.1
xdotool key Tab
xdotool type --delay 20 "$PEER_PORT"
shot "${shots%.png}-dialog.png"
xdotool key Return

wait_until 10 shows '^\[Mode\] Connected$' || { cat "$screen"; fail "not connected"; }
wait_until 10 bash -c "! xdotool search --name '^Remote host\$'" || fail "the dialog stayed open"
# Without a window manager nobody gives the keyboard back to the main window.
xdotool windowfocus --sync "$win"
# The shell's prompt: the first text on the screen.
wait_until 10 bash -c "head -n 25 '$screen' | grep -q '[^ ]'" || { cat "$screen"; fail "no prompt"; }

# The output differs from the command line, so seeing it means the shell ran it.
xdotool type --delay 20 'echo $((6*7))'
xdotool key Return
wait_until 10 grep -qx '42 *' "$screen" || { cat "$screen"; fail "the command's output did not appear"; }
shows 'echo \$((6\*7))' || { cat "$screen"; fail "the typed command was not echoed by the host"; }
shot "$shots"
exit_brindle
echo "ok"
