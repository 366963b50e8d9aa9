#!/usr/bin/env bash
# End-to-end receive throughput: Brindle and PuTTY in real X windows under Xvfb, fed by
# a telnet host of ours on 127.0.0.1. Installs what is missing (tools/deps.sh bench),
# builds a release build with the benchmarks into build-bench, and passes its
# arguments to e2e_host.py (--help lists them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh" bench
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DBRINDLE_BENCH=ON -DBRINDLE_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j2 >/dev/null
source "$root/tests/e2e/lib.sh"
start_xvfb
python3 "$root/bench/e2e_host.py" --build "$root/build-bench" "$@"
