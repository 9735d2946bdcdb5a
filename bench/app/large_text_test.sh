#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Large text under ctest: at each text scaling above 1 and each narrow width,
# every label's and button's text on every tab with every scenario is shown
# whole (no ellipsis, no clipping, no word split across lines), no two of them
# overlap, and the window still shrinks to 360 px.
#
#   bench/app/large_text_test.sh APP_FRAME_DUMP
set -euo pipefail
dump=$1
here=$(dirname "$0")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
for scale in 1.25 1.5 2.0; do
    for width in 390 360; do
        "$dump" --text-scale "$scale" --width "$width" --check-whole 1 >"$out"
        summary=$(grep 'not shown whole' "$out")
        overlaps=$("$here/compare_frames.py" --overlaps "$out" | tail -1) || status=1
        minimum=$(sed -n 's/^minimum window size \([0-9.]*\)x.*/\1/p' "$out")
        echo "${scale}x ${width} px: $summary; $overlaps; minimum width $minimum"
        grep '^cut' "$out" | head -20 || true
        grep -q ', 0 not shown whole' <<<"$summary" || status=1
        awk -v m="$minimum" 'BEGIN { exit !(m <= 360) }' || status=1
    done
done
exit $status
