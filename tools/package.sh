#!/usr/bin/env bash
# Installs what is missing, builds a release build and makes the Debian package
# build-release/brindle_VERSION_ARCH.deb (install it with apt-get install ./FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh package
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBRINDLE_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
cd build-release
cpack
