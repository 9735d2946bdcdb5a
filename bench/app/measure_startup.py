#!/usr/bin/env python3
"""Start-up times of the app beside the floor (a bare GTK 4 window with one web view).

For each run: milliseconds from process start to its console line, and to its
snapshot PNG written (which happens right after the first frame has been painted).
Runs alternate between the two programs so drift hits both alike; one warm-up
run of each is discarded. Usage: measure_startup.py BUILD_DIR RUNS
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(command, marker, png, env):
    if os.path.exists(png):
        os.remove(png)
    start_wall = time.time_ns()
    start = time.monotonic_ns()
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    line_ms = None
    for line in proc.stdout:
        if line.startswith(marker) and line_ms is None:
            line_ms = (time.monotonic_ns() - start) / 1e6
    status = proc.wait(timeout=60)
    if status != 0 or line_ms is None or not os.path.exists(png):
        raise SystemExit(f"run failed: {command} (status {status})")
    return line_ms, (os.stat(png).st_mtime_ns - start_wall) / 1e6


def main():
    build, runs = sys.argv[1], int(sys.argv[2])
    work = tempfile.mkdtemp(prefix="hpc-startup-")
    env = dict(os.environ, TMPDIR=work)
    programs = {
        "app": ([f"{build}/app/halvane-pocket-cell", "--snapshot", f"{work}/app.png"],
                "HALVANE_POCKET_CELL_IOS_SELFTEST_OK", f"{work}/app.png"),
        "floor": ([f"{build}/bench/app/app_floor_window", f"{work}/floor.png"], "FLOOR_READY", f"{work}/floor.png"),
    }
    results = {name: [] for name in programs}
    for run in range(runs + 1):
        for name, (command, marker, png) in programs.items():
            measured = run_once(command, marker, png, env)
            if run > 0:
                results[name].append(measured)

    medians = {}
    for name, samples in results.items():
        line = statistics.median(s[0] for s in samples)
        snap = statistics.median(s[1] for s in samples)
        medians[name] = (line, snap)
        print(f"{name:6s} median of {len(samples)}: console line {line:7.1f} ms, snapshot written {snap:7.1f} ms")
    ratio = medians["app"][1] / medians["floor"][1]
    print(f"first-frame ratio app/floor: {ratio:.3f} (goal <= 1.15)")


if __name__ == "__main__":
    main()
