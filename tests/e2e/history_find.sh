#!/usr/bin/env bash
# As a person would, against a real telnet server: `seq 5000` scrolls nearly all of
# its lines off the screen; the mouse wheel scrolls back until "1" shows; Edit > Find
# finds "4711" in the history; that line is selected with the mouse, the find bar
# closed, and the line pasted back to the shell, which runs it. The window keeps its
# size throughout.
set -euo pipefail
brindle=$1
source "$(dirname "$0")/lib.sh"
start_xvfb
start_connected_brindle "$brindle"
screen=$SCREEN
win=$BRINDLE_WIN
size() { xwininfo -id "$win" | awk '/Width:|Height:/{printf "%s ", $2}'; }
size_before=$(size)

# The rows of the view, and the lines the program adds below the status panels.
view_has() { head -n 25 "$screen" | grep -q -- "$1"; }
dump_has() { grep -q -- "$1" "$screen"; }

xdotool type --delay 20 'seq 5000'
xdotool key Return
wait_until 60 view_has '^5000 *$' || { cat "$screen"; fail "seq 5000 did not end"; }

row_of() { head -n 25 "$screen" | grep -n -m 1 -- "$1" | cut -d: -f1 | awk '{print $1 - 1}'; }

# Back to the first line with the wheel, three lines a notch: more notches than
# needed, since the view stops at the oldest line.
# shellcheck disable=SC2046
xdotool mousemove --window "$win" $(cell 40 12)
xdotool click --repeat 1800 --delay 1 4
wait_until 60 view_has '^1 *$' || { cat "$screen"; fail "the wheel did not scroll back to the first line"; }
dump_has '^\[Below\] ' || { cat "$screen"; fail "no lines below the view scrolled back"; }
[ "$(size)" = "$size_before" ] || fail "the window changed size: $size_before to $(size)"
[ -n "${BRINDLE_SCREENSHOT:-}" ] && screenshot "${BRINDLE_SCREENSHOT%.png}-scrolled.png"
below=$(grep '^\[Below\] ' "$screen")

# Edit > Find: the view moves to the one match.
xdotool key ctrl+shift+f
xdotool type --delay 50 '4711'
wait_until 20 dump_has '^\[Find\] 1 of 1$' || { cat "$screen"; fail "find did not find 4711 once"; }
wait_until 10 view_has '^4711 *$' || { cat "$screen"; fail "the view did not move to 4711"; }
[ "$(size)" = "$size_before" ] || fail "the window changed size with the find bar open"
[ -n "${BRINDLE_SCREENSHOT:-}" ] && screenshot "${BRINDLE_SCREENSHOT%.png}-find.png"

# Select the history line: the click gives the keyboard back to the window.
row=$(row_of '^4711 *$')
# shellcheck disable=SC2046
xdotool mousemove --window "$win" $(cell 0 "$row") mousedown 1
# shellcheck disable=SC2046
xdotool mousemove --window "$win" $(cell 20 "$row")
xdotool mouseup 1

# Escape in the find bar closes it and puts the view back on the first lines.
xdotool key ctrl+shift+f Escape
wait_until 10 bash -c "! grep -q '^\[Find\]' '$screen'" || { cat "$screen"; fail "Escape did not close the find bar"; }
wait_until 10 grep -qxF "$below" "$screen" || { cat "$screen"; fail "Escape did not put the view back ($below)"; }

# Typing returns the view to the screen; the middle button pastes the selected line.
xdotool type --delay 20 'echo x'
wait_until 10 bash -c "! grep -q '^\[Below\]' '$screen'" || { cat "$screen"; fail "typing did not return the view"; }
xdotool click 2
xdotool key Return
wait_until 10 view_has '^x4711 *$' || { cat "$screen"; fail "the pasted history line did not reach the shell"; }
exit_brindle
echo "ok"
