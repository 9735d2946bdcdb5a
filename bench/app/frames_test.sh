#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The layout guard under ctest: app_frame_dump's frames and texts of every
# label and button on every tab and scenario, compared with the baseline.
#
#   bench/app/frames_test.sh APP_FRAME_DUMP BASELINE
set -euo pipefail
dump=$1 baseline=$2
current=$(mktemp)
trap 'rm -f "$current"' EXIT
"$dump" >"$current"
"$(dirname "$0")/compare_frames.py" "$baseline" "$current"
