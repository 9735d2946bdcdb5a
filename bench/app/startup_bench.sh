#!/usr/bin/env bash
# Start-up and scenario-switch benchmarks of the app on a virtual display.
# Usage: bench/app/startup_bench.sh [BUILD_DIR] [RUNS]
#   - median time from process start to the console line and to the snapshot
#     written (after the first frame), beside the floor program's figures;
#   - applyScenario's own cost, and the time until the frame after a switch.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-9}
cmake --build "$build" --target halvane-pocket-cell app_floor_window app_first_frame_probe app_render_bench >/dev/null

export GSK_RENDERER=cairo GDK_DEBUG=no-portals NO_AT_BRIDGE=1
unset DISPLAY WAYLAND_DISPLAY
xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/app/measure_startup.py "$build" "$runs"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/app/app_render_bench" 2>/dev/null
