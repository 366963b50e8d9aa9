#!/usr/bin/env bash
# Builds the receive-path fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in a build folder of its own, and runs it from the seed
# corpus for a bounded time. Exits non-zero on a finding, with the input kept.
#   tools/fuzz.sh [--seconds N] [--build-dir DIR] [--corpus DIR] [--coverage]
#     --seconds    how long to run (default 600)
#     --build-dir  the clang build folder (default build-fuzz)
#     --corpus     where inputs found meanwhile are kept between runs
#                  (default BUILD-DIR/corpus; the seeds in the repository stay untouched)
#     --coverage   instead of fuzzing, report the lines of the receive path that the
#                  corpus, the seeds and the former findings reach (llvm-cov)
#     --reference  also hold the xterm emulation's UTF-8 screens against libvterm's
#                  (differential fuzzing; each finding is a difference to look at)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=600
build="$root/build-fuzz"
corpus=""
coverage=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --coverage) coverage=1; shift ;;
    --reference) export BRINDLE_FUZZ_REFERENCE=1; shift ;;
    *) echo "usage: fuzz.sh [--seconds N] [--build-dir DIR] [--corpus DIR] [--coverage] [--reference]" >&2; exit 2 ;;
  esac
done
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: --seconds takes a whole number" >&2; exit 2 ;; esac
corpus=${corpus:-$build/corpus}

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is not installed (tools/deps.sh test installs it)" >&2; exit 3; }
# The fuzz build carries the libvterm reference too (tests/support).
pkg-config --exists vterm 2>/dev/null ||
  { echo "fuzz.sh: libvterm is not installed (tools/deps.sh test installs libvterm-dev)" >&2
    exit 3; }
# The long seeds (tests/fuzz/long, real sessions of 64 to 128 KB) are the fuzzer's
# alone: the ordinary tests replay the short ones, whose every way of arriving costs
# little.
seeds=("$root/tests/fuzz/corpus" "$root/tests/fuzz/long")
[ -d "$root/tests/fuzz/regressions" ] && seeds+=("$root/tests/fuzz/regressions")
# Inputs as long as the longest seeds and more: a host's screenful of output is
# kilobytes, and without the bound libFuzzer keeps to the longest seed it was given.
max_len=131072

if [ $coverage -eq 1 ]; then
  cov="$build-coverage"
  cmake -S "$root" -B "$cov" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRINDLE_FUZZ=ON -DBRINDLE_FUZZ_COVERAGE=ON >/dev/null
  cmake --build "$cov" --target receive_fuzzer -j2 >/dev/null
  rm -f "$cov"/*.profraw
  mkdir -p "$corpus"
  LLVM_PROFILE_FILE="$cov/run.profraw" "$cov/tests/fuzz/receive_fuzzer" -runs=0 -max_len=$max_len \
    "$corpus" "${seeds[@]}" 2>&1 |
    grep -E '^INFO: +[0-9]+ files found' || true
  llvm-profdata merge -sparse "$cov/run.profraw" -o "$cov/run.profdata"
  llvm-cov report "$cov/tests/fuzz/receive_fuzzer" -instr-profile="$cov/run.profdata" \
    -ignore-filename-regex='tests/|/usr/'
  exit 0
fi
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRINDLE_FUZZ=ON >/dev/null
cmake --build "$build" --target receive_fuzzer -j2 >/dev/null

findings="$build/findings"
mkdir -p "$corpus" "$findings"
rm -f "$findings"/*
# New inputs go to the first folder only; a finding is written into findings/.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
"$build/tests/fuzz/receive_fuzzer" "$corpus" "${seeds[@]}" -max_len=$max_len \
  -max_total_time="$seconds" -dict="$root/tests/fuzz/receive.dict" -timeout=60 -print_final_stats=1 \
  -artifact_prefix="$findings/" || status=$?
if [ -n "$(ls -A "$findings")" ]; then
  echo "fuzz.sh: a finding; its input is in $findings:" >&2
  ls "$findings" >&2
  echo "Put it in tests/fuzz/regressions/ and add a regression test for the fault." >&2
fi
exit $status
