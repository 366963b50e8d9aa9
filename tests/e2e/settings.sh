#!/usr/bin/env bash
# What a person chooses is kept, in the real program under Xvfb: zoom in twice and out
# once (the screen keeps its text and the window fits around it), the Dark colours, a
# font from the Font dialog and the xterm emulation, all from the menus; restarted,
# the program comes back with them, the host connected to is offered in the Remote
# host dialog with its port, and closing the connected xterm window asks first. A
# settings file of nonsense gets a line for each value, --session NAME connects as
# the session says, and at twice the pixels (QT_SCALE_FACTOR=2) the window is twice
# the size. BRINDLE_SCREENSHOT_DIR keeps the pictures, to look at.
set -euo pipefail
brindle=$1
source "$(dirname "$0")/lib.sh"
# Room for a window at twice the pixels.
export E2E_SCREEN=1600x1200x24
start_xvfb
shots=${BRINDLE_SCREENSHOT_DIR:-$E2E_TMP/shots}
mkdir -p "$shots"
ini=$XDG_CONFIG_HOME/Brindle/brindle.ini

geometry() { xwininfo -id "$BRINDLE_WIN" | awk -v k="$1:" '$1 == k { print $2 }'; }
# The colour of a pixel of the window's picture, as "R,G,B".
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r+.5)],%[fx:int(255*p{$2,$3}.g+.5)],%[fx:int(255*p{$2,$3}.b+.5)]" info:; }
# A picture of the program's window alone, once two in a row are alike.
shot() {
  local out=$1 previous=$E2E_TMP/w-previous.png end=$((SECONDS + 10))
  import -window "$BRINDLE_WIN" "$previous"
  while :; do
    import -window "$BRINDLE_WIN" "$out"
    cmp -s "$previous" "$out" && break
    [ $SECONDS -ge $end ] && break
    cp "$out" "$previous"
  done
}
rows() { head -n "$1" "$SCREEN"; }
width_is() { [ "$(geometry Width)" = "$1" ]; }
wider_than() { [ "$(geometry Width)" -gt "$1" ]; }
narrower_than() { [ "$(geometry Width)" -lt "$1" ]; }
focus() { xdotool windowfocus --sync "$BRINDLE_WIN" 2>/dev/null || true; wait_until 5 focus_on "$BRINDLE_WIN"; }
# A window of the program's beyond the main one (a menu, a dialog, a question).
another_window() { _more_brindle_windows 1; }

start_connected_brindle "$brindle"
xdotool type --delay 20 'printf "plain \033[1mbold\033[0m \033[4munder\033[0m \033[31mred\033[0m \033[7mreverse\033[0m \033[33;44myellow\033[0m\n"'
xdotool key Return
wait_until 10 grep -q '^plain bold under red reverse yellow' "$SCREEN" || { cat "$SCREEN"; fail "no coloured line"; }
rows 25 >"$E2E_TMP/text-before"
shot "$shots/zoom-0.png"
width0=$(geometry Width)
[ "$width0" = 640 ] || fail "the window is $width0 pixels wide at the normal size, not 640"

# Ctrl+Shift+Plus twice, then Ctrl+Shift+Minus: larger cells, the same 80 by 25.
widths=("$width0")
for step in 1 2; do
  focus
  xdotool key ctrl+shift+plus
  wait_until 10 wider_than "${widths[-1]}" || fail "zoom in $step did not widen the window"
  widths+=("$(geometry Width)")
  shot "$shots/zoom-in-$step.png"
done
focus
xdotool key ctrl+shift+minus
wait_until 10 narrower_than "${widths[2]}" || fail "zoom out did not narrow the window"
shot "$shots/zoom-out.png"
[ "$(geometry Width)" = "${widths[1]}" ] || fail "zoom out did not come back to the first step's width"
for w in "${widths[@]}"; do
  [ $((w % 80)) -eq 0 ] || fail "a window $w pixels wide is no 80 whole cells"
