#!/usr/bin/env bash
# A long run of hostile host output through the real program under Xvfb: a host
# (tools/soak-host.py) serves recorded streams, random bytes, telnet and escape soup,
# floods and silence, closing or resetting each connection; the program connects
# again through its Remote host dialog, as a person would, until the time is up.
# Memory and open descriptors are measured at the start and at the end. Not part of
# the test command: it takes minutes.
#   tools/soak.sh [--minutes N] [--sanitize] [--build-dir DIR]
#     --minutes    how long to run (default 10)
#     --sanitize   use the AddressSanitizer build (errors and leaks; memory figures
#                  then include the sanitizer's own)
#     --build-dir  build folder (default build-soak, or build-soak-asan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=10
sanitize=0
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --sanitize) sanitize=1; shift ;;
    --build-dir) build=$2; shift 2 ;;
    *) echo "usage: soak.sh [--minutes N] [--sanitize] [--build-dir DIR]" >&2; exit 2 ;;
  esac
done
case "$minutes" in ''|*[!0-9]*) echo "soak.sh: --minutes takes a whole number" >&2; exit 2 ;; esac

"$root/tools/deps.sh" test >/dev/null
if [ $sanitize -eq 1 ]; then
  build=${build:-$root/build-soak-asan}
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_SANITIZE=ON -DBRINDLE_TESTS=OFF >/dev/null
else
  build=${build:-$root/build-soak}
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target brindle -j2 >/dev/null
brindle="$build/client/brindle"

source "$root/tests/e2e/lib.sh"
start_xvfb
port=$(free_port)
python3 "$root/tools/soak-host.py" --port "$port" --corpus "$root/tests/fuzz/corpus" \
  --dict "$root/tests/fuzz/receive.dict" >"$E2E_TMP/host.log" 2>&1 &
track_pid $!
wait_until 10 grep -q '^listening' "$E2E_TMP/host.log" || fail "the soak host did not start"

screen=$E2E_TMP/screen.txt
start_brindle BRINDLE_SCREEN_DUMP="$screen" "$brindle"
wait_until 10 test -s "$screen" || fail "no screen dump"

mode() { grep -o '^\[Mode\] .*' "$screen" | cut -c8-; }
dialog_open() { xdotool search --name '^Remote host$'; }
mode_is() { [ "$(mode)" = "$1" ]; }
alive() { kill -0 "$BRINDLE_PID" 2>/dev/null && ! _ended "$BRINDLE_PID"; }

# Ctrl+R, host, Tab, port, Enter; true once the window says it is connected.
connect() {
  local attempt dialog
  for attempt in 1 2 3; do
    alive || fail "the program is gone"
    xdotool windowfocus --sync "$BRINDLE_WIN" 2>/dev/null || true
    wait_until 5 focus_on "$BRINDLE_WIN" || continue
    xdotool key ctrl+r
    wait_until 5 dialog_open || continue
    dialog=$(dialog_open | head -n 1)
    wait_until 5 focus_on "$dialog" || continue
    xdotool type --delay 10 127.0.0.1
    xdotool key Tab
    xdotool type --delay 10 "$port"
    xdotool key Return
    wait_until 20 mode_is Connected && return 0
  done
  return 1
}

figures() {
  local rss fds
  rss=$(awk '/^VmRSS:/{print $2}' "/proc/$BRINDLE_PID/status")
  fds=$(ls "/proc/$BRINDLE_PID/fd" | wc -l)
  echo "$rss $fds"
}

# Until the host ends the episode; the program must live through it.
await_episode_end() {
  until ! mode_is Connected || [ $SECONDS -ge $1 ]; do
    alive || fail "the program ended during a session: $(tail -n 20 "$E2E_TMP/brindle.log")"
    sleep 1
  done
}

# The figures are taken between connections, once the program has been through one.
connect || fail "the first connection did not come up"
await_episode_end $((SECONDS + 60))
read -r rss_start fds_start < <(figures)
echo "start: resident ${rss_start} kB, ${fds_start} open descriptors"
end=$((SECONDS + minutes * 60))
connections=1
while [ $SECONDS -lt $end ]; do
  connect || fail "connection $((connections + 1)) did not come up (status: $(grep '^\[Status\]' "$screen"))"
  connections=$((connections + 1))
  await_episode_end $end
done
# The last session ends by the user's Disconnect, before the figures are taken.
xdotool windowfocus --sync "$BRINDLE_WIN" 2>/dev/null || true
xdotool key ctrl+d
wait_until 10 mode_is Closed || true
sleep 1
read -r rss_end fds_end < <(figures)
peak=$(awk '/^VmHWM:/{print $2}' "/proc/$BRINDLE_PID/status")
episodes=$(grep -c '^episode' "$E2E_TMP/host.log" || true)
sent=$(awk '/^episode/{s+=$4} END{print s+0}' "$E2E_TMP/host.log")
echo "end:   resident ${rss_end} kB (peak ${peak} kB), ${fds_end} open descriptors"
echo "$connections connections, $episodes episodes, $sent bytes from the host in $minutes minutes"
grep '^episode' "$E2E_TMP/host.log" | awk '{print $3}' | sort | uniq -c | sed 's/^/  /'
exit_brindle
[ "$fds_end" -eq "$fds_start" ] || fail "open descriptors went from $fds_start to $fds_end"
echo "ok"
