#!/usr/bin/env bash
# As a person would, once with no window manager and once under openbox: the Remote
# host dialog's port field is clicked with the mouse and a port typed into it replaces
# "23"; then F1, Ctrl+R and Ctrl+D run Help, Remote host and Disconnect and the host
# never receives them as bytes (4, 18, ESC O P), while the letters typed around them
# arrive. Right after the dialog closes the window system may not have made the main
# window active, which is when Qt's own shortcuts do not fire.
set -euo pipefail
brindle=$1
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
start_xvfb

dialog_open() { xdotool search --onlyvisible --name '^Remote host$'; }
help_open() { xdotool search --onlyvisible --name '^Brindle Help$'; }
shows() { grep -q -- "$1" "$screen"; }
received() { [ "$(cat "$record" 2>/dev/null)" = "$1" ]; }
# Gives the main window the keyboard: a window manager activates it, without one the
# input focus is set directly, as a click would leave it.
focus_main() {
  if [ "$wm" = openbox ]; then
    xdotool windowactivate --sync "$win" 2>/dev/null || true
  else
    xdotool windowfocus --sync "$win"
  fi
  wait_until 5 focus_on "$win"
}
# Keys reach the main window while the window system has not made it active: without
# a window manager the focus is left on the root window when a dialog closes, and the
# X server hands keys to the window under the pointer. A window manager activates it.
keys_to_main() {
  if [ "$wm" = openbox ]; then
    focus_main
  else
    xdotool windowfocus "$(xwininfo -root | awk '/Window id:/{print $4}')"
    xdotool mousemove --window "$win" 320 200
  fi
}
# Positions in the dialog's client area, in pixels (15 twips each).
click_in_dialog() { xdotool mousemove --window "$dialog" "$1" "$2" click 1; }

run() {
  wm=$1
  # Each run a first start: the hosts of the run before are not offered.
  export XDG_CONFIG_HOME="$E2E_TMP/config-$wm"
  mkdir -p "$XDG_CONFIG_HOME"
  local wm_pid=""
  if [ "$wm" = openbox ]; then
    command -v openbox >/dev/null || fail "openbox is not installed (tools/deps.sh test installs it)"
    openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
    wm_pid=$!
    track_pid "$wm_pid"
    wait_until 10 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window" || fail "openbox did not start"
  fi
  port=$(free_port)
  record=$E2E_TMP/received-$wm
  : >"$record"
  python3 "$here/recording_host.py" "$port" "$record" &
  track_pid $!
  wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" || fail "the recording host did not start"
  : >"$record"  # the probe above was a connection too

  screen=$E2E_TMP/screen-$wm.txt
  start_brindle BRINDLE_SCREEN_DUMP="$screen" "$brindle"
  win=$BRINDLE_WIN
  wait_until 10 test -s "$screen" || fail "$wm: no screen dump"

  for attempt in 1 2 3; do
    focus_main || true
    xdotool key ctrl+r
    wait_until 3 dialog_open && break
  done
  dialog=$(dialog_open | head -n 1) || fail "$wm: Ctrl+R opened no Remote host dialog"
  wait_until 10 focus_on "$dialog" || xdotool windowfocus --sync "$dialog"
  # The port field (left 1200, top 550, 2295 by 285 twips), clicked right of its text,
  # where the caret would land after "23"; then the host field.
  click_in_dialog 170 46
  xdotool type --delay 20 "$port"
  click_in_dialog 170 17
  xdotool type --delay 20 127.0.0.1
  xdotool key Return
  wait_until 10 shows '^\[Mode\] Connected$' || { cat "$screen"; fail "$wm: the typed port did not connect"; }
  wait_until 10 shows '^ready' || { cat "$screen"; fail "$wm: no greeting from the host"; }
  wait_until 10 bash -c "! xdotool search --onlyvisible --name '^Remote host\$'" || fail "$wm: the dialog stayed open"

  # Straight after the dialog closed, as a person goes on typing.
  xdotool mousemove --window "$win" 320 200
  xdotool key a F1
  wait_until 10 help_open || fail "$wm: F1 showed no help window"
  # Out of the way of the pointer, which decides where keys go without a window manager.
  xdotool windowmove "$(help_open | head -n 1)" 900 700
  keys_to_main
  xdotool key ctrl+r
  wait_until 10 dialog_open || fail "$wm: Ctrl+R opened no dialog"
  dialog=$(dialog_open | head -n 1)
  click_in_dialog 204 76  # Cancel
  wait_until 10 bash -c "! xdotool search --onlyvisible --name '^Remote host\$'" || fail "$wm: Cancel left the dialog open"
  keys_to_main
  xdotool key b
  wait_until 10 received ab || fail "$wm: the host received $(od -An -c "$record") before Ctrl+D"
  xdotool key ctrl+d
  wait_until 10 shows '^\[Mode\] Closed$' || { cat "$screen"; fail "$wm: Ctrl+D did not disconnect"; }
  received ab || fail "$wm: the host received $(od -An -c "$record"), not just \"ab\""

  focus_main || true
  exit_brindle
  if [ -n "$wm_pid" ]; then kill "$wm_pid"; wait "$wm_pid" 2>/dev/null || true; fi
}

run none
run openbox
echo "ok"