done
rows 25 >"$E2E_TMP/text-after"
cmp -s "$E2E_TMP/text-before" "$E2E_TMP/text-after" || { diff "$E2E_TMP/text-before" "$E2E_TMP/text-after"; fail "zooming changed the screen's text"; }
grep -qx 'font-size=15' "$ini" || { cat "$ini"; fail "the zoom was not kept"; }

# View > Colours > Dark: the classic screen's light grey shows as near-black.
focus
xdotool key alt+v
wait_until 5 another_window || fail "the View menu did not open"
xdotool key --delay 150 c d
height=$(geometry Height)
blank_x=$(( $(geometry Width) - 4 ))
blank_y=$(( height / 2 ))
wait_until 10 bash -c "import -window $BRINDLE_WIN $E2E_TMP/dark.png && [ \"\$(convert $E2E_TMP/dark.png -format '%[fx:int(255*p{$blank_x,$blank_y}.r+.5)]' info:)\" = 31 ]" ||
  fail "View > Colours > Dark did not darken the screen ($(pixel "$E2E_TMP/dark.png" "$blank_x" "$blank_y"))"
shot "$shots/classic-dark.png"

# View > Font...: the other fixed-pitch font on this system.
focus
xdotool key alt+v
wait_until 5 another_window || fail "the View menu did not open"
xdotool key f
wait_until 10 xdotool search --onlyvisible --name '^Font$' || fail "the Font dialog did not open"
xdotool key --delay 100 N i m b u s Return
wait_until 10 grep -q '^font=Nimbus Mono PS' "$ini" || { cat "$ini"; fail "the font was not kept"; }
shot "$shots/classic-dark-nimbus.png"
width_nimbus=$(geometry Width)

# Terminal > Emulation > xterm, for the next connection.
focus
xdotool key alt+t
wait_until 5 another_window || fail "the Terminal menu did not open"
xdotool key --delay 150 e x
wait_until 10 grep -qx 'emulation=xterm' "$ini" || { cat "$ini"; fail "the emulation was not kept"; }
exit_brindle
for kept in '\[view\]' 'font=Nimbus Mono PS.*' 'font-size=15' 'colours=dark' '\[terminal\]' 'emulation=xterm' \
  '\[recent-hosts\]' '1\\host=127.0.0.1' "1\\\\port=$PEER_PORT"; do
  grep -qx "$kept" "$ini" || { cat "$ini"; fail "the settings file lacks $kept"; }
done

# Restarted: xterm's 80 by 24 in the same font and size, dark.
start_brindle BRINDLE_SCREEN_DUMP="$SCREEN" "$brindle"
wait_until 10 grep -q '^\[Mode\]' "$SCREEN" || fail "no screen dump"
[ "$(awk '/^\[Mode\]/ { print NR - 1; exit }' "$SCREEN")" = 24 ] || { cat "$SCREEN"; fail "not the xterm emulation's 24 rows"; }
[ "$(geometry Width)" = "$width_nimbus" ] || fail "restarted $(geometry Width) pixels wide, not $width_nimbus: not the same font and size"
shot "$shots/xterm-dark-restarted.png"
[ "$(pixel "$shots/xterm-dark-restarted.png" 20 $(( $(geometry Height) / 2 )))" = 31,31,31 ] || fail "not dark after the restart"

# The host connected to is in the Remote host dialog's list, with its port.
focus
xdotool key ctrl+shift+h
wait_until 10 xdotool search --onlyvisible --name '^Remote host$' || fail "the Remote host dialog did not open"
dialog=$(xdotool search --onlyvisible --name '^Remote host$' | head -n 1)
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key --delay 200 alt+Down Return
xdotool key --delay 200 Return
wait_until 15 grep -qx '\[Mode\] Connected' "$SCREEN" || { cat "$SCREEN"; fail "the host from the list did not connect"; }
wait_until 10 bash -c "head -n 24 '$SCREEN' | grep -q '[^ ]'" || { cat "$SCREEN"; fail "no prompt in xterm"; }
focus
xdotool type --delay 20 'ls -l / | head -n 12; printf "plain \033[1mbold\033[0m \033[31mred\033[0m \033[7mreverse\033[0m \033[33;44myellow\033[0m\n"'
xdotool key Return
wait_until 10 grep -q '^plain bold red reverse yellow' "$SCREEN" || { cat "$SCREEN"; fail "no coloured line in xterm"; }
shot "$shots/xterm-dark-connected.png"

