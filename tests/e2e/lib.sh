# Shared by the end-to-end scripts: a private X server and process cleanup.
# Source it, then call start_xvfb; everything started with track_pid is stopped at exit.

_e2e_pids=()
track_pid() { _e2e_pids+=("$1"); }
_e2e_cleanup() {
  local pid
  for pid in "${_e2e_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${_e2e_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "${E2E_TMP:-}" ] && rm -rf "$E2E_TMP"
}
trap _e2e_cleanup EXIT
E2E_TMP=$(mktemp -d)

fail() { echo "FAIL: $*" >&2; exit 1; }

# Polls a command until it succeeds or the seconds run out.
wait_until() {
  local seconds=$1; shift
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

# Starts Xvfb on a free display and exports DISPLAY. Xvfb picks the display itself
# (-displayfd), so runs in parallel never race for the same number.
start_xvfb() {
  command -v Xvfb >/dev/null || fail "Xvfb is not installed (tools/deps.sh test installs it)"
  local fifo=$E2E_TMP/displayfd n
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >"$E2E_TMP/xvfb.log" 2>&1 &
  track_pid $!
  read -r -t 15 n <"$fifo" || fail "could not start Xvfb: $(cat "$E2E_TMP/xvfb.log")"
  export DISPLAY=":$n"
  export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
}

# Whether the X window with this id has the keyboard focus.
focus_on() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# A free TCP port on 127.0.0.1.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Starts a telnet server (see start-peer.sh) on a free port; sets PEER_PORT.
start_peer() {
  PEER_PORT=$(free_port)
  "$(dirname "${BASH_SOURCE[0]}")/start-peer.sh" "$1" "$PEER_PORT" >"$E2E_TMP/peer-$1.log" 2>&1 &
  track_pid $!
  wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$PEER_PORT" || fail "$1 telnet server did not start"
}
