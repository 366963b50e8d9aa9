#!/usr/bin/env python3
"""Interleaved runs of two or more builds of the micro benchmark, medians compared.

    bench/compare.py [--rounds N] [--workloads plain,color,scroll] [--args '...'] \
        NAME=BINARY NAME=BINARY ...

A build may carry arguments of its own, quoted with it: 'off=build-bench/bench/
receive_path_bench --history=0' compares a variant of one binary with another.

Each round runs every binary once per workload, in turn, so that a machine whose speed
drifts treats them alike. Prints the median MB/s (CPU time, MB = 2^20) of each binary
and workload, and each binary's ratio to the first. Extra arguments (--args) go to
every run, e.g. to select a benchmark variant.

--cpu N runs every binary on CPU N alone. On a virtual machine the CPUs need not be
alike: on ours one ran the scroll workload at about 60 % of the other's speed, and a
run landed on either, which spread the results more than most changes move them.
"""
import argparse
import json
import os
import shlex
import statistics
import subprocess
import sys


def run_once(command, workload, extra, cpu):
    binary = command[0]
    pin = None if cpu is None else (lambda: os.sched_setaffinity(0, {cpu}))
    out = subprocess.run(
        [*command, f"--benchmark_filter=/{workload}$", "--benchmark_format=json",
         "--benchmark_min_time=0.5", *extra],
        check=True, capture_output=True, text=True, preexec_fn=pin).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs:
        sys.exit(f"{binary}: no benchmark matched /{workload}$")
    return runs[0]["bytes_per_second"] / 2**20


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--workloads", default="plain,color,scroll")
    parser.add_argument("--args", default="")
    parser.add_argument("--cpu", type=int, default=None)
    parser.add_argument("builds", nargs="+", help="NAME=BINARY")
    a = parser.parse_args()
    builds = [(name, shlex.split(command)) for name, command in (b.split("=", 1) for b in a.builds)]
    workloads = a.workloads.split(",")
    extra = a.args.split()
    results = {(n, w): [] for n, _ in builds for w in workloads}
    for r in range(a.rounds):
        for w in workloads:
            for name, command in builds:
                results[(name, w)].append(run_once(command, w, extra, a.cpu))
        print(f"round {r + 1} of {a.rounds} done", file=sys.stderr)
    first = builds[0][0]
    print(f"{'workload':10} " + " ".join(f"{n:>14}" for n, _ in builds) + "   ratios to " + first)
    for w in workloads:
        med = {n: statistics.median(results[(n, w)]) for n, _ in builds}
        ratios = " ".join(f"{med[n] / med[first]:.3f}" for n, _ in builds[1:])
        print(f"{w:10} " + " ".join(f"{med[n]:14.1f}" for n, _ in builds) + "   " + ratios)


if __name__ == "__main__":
    main()