# Connect > Exit while connected in xterm asks first; the default answer closes.
for _ in 1 2 3; do
  xdotool mousemove --window "$BRINDLE_WIN" 12 10 click 1
  wait_until 5 another_window || continue
  xdotool key --delay 100 Up Return
  wait_until 10 bash -c 'xdotool search --onlyvisible --name "^Brindle$" | wc -l | grep -qx 2' && break
done
question=$(xdotool search --onlyvisible --name '^Brindle$' | grep -vx "$BRINDLE_WIN" | head -n 1)
[ -n "$question" ] || fail "closing the connected xterm window did not ask"
xdotool windowfocus --sync "$question" 2>/dev/null || true
xdotool key Return
wait_until 20 _ended "$BRINDLE_PID" || fail "answering Close did not end the program"
wait "$BRINDLE_PID" || fail "the program ended with status $?"

# Nonsense in the file: a line for each value, and the program starts all the same.
cp "$ini" "$E2E_TMP/good.ini"
printf '[terminal]\nemulation=vt52\nhistory=lots\n[view]\ncolours=purple\nfont-size=1e3\n' >"$ini"
start_brindle BRINDLE_SCREEN_DUMP="$SCREEN" "$brindle"
for key in terminal/emulation terminal/history view/colours view/font-size; do
  grep -q "^brindle: settings file $ini: $key is " "$E2E_TMP/brindle.log" || { cat "$E2E_TMP/brindle.log"; fail "no line about $key"; }
done
[ "$(grep -c '^brindle: settings file' "$E2E_TMP/brindle.log")" = 4 ] || { cat "$E2E_TMP/brindle.log"; fail "not one line a value"; }
exit_brindle

# A session saved in the file: --session NAME connects as it says.
cp "$E2E_TMP/good.ini" "$ini"
printf '[sessions]\n1\\name=busybox here\n1\\host=127.0.0.1\n1\\port=%s\n1\\emulation=classic\n1\\charset=utf-8\nsize=1\n' \
  "$PEER_PORT" >>"$ini"
start_brindle BRINDLE_SCREEN_DUMP="$SCREEN" "$brindle" --session 'busybox here'
wait_until 15 grep -qx '\[Mode\] Connected' "$SCREEN" || { cat "$SCREEN"; fail "--session did not connect"; }
[ "$(awk '/^\[Mode\]/ { print NR - 1; exit }' "$SCREEN")" = 25 ] || fail "the session's classic emulation did not take over"
exit_brindle
status=0
"$brindle" --session 'no such one' 2>"$E2E_TMP/no-session" || status=$?
[ "$status" = 2 ] && grep -q 'no session is saved as "no such one"' "$E2E_TMP/no-session" ||
  fail "an unknown session: status $status, $(cat "$E2E_TMP/no-session")"

# Twice the pixels: the classic window at the normal size is twice as large.
rm "$ini"
start_brindle BRINDLE_SCREEN_DUMP="$SCREEN" QT_SCALE_FACTOR=2 "$brindle" 127.0.0.1 "$PEER_PORT"
wait_until 15 grep -qx '\[Mode\] Connected' "$SCREEN" || fail "not connected at twice the pixels"
wait_until 10 bash -c "head -n 25 '$SCREEN' | grep -q '[^ ]'" || fail "no prompt at twice the pixels"
[ "$(geometry Width)" = 1280 ] || fail "at twice the pixels the window is $(geometry Width) wide, not 1280"
focus
xdotool type --delay 20 'ls -l /'
xdotool key Return
shot "$shots/hidpi-2x.png"
focus
xdotool key ctrl+shift+plus
wait_until 10 wider_than 1280 || fail "zoom in at twice the pixels did not widen the window"
shot "$shots/hidpi-2x-zoom-in.png"
exit_brindle
echo "ok"
