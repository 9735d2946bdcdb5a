#!/usr/bin/env python3
"""Start-up times of the app beside the floor (a bare GTK 4 window with one web view).

Milliseconds from process start to: the console line, the first frame painted,
and the snapshot PNG written. The app's first frame comes from
app_first_frame_probe (the app's own start-up plus one line at its first
frame); its line and snapshot from the real binary with --snapshot. Runs of the
programs alternate so drift hits all alike; one warm-up round is discarded.
Usage: measure_startup.py BUILD_DIR RUNS
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(command, markers, png, env):
    """Returns {marker: ms} for each marker line seen, plus "png": ms of the file's write."""
    if png and os.path.exists(png):
        os.remove(png)
    start_wall = time.time_ns()
    start = time.monotonic_ns()
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    seen = {}
    for line in proc.stdout:
        for marker in markers:
            if line.startswith(marker) and marker not in seen:
                seen[marker] = (time.monotonic_ns() - start) / 1e6
    status = proc.wait(timeout=60)
    if status != 0 or len(seen) != len(markers) or (png and not os.path.exists(png)):
        raise SystemExit(f"run failed: {command} (status {status})")
    if png:
        seen["png"] = (os.stat(png).st_mtime_ns - start_wall) / 1e6
    return seen


def main():
    build, runs = sys.argv[1], int(sys.argv[2])
    work = tempfile.mkdtemp(prefix="hpc-startup-")
    env = dict(os.environ, TMPDIR=work)
    line = "HALVANE_POCKET_CELL_IOS_SELFTEST_OK"
    programs = {
        "app": ([f"{build}/app/halvane-pocket-cell", "--snapshot", f"{work}/app.png"], [line], f"{work}/app.png"),
        "probe": ([f"{build}/bench/app/app_first_frame_probe"], [line, "FIRST_FRAME"], None),
        "floor": ([f"{build}/bench/app/app_floor_window", f"{work}/floor.png"], ["FLOOR_READY", "FIRST_FRAME"],
                  f"{work}/floor.png"),
    }
    samples = {name: [] for name in programs}
    for round_ in range(runs + 1):
        for name, (command, markers, png) in programs.items():
            measured = run_once(command, markers, png, env)
            if round_ > 0:
                samples[name].append(measured)

    def median(name, key):
        return statistics.median(s[key] for s in samples[name])

    app = {"line": median("app", line), "frame": median("probe", "FIRST_FRAME"), "png": median("app", "png")}
    floor = {"line": median("floor", "FLOOR_READY"), "frame": median("floor", "FIRST_FRAME"),
             "png": median("floor", "png")}
    print(f"medians of {runs} runs, ms from process start:")
    print(f"{'':8s}{'console line':>14s}{'first frame':>13s}{'snapshot':>10s}")
    for name, figures in (("app", app), ("floor", floor)):
        print(f"{name:8s}{figures['line']:14.1f}{figures['frame']:13.1f}{figures['png']:10.1f}")
    print(f"first-frame ratio app/floor: {app['frame'] / floor['frame']:.3f} (goal <= 1.15)")


if __name__ == "__main__":
    main()
