#!/usr/bin/env bash
# The real program in a real X window: it appears with its caption and the size of
# 80 by 25 cells plus menu and status bar.
set -euo pipefail
brindle=$1
source "$(dirname "$0")/lib.sh"
start_xvfb
start_brindle "$brindle"
win=$BRINDLE_WIN
read -r width height < <(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
echo "window $win: ${width}x${height}"
[ "$width" -eq 640 ] || fail "width $width, expected 640 (80 cells of 8 pixels)"
# 25 rows of 16 pixels, a 20-pixel status bar and a menu bar.
menu=$((height - 400 - 20))
[ "$menu" -ge 15 ] && [ "$menu" -le 40 ] || fail "height $height leaves $menu pixels for the menu bar"
if [ -n "${BRINDLE_SCREENSHOT:-}" ]; then screenshot "$BRINDLE_SCREENSHOT"; fi
exit_brindle
echo "ok"
