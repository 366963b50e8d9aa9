#!/usr/bin/env bash
# Runs a real telnet server in the foreground on 127.0.0.1:PORT with /bin/sh as the
# login program (no password), until it is killed.
#   start-peer.sh busybox PORT
# Extra environment for the shell (TERM, say) passes through.
set -euo pipefail
kind=${1:?usage: start-peer.sh busybox PORT}
port=${2:?usage: start-peer.sh busybox PORT}
case "$kind" in
  busybox)
    command -v busybox >/dev/null || { echo "start-peer: busybox is not installed (busybox-static)" >&2; exit 3; }
    busybox --list | grep -qx telnetd || { echo "start-peer: this busybox has no telnetd (install busybox-static)" >&2; exit 3; }
    # -F foreground, -K close when the shell exits, -f /dev/null no issue text.
    exec busybox telnetd -F -K -p "$port" -b 127.0.0.1 -f /dev/null -l /bin/sh
    ;;
  *)
    echo "start-peer: unknown server '$kind'" >&2
    exit 2
    ;;
esac
