#!/usr/bin/env bash
# As a person would: `brindle 127.0.0.1 PORT` connects at once to a real telnet server;
# text the shell printed is selected with the mouse and pasted back with the middle
# button and with Shift+Insert, and the shell runs what was pasted.
set -euo pipefail
brindle=$1
source "$(dirname "$0")/lib.sh"
start_xvfb
start_connected_brindle "$brindle"
screen=$SCREEN
win=$BRINDLE_WIN

row_of() { grep -n -m 1 -- "$1" "$screen" | cut -d: -f1 | awk '{print $1 - 1}'; }

# A command whose output differs from what was typed: seeing it proves the shell ran it.
xdotool type --delay 20 'echo echo pa$((2*3))ste'
xdotool key Return
wait_until 10 grep -q '^echo pa6ste *$' "$screen" || { cat "$screen"; fail "no output to select"; }
row=$(row_of '^echo pa6ste *$')

# Drag over the output line and a little past its end: the trailing blanks are trimmed.
# shellcheck disable=SC2046
xdotool mousemove --window "$win" $(cell 0 "$row") mousedown 1
# shellcheck disable=SC2046
xdotool mousemove --window "$win" $(cell 20 "$row")
[ -n "${BRINDLE_SCREENSHOT:-}" ] && screenshot "$BRINDLE_SCREENSHOT"
xdotool mouseup 1

# The middle button pastes the selection: the shell runs "echo pa6ste" again.
xdotool click 2
xdotool key Return
count_output() { [ "$(grep -c '^pa6ste *$' "$screen")" -ge "$1" ]; }
wait_until 10 count_output 1 || { cat "$screen"; fail "the middle button pasted nothing the shell ran"; }

# Shift+Insert pastes the clipboard, where the selection went too.
xdotool key shift+Insert Return
wait_until 10 count_output 2 || { cat "$screen"; fail "Shift+Insert pasted nothing the shell ran"; }
exit_brindle
echo "ok"
