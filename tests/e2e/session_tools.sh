#!/usr/bin/env bash
# For people who keep equipment running, in the real program under Xvfb against
# inetutils telnetd: started with --log, Connect > Send > Interrupt Process ends
# `sleep 100` in the host's shell, Are You There is answered by the server,
# Ctrl+Shift+R connects again once the host has closed, and after Connect > Exit the
# log holds the commands' output, without escape sequences, and each connection's marks;
# SIGTERM, SIGINT and SIGHUP end it as Exit does.
set -euo pipefail
brindle=$1
source "$(dirname "$0")/lib.sh"
start_xvfb
start_peer inetutils
server=${_e2e_pids[-1]}

screen=$E2E_TMP/screen.txt
log=$E2E_TMP/session.log
start_brindle BRINDLE_SCREEN_DUMP="$screen" "$brindle" --log "$log" 127.0.0.1 "$PEER_PORT"
win=$BRINDLE_WIN
# No window manager here to give the new window the keyboard, as a desktop would.
xdotool windowfocus --sync "$win"

shows() { grep -q -- "$1" "$screen"; }
prompt() { head -n 25 "$screen" | grep -q '[$#] *$'; }
# BRINDLE_SCREENSHOT=path.png keeps pictures of the session along the way.
shots=${BRINDLE_SCREENSHOT:-}
shot() { if [ -n "$shots" ]; then screenshot "${shots%.png}-$1.png"; fi; }
type_line() {
  xdotool type --delay 20 "$1"
  xdotool key Return
}

# The processes under the server, and whether one of them is a sleep.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
sleeping() {
  local pid
  for pid in $(descendants "$server"); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = sleep ] && return 0
  done
  return 1
}
awake() { ! sleeping; }

# A command of the Connect menu by its underlined letters, as a person picks it with
# the keyboard: Alt+C, then each letter once the menu it is in has opened.
connect_menu() {
  local attempt letter opened
  for attempt in 1 2 3; do
    open_connect_menu || continue
    opened=$MENU_WINDOWS
    for letter in "${@:1:$#-1}"; do
      xdotool key "$letter"
      if ! wait_until 3 _more_brindle_windows "$opened"; then
        xdotool key Escape Escape
        continue 2
      fi
      opened=$((opened + 1))
    done
    xdotool key "${!#}"
    return 0
  done
  fail "the Connect menu did not open"
}

wait_until 20 shows '^\[Mode\] Connected$' || { cat "$screen"; fail "not connected"; }
wait_until 20 prompt || { cat "$screen"; fail "no prompt"; }

type_line 'sleep 100'
wait_until 20 sleeping || { cat "$screen"; fail "the shell did not start sleep"; }
connect_menu s i
wait_until 20 awake || fail "Interrupt Process did not end sleep 100"
wait_until 20 prompt || { cat "$screen"; fail "no prompt after Interrupt Process"; }
type_line "printf '\\033[1;31mbold-%s\\033[0m\\n' \$((6*7))"
wait_until 20 grep -q '^bold-42 *$' "$screen" || { cat "$screen"; fail "the command after the interrupt did not run"; }
shot interrupted

connect_menu s y
wait_until 20 shows '\[Yes\]' || { cat "$screen"; fail "Are You There was not answered"; }
shot are-you-there

# The host closes; Ctrl+Shift+R takes the window back to it.
type_line exit
wait_until 20 shows '^\[Mode\] Closed$' || { cat "$screen"; fail "exit did not close the connection"; }
xdotool windowfocus --sync "$win"
xdotool key ctrl+shift+r
wait_until 20 shows '^\[Mode\] Connected$' || { cat "$screen"; fail "Ctrl+Shift+R did not connect again"; }
wait_until 20 prompt || { cat "$screen"; fail "no prompt after reconnecting"; }
type_line 'echo again-$((6*7))'
wait_until 20 grep -q '^again-42 *$' "$screen" || { cat "$screen"; fail "no output after reconnecting"; }
shot reconnected
exit_brindle

# Written whole by the end of the program, escape sequences and telnet commands out.
[ -s "$log" ] || fail "the log is empty"
[ "$(stat -c %a "$log")" = 600 ] || fail "the log can be read by others: $(stat -c %a "$log")"
has() { grep -q -- "$1" "$log" || { cat -A "$log" >&2; fail "the log lacks: $1"; }; }
has '^bold-42'
has '\[Yes\]'
has '^again-42'
stamp='^\[Brindle [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{2}:[0-9]{2}\]'
[ "$(grep -cE "$stamp connected to 127\.0\.0\.1 \(127\.0\.0\.1\) port $PEER_PORT"$'\r$' "$log")" = 2 ] ||
  { cat -A "$log" >&2; fail "the log does not mark both connections' starts"; }
grep -qE "$stamp connection closed by the host"$'\r$' "$log" || fail "the log does not mark the host's close"
grep -qE "$stamp Brindle ended"$'\r$' "$log" || fail "the log does not mark the end at exit"
! grep -q $'\e' "$log" || { cat -A "$log" >&2; fail "an escape sequence reached the log"; }
! LC_ALL=C grep -q $'\xff' "$log" || fail "a telnet command reached the log"

# SIGTERM, SIGINT and SIGHUP end the program as Connect > Exit does: what the screen
# showed last is in the log, and so is the end note. The program starts with each
# signal's default action, as from a terminal (a script's background job would have
# SIGINT ignored, which the program keeps so). In the xterm emulation, where Exit asks
# before closing a connection, a signal ends it without a question: nobody may be
# there to answer (a shutdown sends SIGTERM, then SIGKILL).
for run in TERM:classic INT:classic HUP:classic TERM:xterm; do
  signal=${run%%:*}
  emulation=${run#*:}
  screen=$E2E_TMP/screen-$signal-$emulation.txt
  log=$E2E_TMP/session-$signal-$emulation.log
  start_brindle BRINDLE_SCREEN_DUMP="$screen" python3 -c \
    'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
    "$brindle" --emulation "$emulation" --log "$log" 127.0.0.1 "$PEER_PORT"
  xdotool windowfocus --sync "$BRINDLE_WIN"
  wait_until 20 shows '^\[Mode\] Connected$' || { cat "$screen"; fail "not connected before SIG$signal"; }
  wait_until 20 prompt || { cat "$screen"; fail "no prompt before SIG$signal"; }
  type_line "echo $signal-\$((6*7))"
  wait_until 20 grep -q "^$signal-42 *\$" "$screen" || { cat "$screen"; fail "no output before SIG$signal"; }
  kill -s "$signal" "$BRINDLE_PID"
  wait_until 20 _ended "$BRINDLE_PID" || fail "SIG$signal did not end the program"
  status=0
  wait "$BRINDLE_PID" || status=$?
  [ "$status" -eq 0 ] || { cat "$E2E_TMP/brindle.log" >&2; fail "after SIG$signal the program ended with status $status"; }
  grep -q "^$signal-42" "$log" || { cat -A "$log" >&2; fail "the log lacks what was shown before SIG$signal"; }
  grep -qE "$stamp Brindle ended"$'\r$' "$log" || { cat -A "$log" >&2; fail "no end note after SIG$signal"; }
done
echo "ok"
