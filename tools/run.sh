#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Brindle.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh build
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBRINDLE_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Brindle is built (build-release/client/brindle) but cannot start: it is a desktop" >&2
  echo "program and needs a graphical display. Run this in an X11 or Wayland session," >&2
  echo "or under a virtual display: apt-get install xvfb, then xvfb-run tools/run.sh" >&2
  exit 1
fi
exec build-release/client/brindle "$@"
