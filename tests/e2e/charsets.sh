#!/usr/bin/env bash
# As a person would, in the real program under Xvfb: with --charset utf-8, text a
# shell behind busybox telnetd prints in UTF-8 (accents, Cyrillic, Greek, box drawing,
# CJK) shows as the characters it is, and a character typed goes to the host in UTF-8
# and comes back the same; with --charset cp437, a box a bulletin board draws in code
# page 437 shows as box lines.
set -euo pipefail
brindle=$1
source "$(dirname "$0")/lib.sh"
start_xvfb
shots=${BRINDLE_SCREENSHOT_DIR:-}
shows() { grep -qF -- "$1" "$screen"; }

start_peer busybox
screen=$E2E_TMP/screen-utf8.txt
start_brindle BRINDLE_SCREEN_DUMP="$screen" "$brindle" --charset utf-8 127.0.0.1 "$PEER_PORT"
xdotool windowfocus --sync "$BRINDLE_WIN"
wait_until 10 grep -qx '\[Mode\] Connected' "$screen" || { cat "$screen"; fail "not connected"; }
wait_until 10 bash -c "head -n 25 '$screen' | grep -q '[^ ]'" || { cat "$screen"; fail "no prompt"; }
# Typed as octal escapes, so that what the shell prints differs from what was typed.
xdotool type --delay 10 "printf '[caf\\303\\251 \\320\\255\\316\\255 \\342\\225\\255\\342\\224\\200\\342\\225\\256 \\344\\270\\255\\346\\226\\207|]\\n'"
xdotool key Return
wait_until 10 shows "[café Эέ ╭─╮ 中文|]" || { cat "$screen"; fail "the UTF-8 text did not show as its characters"; }
# Typed characters beyond ASCII go out in UTF-8; the shell echoes the bytes back.
# xdotool gives each such character a spare key only while it types it: one at a time,
# held longer, each seen echoed before the next, so that a busy program still reads
# the key while it is bound.
xdotool type --delay 20 'echo ='
for ch in ñ €; do
  xdotool type --delay 200 "$ch"
  wait_until 10 bash -c "head -n 25 '$screen' | grep -qF -- '$ch'" ||
    { cat "$screen"; fail "typed $ch did not echo"; }
done
xdotool type --delay 20 '='
xdotool key Return
wait_until 10 grep -qx '=ñ€= *' "$screen" || { cat "$screen"; fail "typed UTF-8 did not come back as typed"; }
[ -n "$shots" ] && screenshot "$shots/utf8.png"
exit_brindle

# A bulletin board's box in code page 437, from a host of our own.
port=$(free_port)
python3 - "$port" <<'PY' &
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(1)
while True:
    c, _ = s.accept()
    c.sendall(bytes([0xC9, 0xCD, 0xCD, 0xBB, 13, 10, 0xBA, 0xB0, 0xB2, 0xBA, 13, 10,
                     0xC8, 0xCD, 0xCD, 0xBC, 13, 10]) + b"ok\r\n")
    try:
        while c.recv(4096):
            pass
    except OSError:
        pass
    c.close()
PY
track_pid $!
wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" || fail "the code page 437 host did not start"
screen=$E2E_TMP/screen-cp437.txt
start_brindle BRINDLE_SCREEN_DUMP="$screen" "$brindle" --charset cp437 127.0.0.1 "$port"
wait_until 10 shows "ok" || { cat "$screen"; fail "nothing from the code page 437 host"; }
for line in "╔══╗" "║░▓║" "╚══╝"; do
  grep -qx -- "$line *" "$screen" || { cat "$screen"; fail "no \"$line\" on the screen"; }
done
[ -n "$shots" ] && screenshot "$shots/cp437.png"
exit_brindle
echo "ok"
