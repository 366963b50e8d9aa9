#!/usr/bin/env bash
# A service that speaks no telnet, typed to by hand: in the real program under Xvfb,
# `brindle --raw` connects to Python's web server on 127.0.0.1 and an HTTP request
# typed into it shows as it is typed and gets the file with "200 OK". A telnet offer
# would have made the server answer "400 Bad request syntax". In both emulations.
set -euo pipefail
brindle=$1
source "$(dirname "$0")/lib.sh"
start_xvfb

www=$E2E_TMP/www
mkdir -p "$www"
echo "hello from the raw side" >"$www/hello.txt"
port=$(free_port)
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$www" >"$E2E_TMP/http.log" 2>&1 &
track_pid $!
wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" || fail "the web server did not start"

# In the xterm emulation Alt+C is the host's: the Connect menu opens with a click on its
# title, at the menu bar's left, and Exit is its last item.
exit_by_menu_click() {
  local attempt before
  for attempt in 1 2 3; do
    before=$(_brindle_windows)
    xdotool mousemove --window "$BRINDLE_WIN" 25 10 click 1
    wait_until 3 _more_brindle_windows "$before" || continue
    xdotool key Up Return
    wait_until 20 _ended "$BRINDLE_PID" && break
  done
  _ended "$BRINDLE_PID" || fail "Connect > Exit did not end the program"
  wait "$BRINDLE_PID" || fail "the program ended with status $?"
}

screen=$E2E_TMP/screen.txt
shows() { grep -q -- "$1" "$screen"; }
shots=${BRINDLE_SCREENSHOT:-}

for emulation in classic xterm; do
  rm -f "$screen"
  start_brindle BRINDLE_SCREEN_DUMP="$screen" "$brindle" --emulation "$emulation" \
    --raw 127.0.0.1 "$port"
  xdotool windowfocus --sync "$BRINDLE_WIN"
  wait_until 10 shows '^\[Mode\] Connected$' || { cat "$screen"; fail "$emulation: not connected"; }
  xdotool type --delay 20 'GET /hello.txx'
  # Line editing: the mistake is mended before the line goes.
  xdotool key BackSpace
  xdotool type --delay 20 't HTTP/1.0'
  wait_until 10 shows '^GET /hello.txt HTTP/1.0 *$' ||
    { cat "$screen"; fail "$emulation: what was typed is not shown"; }
  xdotool key Return Return
  wait_until 10 shows '^HTTP/1.0 200 OK' ||
    { cat "$screen"; cat "$E2E_TMP/http.log"; fail "$emulation: no 200"; }
  wait_until 10 shows '^hello from the raw side' || { cat "$screen"; fail "$emulation: no file"; }
  grep -q '"GET /hello.txt HTTP/1.0" 200' "$E2E_TMP/http.log" ||
    { cat "$E2E_TMP/http.log"; fail "$emulation: the server saw another request"; }
  if [ -n "$shots" ]; then screenshot "${shots%.png}-$emulation.png"; fi
  if [ "$emulation" = classic ]; then exit_brindle; else exit_by_menu_click; fi
done
echo "ok"
