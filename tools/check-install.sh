#!/usr/bin/env bash
# By hand, not part of the test command (it changes the system): installs the
# package into this system with apt-get, as root, and checks what the installation's
# triggers register: man finds the page, the desktop database names Brindle as the
# telnet: handler, and `xdg-open telnet://127.0.0.1:PORT` under Xvfb starts the
# installed program connected to busybox telnetd. Purges the package at the end.
#   tools/check-install.sh [PACKAGE.deb]     (default: what tools/package.sh made)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(readlink -f "${1:-$(ls "$here"/../build-release/brindle_*.deb | tail -n 1)}")
[ "$(id -u)" -eq 0 ] || { echo "check-install: run it as root" >&2; exit 2; }
if dpkg-query -W -f='${Status}' brindle 2>/dev/null | grep -q 'install ok installed'; then
  echo "check-install: brindle is installed already; this check would remove it" >&2
  exit 2
fi
source "$here/../tests/e2e/lib.sh"
purge() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q purge brindle >/dev/null || true; }
trap 'status=$?; purge; (exit $status); _e2e_cleanup' EXIT

DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q install "$deb"
[ "$(man -w brindle)" = /usr/share/man/man1/brindle.1.gz ] || fail "man finds no installed brindle page"
# A configuration of its own, so that a person's own choice of handler is not read.
desktop_env=(-u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u BROWSER HOME="$E2E_TMP"
  XDG_CONFIG_HOME="$E2E_TMP/config" XDG_DATA_HOME="$E2E_TMP/data")
handler=$(env "${desktop_env[@]}" xdg-mime query default x-scheme-handler/telnet)
[ "$handler" = brindle.desktop ] || fail "the installed handler of telnet links is \"$handler\""

start_xvfb
start_peer busybox
screen=$E2E_TMP/screen.txt
start_brindle "${desktop_env[@]}" BRINDLE_SCREEN_DUMP="$screen" xdg-open "telnet://127.0.0.1:$PEER_PORT"
[ "$(readlink -f "/proc/$(xdotool getwindowpid "$BRINDLE_WIN")/exe")" = /usr/libexec/brindle/brindle ] ||
  fail "xdg-open started another program than the installed one"
wait_until 10 grep -qx '\[Mode\] Connected' "$screen" || { cat "$screen"; fail "the link did not connect"; }
exit_brindle
echo "ok: $(basename "$deb") installs, registers and opens telnet: links"
