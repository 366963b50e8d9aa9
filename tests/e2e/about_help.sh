#!/usr/bin/env bash
# The real program under a real X server: F1 shows the help file placed beside the
# program, and Help > About opens the About box, which Esc and Enter close, giving the
# main window back its input.
set -euo pipefail
brindle=$1
source "$(dirname "$0")/lib.sh"
start_xvfb
start_brindle "$brindle"
main=$BRINDLE_WIN
shots=${BRINDLE_SCREENSHOT_DIR:-}

# No window manager here: nothing hands the main window the keyboard unless we do.
xdotool windowfocus --sync "$main"
xdotool key F1
wait_until 10 xdotool search --name '^Brindle Help$' || fail "F1 showed no help window"
help=$(xdotool search --name '^Brindle Help$' | head -n 1)
# Screenshots for a person to look at (BRINDLE_SCREENSHOT_DIR).
[ -n "$shots" ] && screenshot "$shots/help.png"
xdotool windowmove "$help" 400 300

about_open() { xwininfo -root -tree | grep -q ' 281x353+'; }
# The About box has no title to find it by: its size tells it.
about_window() { printf '%d' "$(xwininfo -root -tree | awk '/ 281x353\+/{print $1; exit}')"; }
about_has_keyboard() { focus_on "$(about_window)"; }
visible_windows() { xdotool search --onlyvisible --class brindle 2>/dev/null | wc -l; }
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }
open_about() {
  # Qt may not have made the window active yet when the first key arrives, and then
  # Alt+H opens nothing; and a menu that has just appeared may not hold the keyboard
  # yet, and then "a" goes past it. Wait for each, and try again from the start.
  local attempt before opened=0
  for attempt in 1 2 3; do
    xdotool windowfocus --sync "$main"
    wait_until 5 focus_on "$main" || continue
    before=$(visible_windows)
    xdotool key alt+h
    wait_until 3 more_windows_than "$before" || continue
    opened=1
    xdotool key a
    # Esc and Enter below reach the box only once it holds the keyboard.
    wait_until 5 about_open && wait_until 5 about_has_keyboard && return 0
    xdotool key Escape
  done
  [ $opened -eq 1 ] || fail "Alt+H opened no Help menu"
  fail "Help > About opened no About box"
}

open_about
[ -n "$shots" ] && screenshot "$shots/about.png"
xdotool key Escape
wait_until 5 bash -c '! xwininfo -root -tree | grep -q " 281x353+"' || fail "Esc did not close the About box"

# The main window takes input again: the About box opens a second time.
open_about
xdotool key Return
wait_until 5 bash -c '! xwininfo -root -tree | grep -q " 281x353+"' || fail "Enter did not close the About box"
exit_brindle
echo "ok"
