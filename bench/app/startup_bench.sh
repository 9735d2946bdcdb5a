#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Start-up, memory and scenario-switch benchmarks of the app on a virtual display.
# Usage: bench/app/startup_bench.sh [BUILD_DIR] [RUNS] [APP_BUILD_DIR]
#   - start-up times and memory beside the floor and bare GTK (measure_startup.py),
#     against a studio server started here on its fixed port;
#   - applyScenario's own cost, and the time until the frame after a switch.
# As root it runs in a private network namespace, so the studio port is its own.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-9}
app_build=${3:-$build}
if [[ $(id -u) == 0 && -z ${HPC_BENCH_IN_NAMESPACE:-} ]]; then
  exec unshare -n env HPC_BENCH_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
cmake --build "$build" --target halvane-pocket-cell app_floor_window app_lazy_floor_window app_bare_window app_first_frame_probe \
  app_render_bench halvane-studio >/dev/null
[[ $app_build == "$build" ]] || cmake --build "$app_build" --target halvane-pocket-cell app_first_frame_probe >/dev/null

"$build/studio/halvane-studio" --port 18788 >/dev/null 2>&1 &
studio=$!
trap 'kill $studio 2>/dev/null || true' EXIT

export GSK_RENDERER=cairo NO_AT_BRIDGE=1
unset DISPLAY WAYLAND_DISPLAY
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" python3 bench/app/measure_startup.py "$build" "$runs" "$app_build"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$build/bench/app/app_render_bench" 2>/dev/null
