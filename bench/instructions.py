#!/usr/bin/env python3
"""Instructions per byte of the receive path, workload by workload, under callgrind.

    bench/instructions.py [--workloads plain,xterm_plain,...] [BINARY]

BINARY defaults to build-bench/bench/receive_path_bench. Each workload runs one pass
(one FeedBatch over its 4 MB) with only the receive path counted, so the count divided
by the bytes fed is what a byte costs; unlike a time it repeats exactly from run to run
and does not depend on what else the machine is doing. This machine's processors expose
no hardware counters to a virtual machine, hence the simulator.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

ALL = ("plain,color,scroll,utf8,plain_in_utf8,plain_log_text,"
       "xterm_plain,xterm_color,xterm_scroll,xterm_utf8")


def count(binary, workload):
    with tempfile.TemporaryDirectory() as tmp:
        out_file = os.path.join(tmp, "cg.out")
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", "--toggle-collect=*FeedBatch*",
             f"--callgrind-out-file={out_file}", binary, f"--benchmark_filter=/{workload}$",
             "--benchmark_min_time=0.000001", "--benchmark_format=json"],
            check=True, capture_output=True, text=True)
        runs = [b for b in json.loads(run.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
        if len(runs) != 1 or runs[0]["iterations"] != 1:
            sys.exit(f"{workload}: expected one pass, got {runs}")
        bytes_fed = int(runs[0]["pass_bytes"])
        with open(out_file) as f:
            totals = re.search(r"^totals:\s+(\d+)", f.read(), re.M)
        return int(totals.group(1)), bytes_fed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--workloads", default=ALL)
    parser.add_argument("binary", nargs="?", default="build-bench/bench/receive_path_bench")
    a = parser.parse_args()
    print(f"{'workload':<16} {'instructions':>14} {'per byte':>9}")
    for workload in a.workloads.split(","):
        instructions, fed = count(a.binary, workload)
        print(f"{workload:<16} {instructions:>14,} {instructions / fed:>9.2f}")


if __name__ == "__main__":
    main()
