#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Takes the app's --snapshot of the native tabs with every scenario at a given
# text scaling (GtkSettings' gtk-xft-dpi, as a desktop's "Large Text" sets it),
# and optionally compares each with the same file in a reference folder.
#
#   bench/app/snapshots.sh APP OUT_DIR [SCALE] [REFERENCE_DIR]
# Run on a display (xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"), GSK_RENDERER=cairo.
set -euo pipefail
app=$1 out=$2 scale=${3:-1} reference=${4:-}
mkdir -p "$out"
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/gtk-4.0"
dpi=$(python3 -c "print(round(96 * 1024 * $scale))")
printf '[Settings]\ngtk-xft-dpi=%s\n' "$dpi" >"$config/gtk-4.0/settings.ini"
for tab in almanack sensors; do
  for scenario in quiet hurricane seismic sky-shield solar-flare; do
    png="$out/$tab-$scenario.png"
    XDG_CONFIG_HOME=$config TMPDIR=$config HALVANE_POCKET_CELL_STUDIO=/nonexistent \
      "$app" --tab "$tab" --scenario "$scenario" --snapshot "$png" >/dev/null
    if [[ -n $reference ]]; then
      "$(dirname "$0")/compare_pixels.py" "$reference/$tab-$scenario.png" "$png"
    fi
  done
done
