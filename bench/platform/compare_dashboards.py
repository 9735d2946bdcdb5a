#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The app's dashboard (platform_bench) against its floor of GTK's widgets
alone (platform_bare_gtk_bench): build and layout time of each.

The two programs run in turn, round by round, so drift hits both alike; each
run reports its mean over its iterations. Prints the median of those means per
program and the median of the per-round ratios.
Needs a display: run under xvfb-run with GSK_RENDERER=cairo.
Usage: compare_dashboards.py BUILD_DIR [ROUNDS]
"""
import json
import os
import statistics
import subprocess
import sys


def run(program):
    """Returns (ms per iteration, counters) of the program's one benchmark."""
    out = subprocess.run([program, "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    bench = json.loads(out)["benchmarks"][0]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[bench["time_unit"]]
    counters = {k: int(v) for k, v in bench.items() if k in ("views", "widgets")}
    return bench["real_time"] * scale, counters


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    programs = {
        "app": os.path.join(build, "bench/platform/platform_bench"),
        "bare GTK": os.path.join(build, "bench/platform/platform_bare_gtk_bench"),
    }
    times = {name: [] for name in programs}
    counts = {}
    for _ in range(rounds):
        for name, program in programs.items():
            ms, counters = run(program)
            times[name].append(ms)
            counts[name] = counters
    for name in programs:
        print(f"{name:9} median {statistics.median(times[name]):7.2f} ms  "
              f"(runs: {', '.join(f'{t:.2f}' for t in times[name])})  {counts[name]}")
    ratios = [a / b for a, b in zip(times["app"], times["bare GTK"])]
    print(f"app / bare GTK: median ratio {statistics.median(ratios):.2f}")


if __name__ == "__main__":
    main()
