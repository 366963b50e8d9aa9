#!/usr/bin/env bash
# Runs a real telnet server in the foreground on 127.0.0.1:PORT with /bin/sh as the
# login program (no password), until it is killed.
#   start-peer.sh busybox PORT
#   start-peer.sh inetutils PORT
# Extra environment for the shell (TERM, say) passes through.
set -euo pipefail
usage="usage: start-peer.sh busybox|inetutils PORT"
kind=${1:?$usage}
port=${2:?$usage}
case "$port" in ''|*[!0-9]*) echo "start-peer: bad port '$port'" >&2; exit 2 ;; esac
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case "$kind" in
  busybox)
    command -v busybox >/dev/null || { echo "start-peer: busybox is not installed (busybox-static)" >&2; exit 3; }
    busybox --list | grep -qx telnetd || { echo "start-peer: this busybox has no telnetd (install busybox-static)" >&2; exit 3; }
    # -F foreground, -K close when the shell exits, -f /dev/null no issue text.
    exec busybox telnetd -F -K -p "$port" -b 127.0.0.1 -f /dev/null -l /bin/sh
    ;;
  inetutils)
    command -v socat >/dev/null || { echo "start-peer: socat is not installed" >&2; exit 3; }
    # Unpacked, never installed: the package would start an inetd on port 23.
    root=$("$here/../../tools/deps.sh" peer inetutils-telnetd)
    telnetd="$root/usr/sbin/telnetd"
    [ -x "$telnetd" ] || { echo "start-peer: no telnetd in $root" >&2; exit 3; }
    case "$telnetd" in *[[:space:],:\'\"!]*)
      echo "start-peer: socat cannot run a server from '$telnetd'; set BRINDLE_PEER_CACHE" >&2; exit 3 ;;
    esac
    # The server has no listening mode of its own: it serves the connection on its
    # standard input and output, so socat accepts and starts one per connection.
    # socat ignores SIGPIPE and the shell would inherit that: restore the default.
    # -h no banner, -E the program to run instead of login.
    exec socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" \
      "EXEC:env --default-signal=PIPE $telnetd -h -E /bin/sh,nofork"
    ;;
  *)
    echo "start-peer: unknown server '$kind'" >&2
    exit 2
    ;;
esac
