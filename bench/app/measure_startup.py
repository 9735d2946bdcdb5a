#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Start-up time and memory of the app beside the floor and bare GTK.

The floor is a bare GTK 4 window holding one WebKit web view; bare GTK a window
with no WebKit at all; bare+ the same window holding a dashboard like the app's
built from GTK's widgets alone, in the dark theme. Runs alternate program by program, round by round, so
drift hits all alike; one warm-up round is discarded; ratios are medians of
per-round ratios.

Times, in ms from process start:
  - the app's console line and snapshot PNG (the real binary with --snapshot);
  - the first frame painted: the app (app_first_frame_probe, the app's own
    start-up plus marker lines), the floor, bare GTK and bare+;
  - for --tab studio, the page's answer to the first bridge call, against the
    floor's first finished load of the same address and its answer to one
    bridge call made then (the same call with the same reading as the app's);
  - the first tap on the studio tab after a native start's first frame, to the
    page's answer to the bridge call and to the window's frame that shows the
    page after it, against the floor making its web view after its first frame
    and loading the same address (the least a first web tap can cost), to its
    load's end and to its window's frame of the page drawn after it; and
    against the lazy floor, which also opens WebKit at the tap, as the app
    opens its web engine module then;
  - both again against floor+ (the floor holding the dashboard that bare+
    holds, its web view below the header in the cards' place): the same work
    as the app's, done by GTK and WebKit alone.
Memory: total PSS of the program and all its descendants, settled, on the
native start tab and on the studio tab, against the floor idle and the floor
showing the same studio page.

A studio server must answer on 127.0.0.1:18788 for the studio figures.
Usage: measure_startup.py BUILD_DIR RUNS [APP_BUILD_DIR]
  APP_BUILD_DIR holds the app and probe to measure (default BUILD_DIR), e.g. a
  build of an older commit; the floor and bare programs come from BUILD_DIR.
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

STUDIO_URL = "http://127.0.0.1:18788/halvane?scenario=quiet"
SETTLE_S = 3.0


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
    status = proc.wait(timeout=120)
    if status != 0 or len(seen) != len(markers) or (png and not os.path.exists(png)):
        raise SystemExit(f"run failed: {command} (status {status}, saw {sorted(seen)})")
    if png:
        seen["png"] = (os.stat(png).st_mtime_ns - start_wall) / 1e6
    return seen


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, open_ = [], [root]
    while open_:
        for child in children.get(open_.pop(), []):
            found.append(child)
            open_.append(child)
    return found


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_pss_mib(command, marker, env):
    """Starts the program, waits for its marker line and a settling time, and sums the PSS of its tree."""
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True,
                            start_new_session=True)
    try:
        for line in proc.stdout:
            if line.startswith(marker):
                break
        else:
            raise SystemExit(f"no {marker}: {command}")
        time.sleep(SETTLE_S)
        pids = [proc.pid] + descendants(proc.pid)
        return sum(pss_kib(pid) for pid in pids) / 1024, len(pids)
    finally:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


def median_ratio(samples, a, b, key_a, key_b):
    return statistics.median(x[key_a] / y[key_b] for x, y in zip(samples[a], samples[b]))


def main():
    build, runs = sys.argv[1], int(sys.argv[2])
    app_build = sys.argv[3] if len(sys.argv) > 3 else build
    work = tempfile.mkdtemp(prefix="hpc-startup-")
    env = dict(os.environ, TMPDIR=work)
    line = "HALVANE_POCKET_CELL_IOS_SELFTEST_OK"
    probe = f"{app_build}/bench/app/app_first_frame_probe"
    floor = f"{build}/bench/app/app_floor_window"
    lazy_floor = f"{build}/bench/app/app_lazy_floor_window"
    programs = {
        "app": ([f"{app_build}/app/halvane-pocket-cell", "--snapshot", f"{work}/app.png"], [line], f"{work}/app.png"),
        "probe": ([probe], [line, "FIRST_FRAME"], None),
        "floor": ([floor, f"{work}/floor.png"], ["FLOOR_READY", "FIRST_FRAME"], f"{work}/floor.png"),
        "bare": ([f"{build}/bench/app/app_bare_window"], ["FIRST_FRAME"], None),
        "bare_dashboard": ([f"{build}/bench/app/app_bare_window", "--dashboard"], ["FIRST_FRAME"], None),
        "probe_studio": ([probe, "--tab", "studio"], ["BRIDGE"], None),
        "floor_studio": ([floor, "--load", STUDIO_URL], ["LOADED", "SCRIPTED"], None),
        "probe_tap": ([probe, "--tap-studio"], ["TAP", "TAPPED", "TAP_SHOWN", "BRIDGE", "PAINTED"], None),
        "floor_tap": ([floor, "--tap-load", STUDIO_URL], ["TAP", "LOADED", "PAINTED"], None),
        "lazy_floor_tap": ([lazy_floor, "--tap-load", STUDIO_URL], ["TAP", "LOADED", "PAINTED"], None),
        "floor_plus_studio": ([floor, "--dashboard", "--load", STUDIO_URL], ["LOADED", "SCRIPTED"], None),
        "lazy_floor_plus_tap": ([lazy_floor, "--dashboard", "--tap-load", STUDIO_URL], ["TAP", "LOADED", "PAINTED"],
                                None),
    }
    samples = {name: [] for name in programs}
    for round_ in range(runs + 1):
        for name, (command, markers, png) in programs.items():
            measured = run_once(command, markers, png, env)
            if round_ > 0:
                samples[name].append(measured)

    def median(name, key):
        return statistics.median(s[key] for s in samples[name])

    print(f"medians of {runs} interleaved runs, ms from process start:")
    print(f"{'':8s}{'console line':>14s}{'first frame':>13s}{'snapshot':>10s}")
    print(f"{'app':8s}{median('app', line):14.1f}{median('probe', 'FIRST_FRAME'):13.1f}{median('app', 'png'):10.1f}")
    print(f"{'floor':8s}{median('floor', 'FLOOR_READY'):14.1f}{median('floor', 'FIRST_FRAME'):13.1f}"
          f"{median('floor', 'png'):10.1f}")
    print(f"{'bare':8s}{'':14s}{median('bare', 'FIRST_FRAME'):13.1f}")
    print(f"{'bare+':8s}{'':14s}{median('bare_dashboard', 'FIRST_FRAME'):13.1f}"
          "  (bare GTK holding the dashboard from GTK's widgets alone, dark)")
    print(f"first frame, app/floor: {median_ratio(samples, 'probe', 'floor', 'FIRST_FRAME', 'FIRST_FRAME'):.3f}"
          " (goal <= 1.0)")
    print(f"first frame, app/bare:  {median_ratio(samples, 'probe', 'bare', 'FIRST_FRAME', 'FIRST_FRAME'):.3f}"
          " (goal <= 1.3)")
    print(f"first frame, bare+/bare: {median_ratio(samples, 'bare_dashboard', 'bare', 'FIRST_FRAME', 'FIRST_FRAME'):.3f}"
          "   app/bare+: "
          f"{median_ratio(samples, 'probe', 'bare_dashboard', 'FIRST_FRAME', 'FIRST_FRAME'):.3f}")
    print(f"studio: start to bridge answered {median('probe_studio', 'BRIDGE'):.1f} ms, floor's first finished load "
          f"{median('floor_studio', 'LOADED'):.1f} ms, ratio "
          f"{median_ratio(samples, 'probe_studio', 'floor_studio', 'BRIDGE', 'LOADED'):.3f} (goal <= 1.05); "
          f"floor's bridge call after it answered {median('floor_studio', 'SCRIPTED'):.1f} ms, ratio "
          f"{median_ratio(samples, 'probe_studio', 'floor_studio', 'BRIDGE', 'SCRIPTED'):.3f}")
    print(f"studio, floor+: bridge call answered {median('floor_plus_studio', 'SCRIPTED'):.1f} ms, "
          f"floor+/floor {median_ratio(samples, 'floor_plus_studio', 'floor_studio', 'SCRIPTED', 'SCRIPTED'):.3f}, "
          f"app/floor+ {median_ratio(samples, 'probe_studio', 'floor_plus_studio', 'BRIDGE', 'SCRIPTED'):.3f}")

    def since_tap(name, key):
        return [s[key] - s["TAP"] for s in samples[name]]

    tap_bridge, tap_painted = since_tap("probe_tap", "BRIDGE"), since_tap("probe_tap", "PAINTED")
    floor_tap, floor_painted = since_tap("floor_tap", "LOADED"), since_tap("floor_tap", "PAINTED")
    lazy_tap, lazy_painted = since_tap("lazy_floor_tap", "LOADED"), since_tap("lazy_floor_tap", "PAINTED")
    plus_painted = since_tap("lazy_floor_plus_tap", "PAINTED")

    def ratio(a, b):
        return statistics.median(x / y for x, y in zip(a, b))

    print(f"first studio tap after a native start: to the bridge answered {statistics.median(tap_bridge):.1f} ms, "
          f"to the page painted {statistics.median(tap_painted):.1f} ms; floor's web view made and loaded at its tap "
          f"{statistics.median(floor_tap):.1f} ms, painted {statistics.median(floor_painted):.1f} ms; "
          f"lazy floor loaded {statistics.median(lazy_tap):.1f} ms, painted {statistics.median(lazy_painted):.1f} ms")
    print(f"first studio tap: its own work returned after {statistics.median(since_tap('probe_tap', 'TAPPED')):.1f} ms, "
          f"the window's next frame painted after {statistics.median(since_tap('probe_tap', 'TAP_SHOWN')):.1f} ms")
    print(f"first tap, painted/floor: {ratio(tap_painted, floor_tap):.3f}"
          f" (goal <= 1.2), bridge/floor: {ratio(tap_bridge, floor_tap):.3f}, "
          f"painted/floor painted: {ratio(tap_painted, floor_painted):.3f}, "
          f"painted/lazy floor painted: {ratio(tap_painted, lazy_painted):.3f}")
    print(f"first tap, lazy floor+ painted {statistics.median(plus_painted):.1f} ms; "
          f"painted/lazy floor+ painted: {ratio(tap_painted, plus_painted):.3f}")

    memory_runs = max(1, min(runs, 3))
    pss = {"app native": [], "floor idle": [], "app studio": [], "floor studio": []}
    counts = {}
    for _ in range(memory_runs):
        for name, command, marker in (
                ("app native", [probe, "--hold"], "FIRST_FRAME"),
                ("floor idle", [floor, "--hold"], "FIRST_FRAME"),
                ("app studio", [probe, "--hold", "--tab", "studio"], "BRIDGE"),
                ("floor studio", [floor, "--hold", "--load", STUDIO_URL], "LOADED")):
            mib, count = tree_pss_mib(command, marker, env)
            pss[name].append(mib)
            counts[name] = count
    print(f"PSS of the program and its descendants, median of {memory_runs}, {SETTLE_S:.0f} s after its marker:")
    for name, values in pss.items():
        print(f"  {name:13s}{statistics.median(values):8.1f} MiB in {counts[name]} processes")
    native = statistics.median(pss["app native"]) / statistics.median(pss["floor idle"])
    studio = statistics.median(pss["app studio"]) / statistics.median(pss["floor studio"])
    print(f"PSS native tab / floor idle: {native:.3f} (goal <= 0.75)")
    print(f"PSS studio tab / floor showing the page: {studio:.3f} (goal <= 1.05)")


if __name__ == "__main__":
    main()
